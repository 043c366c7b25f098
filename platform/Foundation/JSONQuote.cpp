/*
 * Writes text as a quoted JSON string. Quote, backslash and control bytes are escaped, well-formed
 * UTF-8 is copied unchanged, and each byte that starts no valid sequence becomes U+FFFD.
 */
#include <Foundation/JSONQuote.h>

#include <Foundation/Internal/UTF8.h>

#include <cstdint>

void JSONAppendQuoted(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const UTF8::Sequence sequence = UTF8::decode(text, i);
            if (sequence.fault == UTF8::Fault::None)
                out.append(text.substr(i, sequence.length));
            else
                out += "\xEF\xBF\xBD"; // U+FFFD REPLACEMENT CHARACTER, for one byte
            // A fault has length 1, so one bad byte costs one replacement character and decoding
            // resumes at the next byte.
            i += sequence.length;
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
            } else {
                out += static_cast<char>(c);
            }
        }
        ++i;
    }
    out += '"';
}

std::string JSONQuoted(std::string_view text) {
    std::string out;
    // Two extra bytes for the quotes; escapes can still make the string grow.
    out.reserve(text.size() + 2);
    JSONAppendQuoted(out, text);
    return out;
}
