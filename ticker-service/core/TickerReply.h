#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace ticker {

// One amount of a ticker reply: "name":{"value":"...","display":"...","currency":"..."}.
struct ReplyAmount {
    std::string_view name;
    std::string value;   // the amount as a plain decimal: "43012.55000"
    std::string display; // the same amount as the currency's locale writes it
    std::string_view currency;
};

// {"result":"success","data":{<amounts>,<texts as "name":"text">,<members>}}, `members`
// being whole JSON members made elsewhere ("change_24h":{...}), or empty. Empty when a
// display text is empty (ICU could not make it).
std::string successReply(std::span<const ReplyAmount> amounts,
                         std::span<const std::pair<std::string_view, std::string>> texts,
                         std::string_view members = {});

// A strong entity tag ("\"<16 hex digits>\"") of the figures of a reply that successReply
// makes from the same arguments: every amount and text but the moments ("now",
// "dataUpdateTime"), so that two replies with the same figures have the same tag whenever
// they were made, and any change of a figure or of its display changes it.
std::string figuresTag(std::span<const ReplyAmount> amounts,
                       std::span<const std::pair<std::string_view, std::string>> texts,
                       std::string_view members = {});

// {"result":"error","error":"<message>"}
std::string errorReply(std::string_view message);

} // namespace ticker
