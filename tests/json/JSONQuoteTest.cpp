// The hosts' JSON strings: the same bytes NSJSONSerialization writes, and valid JSON whatever
// bytes a text holds.
#include <Foundation/JSONQuote.h>
#include <Foundation/NSArray.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSString.h>

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// Each text is wrapped in a one-element array, and the writer's output is compared byte for byte
// with JSONQuoted's result inside brackets. The NUL case is built with length 3 so the bytes after
// the NUL are kept.
TEST(JSONQuote, WritesWhatTheJSONWriterWrites) {
    const std::string texts[] = {
        "",
        "Last price: 1,234.5 $ / BTC",
        "\"\\/\b\f\n\r\t\x01\x1F\x7F",
        std::string("a\0b", 3),
        "\xE2\x82\xAC 1\xC2\xA0"
        "234 \xF0\x9F\x98\x80",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ("[" + JSONQuoted(text) + "]",
                  NSJSONSerialization::JSONStringFromObject(
                      make<NSArray>(std::vector<Ref<NSObject>>{make<NSString>(text)}).get()));
    }
}

// Each byte outside valid UTF-8 becomes one U+FFFD, so the count follows the bytes: the encoded
// surrogate gives three and the sequence beyond U+10FFFF gives four. The quoted result must then
// parse back as JSON.
TEST(JSONQuote, ReplacesEachByteOutsideUTF8) {
    const struct {
        const char* name;
        std::string text;
        std::string expected; // between the quotes
    } cases[] = {
        {"overlong slash", "\xC0\xAF", kReplacement + kReplacement},
        {"cut short at the end", "a\xE2\x82", "a" + kReplacement + kReplacement},
        {"a continuation byte alone", "\x80x", kReplacement + "x"},
        {"an encoded surrogate", "\xED\xA0\x80", kReplacement + kReplacement + kReplacement},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80",
         kReplacement + kReplacement + kReplacement + kReplacement},
        {"Latin-1 between good characters", "caf\xE9 \xE2\x82\xAC",
         "caf" + kReplacement + " \xE2\x82\xAC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string quoted = JSONQuoted(c.text);
        EXPECT_EQ(quoted, "\"" + c.expected + "\"");
        std::string error;
        EXPECT_TRUE(NSJSONSerialization::JSONObjectWithBytes("[" + quoted + "]", 0, &error))
            << error;
    }
}

} // namespace
