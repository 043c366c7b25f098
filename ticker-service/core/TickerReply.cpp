/*
 * Builds the JSON bodies of ticker replies. successReply writes each amount as an object with
 * value, display and currency, then the plain text members, then a preformatted members fragment,
 * all inside "data"; errorReply wraps one message. figuresTag hashes the same inputs into a quoted
 * 16-digit hex tag, skipping the time texts so the tag changes only when the figures do.
 */
#include "TickerReply.h"

#include "JsonText.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace ticker {

std::string successReply(std::span<const ReplyAmount> amounts,
                         std::span<const std::pair<std::string_view, std::string>> texts,
                         std::string_view members) {
    std::string out = "{\"result\":\"success\",\"data\":{";
    bool first = true;
    for (const ReplyAmount& amount : amounts) {
        // An amount without a display text makes the whole reply empty, even after earlier amounts
        // were written.
        if (amount.display.empty())
            return {};
        // std::exchange returns the old value and clears first, so a comma precedes every entry
        // but the first.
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
    // members is inserted verbatim, so it must already be member text; the comma depends on
    // whether any amount or text came before.
    if (!members.empty()) {
        if (!first)
            out += ',';
        out += members;
    }
    out += "}}";
    return out;
}

namespace {

// 64-bit FNV-1a over length-prefixed fields, so that no two lists of fields hash the same
// text.
struct FieldHash {
    uint64_t value = 0xcbf29ce484222325;
    void add(std::string_view field) {
        // Hashing the length as eight bytes, low byte first, before the characters keeps fields
        // "ab","c" apart from "a","bc".
        const uint64_t length = field.size();
        for (int shift = 0; shift < 64; shift += 8)
            byte(static_cast<unsigned char>(length >> shift));
        for (const char c : field)
            byte(static_cast<unsigned char>(c));
    }
    void byte(unsigned char b) {
        value ^= b;
        value *= 0x100000001b3;
    }
};

} // namespace

std::string figuresTag(std::span<const ReplyAmount> amounts,
                       std::span<const std::pair<std::string_view, std::string>> texts,
                       std::string_view members) {
    FieldHash hash;
    for (const ReplyAmount& amount : amounts) {
        hash.add(amount.name);
        hash.add(amount.value);
        hash.add(amount.display);
        hash.add(amount.currency);
    }
    for (const auto& [name, text] : texts) {
        // These time texts are left out, so a reply whose only change is its times keeps the same
        // tag.
        if (name == "now" || name == "dataUpdateTime")
            continue;
        hash.add(name);
        hash.add(text);
    }
    if (!members.empty())
        hash.add(members);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string tag = "\"";
    // Sixteen shifts from 60 down to 0 write all 64 bits as hex digits, most significant first.
    for (int shift = 60; shift >= 0; shift -= 4)
        tag += kHex[(hash.value >> shift) & 0xf];
    tag += '"';
    return tag;
}

std::string errorReply(std::string_view message) {
    std::string out = "{\"result\":\"error\",\"error\":";
    appendJsonString(out, message);
    out += '}';
    return out;
}

} // namespace ticker
