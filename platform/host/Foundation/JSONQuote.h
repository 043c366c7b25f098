#pragma once

#include <string>
#include <string_view>

// A text as a JSON string literal, quotes included: the platform's one JSON string writer,
// for the lines a host writes and for NSJSONSerialization. '"' and '\' are escaped, and so
// is every control character below U+0020 ("\b", "\f", "\n", "\r", "\t", else "\u00XX");
// well-formed UTF-8 passes through, and each byte that is not part of it becomes U+FFFD, so
// the result is always valid JSON. (NSJSONSerialization refuses such text before it gets here.)
void JSONAppendQuoted(std::string& out, std::string_view text);
std::string JSONQuoted(std::string_view text);
