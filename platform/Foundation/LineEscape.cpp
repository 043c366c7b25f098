#include <Foundation/LineEscape.h>

namespace {

// Appends the backslash escape of `c` when it needs one on a line; false, with nothing
// appended, when it needs none.
bool appendEscape(std::string& out, unsigned char c) {
    static const char hex[] = "0123456789abcdef";
    switch (c) {
    case '\\':
        out += "\\\\";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\r':
        out += "\\r";
        return true;
    case '\t':
        out += "\\t";
        return true;
    default:
        if (c >= 0x20 && c != 0x7F)
            return false;
        out += "\\x";
        out += hex[c >> 4];
        out += hex[c & 0xF];
        return true;
    }
}

} // namespace

void LineAppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (!appendEscape(out, static_cast<unsigned char>(c)))
            out += c;
    }
}

std::string LineEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    LineAppendEscaped(out, text);
    return out;
}
