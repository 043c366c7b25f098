#include "RetryAfter.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace ticker {

std::optional<Micros> retryAfterMoment(std::string_view value, const Moment& now) {
    constexpr int64_t kMaxSeconds = kMaxRetryAfter / kMicrosPerSecond;
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
        value.remove_suffix(1);
    if (value.empty())
        return std::nullopt;
    // Seconds from now, compared with the cap before any arithmetic: the cap has six digits,
    // so a number of more than seven (leading zeros aside) is past it.
    int64_t seconds = 0;
    if (std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        value.remove_prefix(std::min(value.find_first_not_of('0'), value.size()));
        for (const char c : value.substr(0, 8))
            seconds = seconds * 10 + (c - '0');
        if (value.size() > 8)
            seconds = kMaxSeconds;
    } else {
        // libcurl's date parser reads the three HTTP date forms; the date is wall time, so
        // the wait is how far it lies from the wall clock now. Compared in seconds, where
        // nothing a date can name overflows.
        const time_t moment = curl_getdate(std::string(value).c_str(), nullptr);
        if (moment < 0)
            return std::nullopt;
        const int64_t wallSeconds = now.wall / kMicrosPerSecond;
        seconds = moment <= wallSeconds ? 0 : std::min<int64_t>(moment - wallSeconds, kMaxSeconds);
    }
    return now.steady + std::min(seconds, kMaxSeconds) * kMicrosPerSecond;
}

} // namespace ticker
