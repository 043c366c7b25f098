/*
 * Walks the text one code point at a time with decode, copying each well-formed character,
 * replacing each byte that cannot start one with U+FFFD, and turning the characters isControl
 * picks into short hex escapes. Each piece is checked against maxBytes before it is added, so a
 * cut never splits a character or an escape.
 */
#include "UpstreamText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace ticker {

namespace {

// The code point starting at `text[at]` and its length in bytes; a length of 0 when the
// bytes there are not well-formed UTF-8 (overlong forms and surrogates included).
std::pair<char32_t, size_t> decode(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[at + i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80)
        return {lead, 1};
    size_t length = 0;
    char32_t point = 0;
    char32_t least = 0;
    // Leads C0 and C1 could only start overlong two-byte forms, and leads above F4 only points
    // past U+10FFFF, so they fail here. For example, C3 A9 gives 0x03 << 6 | 0x29 = U+00E9 with
    // length 2.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > text.size())
        return {0, 0};
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        point = point << 6 | (byte(i) & 0x3F);
    }
    // The range is checked only once the point is assembled: E0 80 80 assembles to 0, below the
    // least of 0x800, so it is refused as overlong, and ED A0 80 assembles to the surrogate D800.
    if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
        return {0, 0};
    return {point, length};
}

bool isControl(char32_t point) {
    return point < 0x20 || (point >= 0x7F && point <= 0x9F) || point == 0x2028 || point == 0x2029;
}

} // namespace

std::string upstreamText(std::string_view text, size_t maxBytes) {
    std::string out;
    // The ellipsis goes on past maxBytes, so the output can reach maxBytes + 3 bytes.
    out.reserve(std::min(text.size(), maxBytes) + 3);
    for (size_t at = 0; at < text.size();) {
        const auto [point, length] = decode(text, at);
        char piece[16];
        std::string_view add;
        if (length == 0) {
            add = "\xEF\xBF\xBD"; // U+FFFD for the one byte that is not UTF-8
        } else if (isControl(point)) {
            const int written =
                point < 0x80
                    ? std::snprintf(piece, sizeof piece, "\\x%02x", static_cast<unsigned>(point))
                    : std::snprintf(piece, sizeof piece, "\\u%04x", static_cast<unsigned>(point));
            add = {piece, static_cast<size_t>(written)};
        } else {
            add = text.substr(at, length);
        }
        // The whole piece must fit, so an escape or a multi-byte character is never split by the
        // cut.
        if (out.size() + add.size() > maxBytes) {
            out += "\xE2\x80\xA6"; // …
            break;
        }
        out += add;
        // An invalid byte advances by one only, so the byte after it is tried again as a lead.
        at += length == 0 ? 1 : length;
    }
    return out;
}

} // namespace ticker
