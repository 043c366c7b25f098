/*
 * Builds one HTTP response's header block from lines fed one at a time. add() sorts each line into
 * a status line, a field, the blank end line or something else, and stores fields in arrival order
 * with name and value trimmed. Each status line resets the block, so after an interim or redirect
 * response only the last response's fields remain. The readers match names without regard to case,
 * and value() and fields() join a repeated field's values with ", ".
 */
#include <Foundation/Internal/HTTPHeaderBlock.h>

#include <Foundation/NSString.h>

#include <charconv>
#include <strings.h>

namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // Only the end loses CR and LF. add() tests the untrimmed line's first byte to spot a
    // continuation.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    // Lengths are compared first, so a prefix never matches: "Content" is not "Content-Length".
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace

HTTPHeaderBlock::Line HTTPHeaderBlock::add(std::string_view line) {
    if (line.starts_with("HTTP/")) {
        *this = HTTPHeaderBlock();
        // "HTTP/1.1 200 OK", "HTTP/2 200"
        std::size_t space = line.find(' ');
        if (space != std::string_view::npos) {
            std::string_view code = trim(line.substr(space + 1));
            // from_chars stops at the first non-digit, so "200 OK" gives 200. A code that is not a
            // number leaves the 0 from the reset.
            std::from_chars(code.data(), code.data() + code.size(), m_status);
        }
        return Line::Status;
    }
    std::string_view content = trim(line);
    if (content.empty()) {
        m_complete = true;
        return Line::End;
    }
    // Once the blank line has ended the block, no later line changes the fields.
    if (m_complete)
        return Line::Other; // a trailer after the body
    // A continuation with no field before it falls through and is read as an ordinary line.
    if ((line.front() == ' ' || line.front() == '\t') && !m_fields.empty()) {
        // An old-style continuation of the field before.
        m_fields.back().second.append(" ").append(content);
        return Line::Field;
    }
    std::size_t colon = content.find(':');
    // A line with no colon, or with an empty name, is not a field.
    if (colon == std::string_view::npos || colon == 0)
        return Line::Other;
    m_fields.emplace_back(std::string(trim(content.substr(0, colon))),
                          std::string(trim(content.substr(colon + 1))));
    return Line::Field;
}

std::string HTTPHeaderBlock::value(std::string_view name) const {
    std::string joined;
    bool found = false;
    for (const auto& [fieldName, fieldValue] : m_fields) {
        if (!sameName(fieldName, name))
            continue;
        if (found)
            joined.append(", ");
        joined.append(fieldValue);
        found = true;
    }
    return joined;
}

bool HTTPHeaderBlock::has(std::string_view name) const {
    for (const auto& field : m_fields) {
        if (sameName(field.first, name))
            return true;
    }
    return false;
}

long long HTTPHeaderBlock::contentLength() const {
    std::string text = value("Content-Length");
    long long length = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    // Anything but one whole non-negative number gives -1: "12abc", "-5", and two Content-Length
    // fields joined as "10, 10" all do.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || length < 0)
        return -1;
    return length;
}

Ref<NSDictionary> HTTPHeaderBlock::fields() const {
    NSDictionary::Storage entries;
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const std::string& name = m_fields[i].first;
        bool seen = false;
        // Only a name's first appearance adds an entry, under that spelling, holding all its
        // values joined. The search is quadratic in the number of fields.
        for (std::size_t j = 0; j < i && !seen; ++j)
            seen = sameName(m_fields[j].first, name);
        if (!seen)
            entries.emplace(name, NSString::stringWithUTF8String(value(name)));
    }
    return make<NSDictionary>(std::move(entries));
}
