#include "JsonWalk.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace ticker {

namespace {

using nlohmann::json;

// nlohmann's SAX reader keeps its own stack of open containers as a vector of bits and
// never recurses, so a document nested a million deep costs a few hundred kilobytes and no
// stack. This handler keeps steps only down to `maxDepth` and counts what is deeper.
class Walker final : public nlohmann::json_sax<json> {
public:
    Walker(size_t maxDepth, const std::function<bool(const JsonEvent&)>& visit)
        : m_maxDepth(maxDepth), m_visit(visit) {}

    bool stopped() const { return m_stopped; }
    const std::string& error() const { return m_error; }

    bool null() override { return scalar(JsonEvent::Literal, "null"); }
    bool boolean(bool value) override {
        return scalar(JsonEvent::Literal, value ? "true" : "false");
    }
    bool number_integer(number_integer_t value) override {
        return scalar(JsonEvent::Number, std::to_string(value));
    }
    bool number_unsigned(number_unsigned_t value) override {
        return scalar(JsonEvent::Number, std::to_string(value));
    }
    bool number_float(number_float_t, const string_t& text) override {
        return scalar(JsonEvent::Number, text);
    }
    bool string(string_t& value) override { return scalar(JsonEvent::String, value); }
    bool binary(binary_t&) override { return scalar(JsonEvent::Literal, "binary"); }

    bool start_object(std::size_t) override { return begin(JsonEvent::BeginObject, false); }
    bool key(string_t& key) override {
        if (m_deeper == 0)
            m_path.back() = JsonStep{false, key, 0};
        return true;
    }
    bool end_object() override { return end(JsonEvent::EndObject); }
    bool start_array(std::size_t) override { return begin(JsonEvent::BeginArray, true); }
    bool end_array() override { return end(JsonEvent::EndArray); }

    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& e) override {
        m_error = e.what();
        return false;
    }

private:
    bool visible() const { return m_deeper == 0 && m_path.size() <= m_maxDepth; }

    bool call(JsonEvent::Kind kind, std::string_view text) {
        if (!m_visit({kind, m_path, text})) {
            m_stopped = true;
            return false;
        }
        return true;
    }

    // The value just ended moves its array on to the next index.
    void ended() {
        if (!m_path.empty() && m_path.back().inArray)
            ++m_path.back().index;
    }

    bool scalar(JsonEvent::Kind kind, std::string_view text) {
        if (m_deeper > 0)
            return true;
        if (m_path.size() <= m_maxDepth && !call(kind, text))
            return false;
        ended();
        return true;
    }

    bool begin(JsonEvent::Kind kind, bool array) {
        if (!visible()) {
            ++m_deeper;
            return true;
        }
        if (!call(kind, {}))
            return false;
        m_path.push_back(JsonStep{array, {}, 0});
        return true;
    }

    bool end(JsonEvent::Kind kind) {
        if (m_deeper > 0) {
            --m_deeper;
            if (m_deeper == 0)
                ended();
            return true;
        }
        m_path.pop_back();
        if (!call(kind, {}))
            return false;
        ended();
        return true;
    }

    const size_t m_maxDepth;
    const std::function<bool(const JsonEvent&)>& m_visit;
    std::vector<JsonStep> m_path; // one step for each open container within reach
    size_t m_deeper = 0;          // containers open below reach
    bool m_stopped = false;
    std::string m_error;
};

} // namespace

bool walkJson(std::string_view body, size_t maxDepth,
              const std::function<bool(const JsonEvent&)>& visit, std::string& error) {
    Walker walker(maxDepth, visit);
    const bool read = json::sax_parse(body, &walker);
    if (read || walker.stopped())
        return true;
    error = walker.error();
    return false;
}

} // namespace ticker
