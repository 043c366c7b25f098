#pragma once

#include <string>
#include <string_view>

// A text made fit for one line of output that a person reads (a log line, the widget
// host's `lines`): the backslash and every control character are written as a backslash
// escape ("\\", "\n", "\r", "\t", and "\xHH" for any other, "\x00" for a NUL), so a text
// never breaks its line or hides what follows a NUL. Every other byte passes unchanged.
void LineAppendEscaped(std::string& out, std::string_view text);
std::string LineEscaped(std::string_view text);
