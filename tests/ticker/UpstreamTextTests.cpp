// Text from outside, repeated in a log line or in /status: one line, valid UTF-8, short.

#include "UpstreamText.h"

#include <gtest/gtest.h>

using ticker::upstreamText;

// Each case checks the exact output, then feeds that output back with three more bytes of room and
// expects it unchanged. Three bytes is the size of the UTF-8 ellipsis that a cut appends. Escapes,
// replacement characters and a cut therefore come out in a form that is never escaped or cut a
// second time.
TEST(UpstreamText, EscapesControlsReplacesBadBytesAndCuts) {
    const struct {
        const char* what;
        std::string in;
        // Byte budget for the kept text; a cut appends the ellipsis past it, so "abcdefghij" with
        // 4 gives "abcd…", 7 bytes.
        size_t max;
        // In the cut cases, the output ends at the last whole character or escape that fits. For
        // "aé€" with 4, a and é take 3 bytes and € would need 3 more. For "abc\n" with 5, the
        // four-byte escape would bring it to 7.
        std::string out;
    } cases[] = {
        {"plain text", "EAPI:Rate limit exceeded", 300, "EAPI:Rate limit exceeded"},
        {"UTF-8 kept", "Доллар США €", 300, "Доллар США €"},
        {"a forged log line", "x\n2099-01-01 00:00:00.000 marrowfin[1:1] FORGED LINE\x1b[31m", 300,
         "x\\x0a2099-01-01 00:00:00.000 marrowfin[1:1] FORGED LINE\\x1b[31m"},
        {"carriage return, tab, DEL", "a\rb\tc\x7f", 300, "a\\x0db\\x09c\\x7f"},
        {"C1 controls and line separators",
         "a\xC2\x85"
         "b\xE2\x80\xA8"
         "c",
         300, "a\\u0085b\\u2028c"},
        {"bytes that are not UTF-8", "\xff\xfe\nFORGED\x7f", 300,
         "\xEF\xBF\xBD\xEF\xBF\xBD\\x0aFORGED\\x7f"},
        {"an overlong slash",
         "a\xC0\xAF"
         "b",
         300,
         "a\xEF\xBF\xBD\xEF\xBF\xBD"
         "b"},
        {"a surrogate", "\xED\xA0\x80", 300, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a sequence cut short at the end", "ab\xE2\x82", 300, "ab\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cut", "abcdefghij", 4, "abcd…"},
        {"cut at a character, never inside one", "aé€", 4, "aé…"},
        {"cut before an escape that does not fit", "abc\n", 5, "abc…"},
        {"a NUL", std::string("a\0b", 3), 300, "a\\x00b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = upstreamText(c.in, c.max);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(upstreamText(out, c.max + 3), out) << "a second pass changes nothing";
    }
    // However long the text, a few hundred bytes come out.
    EXPECT_LE(upstreamText(std::string(3 << 20, 'x')).size(), ticker::kUpstreamTextBytes + 3);
}
