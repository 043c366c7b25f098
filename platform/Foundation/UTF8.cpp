/*
 * Decodes one UTF-8 sequence starting at a given offset and returns its length, its code point and
 * a fault kind. The lead byte sets how many continuation bytes follow and the allowed range for
 * the first one, which rules out overlong forms, the surrogates and values past U+10FFFF. Every
 * fault reports length 1, so a caller can step over one bad byte and carry on. The caller must
 * pass an offset inside the text.
 */
#include <Foundation/Internal/UTF8.h>

namespace UTF8 {

Sequence decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<uint8_t>(text[k]); };
    const uint8_t lead = byte(at);
    if (lead < 0x80)
        return {1, lead, Fault::None};
    std::size_t trailing;
    uint32_t codePoint;
    uint8_t low = 0x80, high = 0xBF; // range of the first continuation byte
    // Leads 0xC0 and 0xC1 are left out because they could only encode overlong forms; leads from
    // 0xF5 up, and stray continuation bytes 0x80..0xBF, also fall to BadLead.
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        codePoint = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0; // below is overlong
        else if (lead == 0xED)
            high = 0x9F; // above are the surrogates U+D800..U+DFFF
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        codePoint = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90; // below is overlong
        else if (lead == 0xF4)
            high = 0x8F; // above is beyond U+10FFFF
    } else {
        return {1, 0, Fault::BadLead};
    }
    // The lead and all its trailing bytes must fit: with lead 0xE2 and only two bytes left from
    // `at`, 2 <= 2 gives Truncated.
    if (text.size() - at <= trailing)
        return {1, 0, Fault::Truncated};
    for (std::size_t i = 1; i <= trailing; ++i) {
        const uint8_t next = byte(at + i);
        const uint8_t min = i == 1 ? low : 0x80, max = i == 1 ? high : 0xBF;
        if (next < min || next > max)
            return {1, 0, Fault::BadSequence};
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {trailing + 1, codePoint, Fault::None};
}

} // namespace UTF8
