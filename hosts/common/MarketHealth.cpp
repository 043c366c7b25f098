/*
 * Judges each ended request of the widget and makes outside text fit for one line. judge parses
 * the body, accepts a 2xx reply whose data holds all five figure objects, and otherwise chooses a
 * reason: the client's error, the market's "error" text, the status, or a description of the body.
 * oneLine filters the client's and the market's texts: decode reads UTF-8 by hand, blanks fold to
 * one space, direction marks are dropped, appendUTF8 writes each character back and cutTo trims to
 * a character boundary before the ellipsis. Watch listens to URL outcomes, skips history requests
 * and calls `changed` only when the verdict differs from the stored one.
 */
#include "MarketHealth.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSString.h>

#include <cstdint>

namespace MarketHealth {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;
constexpr std::string_view kEllipsis = "\u2026";

// What the host's own requests for the price history ask for (see MarketFigures).
constexpr std::string_view kHistoryPath = "/money/history";

// The figures the widget writes into its lines.
constexpr const char* kFigures[] = {"last", "high", "low", "vol", "avg"};

struct Decoded {
    uint32_t codePoint; // U+FFFD for a byte that starts no well-formed sequence
    std::size_t length; // bytes taken; 1 for such a byte
};

// The UTF-8 sequence at text[at]: the shortest form only, no surrogates, nothing above
// U+10FFFF.
Decoded decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length;
    uint32_t codePoint;
    uint32_t least;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, codePoint = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, codePoint = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, codePoint = lead & 0x07u, least = 0x10000;
    } else {
        return {kReplacement, 1};
    }
    // A sequence cut short by the end of the text takes a single byte, so the bytes after the lead
    // are decoded afresh.
    if (text.size() - at < length)
        return {kReplacement, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return {kReplacement, 1};
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    if (codePoint < least || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return {kReplacement, 1};
    return {codePoint, length};
}

// Assumes a code point no higher than U+10FFFF, which decode guarantees.
void appendUTF8(std::string& out, uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Controls (C0, DEL, C1), blanks and the line and paragraph separators: one space at most.
bool isBlank(uint32_t c) {
    return c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Marks that reorder or hide what follows (a reason could make a line read backwards).
bool isInvisibleControl(uint32_t c) {
    return c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// Drops whole characters from the end until `text` takes `bytes` at most.
void cutTo(std::string& text, std::size_t bytes) {
    // Continuation bytes go first, then their lead, so a character is never split: "a€" (four
    // bytes) cut to 2 drops 82 AC, then E2, leaving "a".
    while (text.size() > bytes) {
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty())
            text.pop_back();
    }
}

// Each of the five figures must be a dictionary; one missing or of another type makes the reply no
// ticker.
bool isTicker(const NSDictionary* reply) {
    const auto* data = reply ? NSCast<NSDictionary>(reply->objectForKey("data")) : nullptr;
    if (!data)
        return false;
    for (const char* figure : kFigures) {
        if (!NSCast<NSDictionary>(data->objectForKey(figure)))
            return false;
    }
    return true;
}

// What the market said went wrong: the ticker service's {"result":"error","error":"..."}.
std::string marketMessage(const NSDictionary* reply) {
    const auto* message = reply ? NSCast<NSString>(reply->objectForKey("error")) : nullptr;
    return message ? oneLine(message->UTF8String()) : std::string();
}

} // namespace

// A pending space is written only before the next visible character and only once some text
// exists, so leading and trailing blanks vanish and a run of blanks becomes one space.
std::string oneLine(std::string_view text, std::size_t maxBytes) {
    std::string line;
    bool space = false;
    bool cut = false;
    std::string character;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded next = decode(text, at);
        at += next.length;
        if (isBlank(next.codePoint)) {
            space = !line.empty();
            continue;
        }
        if (isInvisibleControl(next.codePoint))
            continue;
        character.clear();
        if (space)
            character += ' ';
        appendUTF8(character, next.codePoint);
        // The pending space counts toward the limit; reading stops at the first character that
        // would not fit.
        if (line.size() + character.size() > maxBytes) {
            cut = true;
            break;
        }
        line += character;
        space = false;
    }
    // Below three bytes of room no ellipsis fits, and the text kept so far is returned as is.
    if (cut && maxBytes >= kEllipsis.size()) {
        // Example for 200: 199 bytes kept, the next character overflows, the line is cut to 197
        // and "…" brings it to 200. Cutting can leave the space that preceded a dropped character,
        // hence the trim.
        cutTo(line, maxBytes - kEllipsis.size());
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        line += kEllipsis;
    }
    return line;
}

Verdict judge(const URLLoading::URLOutcome& outcome) {
    if (outcome.failed) {
        std::string reason = oneLine(outcome.error);
        // A failure with no client text, or one that cleans to nothing, gets the fixed wording.
        return {Trouble::Offline, reason.empty() ? "the request failed" : std::move(reason)};
    }
    // Read as the widget reads it: the first JSON value, whatever follows.
    Ref<NSObject> value =
        NSJSONSerialization::JSONObjectWithBytes(outcome.body, NSJSONReadingStopAfterFirstValue);
    const auto* reply = NSCast<NSDictionary>(value.get());
    const bool success = outcome.status >= 200 && outcome.status < 300;
    if (success && isTicker(reply))
        return {};

    // The market's own message wins over the status, so even a 2xx reply carrying "error" text is
    // reported by that text.
    std::string reason = marketMessage(reply);
    if (!reason.empty())
        return {Trouble::NoTicker, std::move(reason)};
    if (!success)
        return {Trouble::NoTicker, "the market answered HTTP " + std::to_string(outcome.status)};
    if (outcome.bodyLength == 0)
        return {Trouble::NoTicker, "the market's reply was empty"};
    // When the reply's length exceeds the bytes held in `body`, an unreadable reply is put down to
    // its length.
    if (!reply)
        return {Trouble::NoTicker, outcome.bodyLength > outcome.body.size()
                                       ? "the market's reply was too long to read"
                                       : "the market's reply was not a ticker"};
    // Only a JSON object without all five figures reaches here.
    return {Trouble::NoTicker, "the market's reply holds no prices"};
}

// The listener captures `this`, which is why a Watch cannot be copied. Repeats of the same
// verdict, such as the same failure twice, call `changed` once.
Watch::Watch(std::function<void(const Verdict&)> changed)
    : m_changed(std::move(changed)), m_listening([this](const URLLoading::URLOutcome& outcome) {
          if (outcome.url.find(kHistoryPath) != std::string::npos)
              return;
          Verdict verdict = judge(outcome);
          if (verdict == m_verdict)
              return;
          m_verdict = std::move(verdict);
          if (m_changed)
              m_changed(m_verdict);
      }) {}

} // namespace MarketHealth
