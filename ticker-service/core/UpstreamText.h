#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ticker {

// How much of a text from outside (an upstream's error, an encoding name, a libcurl message)
// is repeated in a log line or in /status.
inline constexpr size_t kUpstreamTextBytes = 300;

// `text` made safe to repeat on one line of a log or inside a JSON string: valid UTF-8
// (each byte that is not replaced by U+FFFD), every control character (C0, DEL, C1, the
// line and paragraph separators) written as an escape ("\x0a", "\u2028"), and cut at a
// character boundary to at most `maxBytes` bytes, with "…" after it when cut. Backslashes
// are left as they are, so a text that went through once comes out the same.
std::string upstreamText(std::string_view text, size_t maxBytes = kUpstreamTextBytes);

} // namespace ticker
