#pragma once

#include <string_view>

namespace ticker {

// Writes one log line to stderr as every Marrowfin program does:
// "YYYY-MM-DD HH:MM:SS.mmm marrowfin[PID:TID] MESSAGE\n", in local time, TID the kernel's
// thread id, in one write so lines from several threads never mix. The message is kept to
// one line of valid UTF-8 (see UpstreamText.h).
void logLine(std::string_view message);

} // namespace ticker
