/*
 * Builds one stderr log line from a local-time stamp with milliseconds, the process and kernel
 * thread ids, and the message passed through upstreamText, then writes it whole.
 */
#include "LogLine.h"

#include "UpstreamText.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

namespace ticker {

namespace {

// The limit handed to upstreamText for the message part of each line.
constexpr size_t kMaxMessage = 4096;

} // namespace

void logLine(std::string_view message) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char stamp[64];
    const size_t length = std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    char rest[64];
    // Nanoseconds divided by 1'000'000 give 0 to 999 milliseconds; %03ld pads 7 ms to ".007".
    std::snprintf(rest, sizeof rest, ".%03ld marrowfin[%ld:%ld] ", now.tv_nsec / 1'000'000,
                  static_cast<long>(getpid()), static_cast<long>(syscall(SYS_gettid)));
    std::string line(stamp, length);
    line += rest;
    line += upstreamText(message, kMaxMessage);
    line += '\n';
    // Loops over partial writes and retries on EINTR; a zero write or any other error drops the
    // rest of the line.
    for (size_t written = 0; written < line.size();) {
        const ssize_t wrote = ::write(STDERR_FILENO, line.data() + written, line.size() - written);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        written += static_cast<size_t>(wrote);
    }
}

} // namespace ticker
