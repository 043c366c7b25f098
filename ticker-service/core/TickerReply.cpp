#include "TickerReply.h"

#include "JsonText.h"

#include <string_view>
#include <utility>

namespace ticker {

std::string successReply(std::span<const ReplyAmount> amounts,
                         std::span<const std::pair<std::string_view, std::string>> texts) {
    std::string out = "{\"result\":\"success\",\"data\":{";
    bool first = true;
    for (const ReplyAmount& amount : amounts) {
        if (amount.display.empty())
            return {};
        if (!std::exchange(first, false))
            out += ',';
        appendJsonString(out, amount.name);
        out += ":{\"value\":";
        appendJsonString(out, amount.value);
        out += ",\"display\":";
        appendJsonString(out, amount.display);
        out += ",\"currency\":";
        appendJsonString(out, amount.currency);
        out += '}';
    }
    for (const auto& [name, text] : texts) {
        if (!std::exchange(first, false))
            out += ',';
        appendJsonString(out, name);
        out += ':';
        appendJsonString(out, text);
    }
    out += "}}";
    return out;
}

std::string errorReply(std::string_view message) {
    std::string out = "{\"result\":\"error\",\"error\":";
    appendJsonString(out, message);
    out += '}';
    return out;
}

} // namespace ticker
