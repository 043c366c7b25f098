#pragma once

// What the hosts tell of the widget's requests beyond what the widget itself shows: whether
// its last request failed or its reply was not a ticker, and why, in a person's words. The
// widget is never asked: the platform tells the host how each request ended.
#include "URLOutcomes.h"

#include <Foundation/NSURLConnection+Host.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace MarketHealth {

enum class Trouble {
    None,     // the last reply was a ticker (or nothing has ended yet)
    Offline,  // the request failed: no reply at all (the HTTP client's error)
    NoTicker, // the market answered, but not with a ticker (an error status, no figures)
};

struct Verdict {
    Trouble trouble = Trouble::None;
    // Why, as one clean line (kMaxReasonBytes at most); empty exactly when trouble is None.
    std::string reason;

    bool operator==(const Verdict&) const = default;
};

inline constexpr std::size_t kMaxReasonBytes = 200;

// The verdict on one request's outcome. A ticker is a 2xx reply whose body is a JSON object
// with a "data" object holding the figures the widget shows (last, high, low, vol, avg, each
// an object). The reason is the HTTP client's words for a failure, the market's own message
// (its JSON "error" text) for a reply that is not a ticker, else a plain account of what
// came ("the market answered HTTP 502").
Verdict judge(const URLLoading::URLOutcome& outcome);

// A text from outside made fit to show on one line: well-formed UTF-8 (a byte that is not
// becomes U+FFFD), control and line-breaking characters as one space, bidirectional
// overrides dropped, blanks around it trimmed, cut at a character boundary to `maxBytes`
// at most (with "…" where it was cut). Reads no further into `text` than it needs.
std::string oneLine(std::string_view text, std::size_t maxBytes = kMaxReasonBytes);

// Judges the widget's requests while it lives (the host's own requests for the price history
// are not the widget's and are left out), and calls `changed` on the run loop when the
// verdict on the last one changes.
class Watch {
public:
    explicit Watch(std::function<void(const Verdict&)> changed);
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    const Verdict& verdict() const { return m_verdict; }

private:
    std::function<void(const Verdict&)> m_changed;
    Verdict m_verdict;
    URLOutcomes::Listening m_listening;
};

} // namespace MarketHealth
