// When a request's preconditions let the server answer 304, and the HTTP dates they carry.

#include "Conditional.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using ticker::Preconditions;
using ticker::Reply;

namespace {

constexpr const char* kTag = "\"0123abcd\"";

// Each case is an If-None-Match field value checked against kTag; a field that does not parse as a
// list names nothing, whatever it contains.
TEST(Conditional, IfNoneMatchNamesTheTagByWeakComparison) {
    const struct {
        const char* field;
        bool names;
    } cases[] = {
        {"\"0123abcd\"", true},
        {"W/\"0123abcd\"", true}, // weak comparison: W/ does not count
        {"\"other\", \"0123abcd\"", true},
        {"\"other\",W/\"0123abcd\" ,\"more\"", true},
        {" \"0123abcd\" ", true},
        {"*", true},
        {"\"other\"", false},
        {"\"0123abcd", false},    // unterminated
        {"0123abcd", false},      // unquoted
        {"\"0123ABCD\"", false},  // tags are case-sensitive
        {"\"0123abcd\"x", false}, // garbage after a tag: the list does not parse
        {"\"other\", *", false},  // "*" only alone
        {"\"0123 abcd\"", false}, // no space inside a tag
        {"", false},
        {"\"a,b\", \"0123abcd\"", true}, // a comma inside a tag is part of it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ticker::noneMatchNames(c.field, kTag), c.names);
    }
}

TEST(Conditional, NotModifiedFollowsIfNoneMatchFirstThenIfModifiedSince) {
    Reply reply{200, std::make_shared<const std::string>("{}")};
    reply.etag = kTag;
    // This carries 493'620 microseconds past the whole second, yet the "same date" case expects
    // true, so the date comparison works in whole seconds.
    reply.lastModified = int64_t{1'797'134'268} * ticker::kMicrosPerSecond + 493'620;
    const std::string modified = "Sun, 13 Dec 2026 03:57:48 GMT";
    const struct {
        const char* what;
        std::optional<std::string> ifNoneMatch;
        std::optional<std::string> ifModifiedSince;
        int status;
        bool notModified;
    } cases[] = {
        {"matching tag", kTag, {}, 200, true},
        {"other tag", "\"x\"", {}, 200, false},
        {"other tag wins over a matching date", "\"x\"", modified, 200, false},
        {"same date", {}, modified, 200, true},
        {"later date", {}, "Sun, 13 Dec 2026 03:57:49 GMT", 200, true},
        {"earlier date", {}, "Sun, 13 Dec 2026 03:57:47 GMT", 200, false},
        {"RFC 850 date", {}, "Sunday, 13-Dec-26 03:57:48 GMT", 200, true},
        {"asctime date", {}, "Sun Dec 13 03:57:48 2026", 200, true},
        {"not a date", {}, "yesterday", 200, false},
        {"no preconditions", {}, {}, 200, false},
        {"an error is never 304", kTag, {}, 503, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The reply is shared across cases, so its status is set each time; the 503 case shows
        // that a matching tag does not turn an error into 304.
        reply.status = c.status;
        // If-None-Match, when present, decides alone: an unmatched tag gives false even with a
        // date that would match, and dates in RFC 850 and asctime form are read as well.
        EXPECT_EQ(ticker::notModified(reply, Preconditions{c.ifNoneMatch, c.ifModifiedSince}),
                  c.notModified);
    }
}

TEST(Conditional, AReplyWithoutValidatorsIsNeverNotModified) {
    const Reply status{200, std::make_shared<const std::string>("{}")};
    // Neither an ETag nor lastModified is set, so even "*" or a valid date gives false.
    EXPECT_FALSE(ticker::notModified(status, Preconditions{"*", {}}));
    EXPECT_FALSE(ticker::notModified(status, Preconditions{{}, "Sun, 13 Dec 2026 03:57:48 GMT"}));
}

TEST(Conditional, HttpDatesRoundTrip) {
    EXPECT_EQ(ticker::httpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    EXPECT_EQ(ticker::httpDate(1'797'134'268), "Sun, 13 Dec 2026 03:57:48 GMT");
    EXPECT_EQ(ticker::parseHttpDate(ticker::httpDate(1'797'134'268)), 1'797'134'268);
    // Text after the date makes the parse fail rather than stop early, and an empty string also
    // gives no value.
    EXPECT_EQ(ticker::parseHttpDate("Sun, 13 Dec 2026 03:57:48 GMT trailing"), std::nullopt);
    EXPECT_EQ(ticker::parseHttpDate(""), std::nullopt);
}

} // namespace
