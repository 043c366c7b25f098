// The hosts' judge of the widget's requests: what counts as trouble, and the line that says why.
#include "MarketHealth.h"

#include <gtest/gtest.h>

namespace {

using MarketHealth::Trouble;
using URLLoading::URLOutcome;

// It holds every figure the judge asks for: last, high, low and average display texts and the
// volume's value. Dropping any one of them turns the verdict into "holds no prices".
const std::string kTicker =
    R"({"result":"success","data":{"last":{"display":"$1.00"},"high":{"display":"$2.00"},)"
    R"("low":{"display":"$0.50"},"vol":{"value":"7.5"},"avg":{"display":"$1.00"}}})";

URLOutcome failed(std::string error) {
    URLOutcome outcome;
    outcome.failed = true;
    outcome.error = std::move(error);
    return outcome;
}

// bodyLength is set apart from body, so a test can claim more bytes arrived than were kept.
URLOutcome finished(long status, std::string body) {
    URLOutcome outcome;
    outcome.status = status;
    outcome.bodyLength = body.size();
    outcome.body = std::move(body);
    return outcome;
}

// A failed request is Offline, with its own error text or a stock phrase when the text is empty.
// Every answered request that is not a clean ticker is NoTicker. A text "error" field gives the
// reason whatever the status. Failing that, a non-success status names the HTTP code, even over a
// good ticker.
TEST(MarketHealth, JudgesEachWayARequestCanEnd) {
    // The kept body is only the start of a ticker, but bodyLength claims 3 MiB arrived. The judge
    // must blame the length, not the shape.
    URLOutcome cut = finished(200, R"({"data":{"last":)" + std::string(1000, ' '));
    cut.bodyLength = 3 * 1024 * 1024;
    const struct {
        const char* name;
        URLOutcome outcome;
        Trouble trouble;
        std::string reason;
    } cases[] = {
        {"a ticker", finished(200, kTicker), Trouble::None, ""},
        // The widget reads the first value and ignores the rest: so does the judge.
        {"a ticker and more", finished(200, kTicker + "garbage"), Trouble::None, ""},
        {"refused",
         failed("Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"),
         Trouble::Offline,
         "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"},
        {"failed without words", failed(""), Trouble::Offline, "the request failed"},
        {"the live market's 503",
         finished(503, R"({"result":"error","error":"no market data for USD younger than 600 s"})"),
         Trouble::NoTicker, "no market data for USD younger than 600 s"},
        {"an error with a success status",
         finished(200, R"({"result":"error","error":"cannot format the prices"})"),
         Trouble::NoTicker, "cannot format the prices"},
        {"a proxy's page", finished(502, "<html><body>Bad Gateway</body></html>"),
         Trouble::NoTicker, "the market answered HTTP 502"},
        {"a ticker under an error status", finished(404, kTicker), Trouble::NoTicker,
         "the market answered HTTP 404"},
        {"an error that is not text", finished(500, R"({"error":["EGeneral:Internal"]})"),
         Trouble::NoTicker, "the market answered HTTP 500"},
        {"no figures", finished(200, R"({"result":"success","data":{}})"), Trouble::NoTicker,
         "the market's reply holds no prices"},
        {"some figures missing",
         finished(200, R"({"data":{"last":{"display":"$1.00"},"high":"2"}})"), Trouble::NoTicker,
         "the market's reply holds no prices"},
        {"data not an object", finished(200, R"({"data":[1,2,3]})"), Trouble::NoTicker,
         "the market's reply holds no prices"},
        {"an array", finished(200, "[]"), Trouble::NoTicker, "the market's reply was not a ticker"},
        {"not JSON", finished(200, "OK"), Trouble::NoTicker, "the market's reply was not a ticker"},
        {"empty", finished(200, ""), Trouble::NoTicker, "the market's reply was empty"},
        {"cut where the platform stopped keeping it", cut, Trouble::NoTicker,
         "the market's reply was too long to read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MarketHealth::Verdict verdict = MarketHealth::judge(c.outcome);
        EXPECT_EQ(verdict.trouble, c.trouble);
        EXPECT_EQ(verdict.reason, c.reason);
    }
}

// oneLine turns each run of whitespace and control characters (C0, C1, NUL, ESC, line separator)
// into one space and trims the ends. It drops bidirectional overrides and replaces each byte of a
// broken or overlong UTF-8 sequence with the same three-byte sequence, one per bad byte.
TEST(MarketHealth, AReasonFromOutsideBecomesOneCleanShortLine) {
    const std::string huge(3 * 1024 * 1024, 'x');
    std::string accents;
    for (int i = 0; i < 200; ++i)
        accents += "\xc3\xa9"; // é, two bytes: the cut must not split one
    const struct {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        {"plain words", "no fresh data from any source", "no fresh data from any source"},
        {"line breaks and tabs", "one\ntwo\r\n\tthree", "one two three"},
        {"blanks around and between", "  \n spaced \t\t out \n", "spaced out"},
        {"a forged second line", "down\n{\"text\":\"BTC $1\",\"class\":\"\"}",
         "down {\"text\":\"BTC $1\",\"class\":\"\"}"},
        {"a NUL and an escape", std::string("a\0b\x1b[31mred", 11), "a b [31mred"},
        {"C1 controls and the line separator",
         "a\xc2\x85"
         "b\xe2\x80\xa8"
         "c",
         "a b c"},
        {"invalid bytes", "bad\xff\xfe!", "bad\xef\xbf\xbd\xef\xbf\xbd!"},
        {"an overlong slash", "\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"an encoded surrogate", "\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"a sequence cut at the end", "end\xe2\x82", "end\xef\xbf\xbd\xef\xbf\xbd"},
        {"a right-to-left override", "file\xe2\x80\xaegnp.exe", "filegnp.exe"},
        {"3 MB", huge, std::string(197, 'x') + "\u2026"},
        {"cut between words", std::string(196, 'y') + " zzzzzz", std::string(196, 'y') + "\u2026"},
        {"two-byte characters", accents, accents.substr(0, 196) + "\u2026"},
        {"exactly the limit", std::string(200, 'w'), std::string(200, 'w')},
    };
    // Up to 200 bytes pass whole. Longer text is cut to at most 197 bytes, never inside a
    // character, with trailing blanks dropped before the three-byte ellipsis. So 196 y's and a
    // space become 196 y's plus the ellipsis, and 200 two-byte é's keep 98 of them (196 bytes).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line = MarketHealth::oneLine(c.text);
        EXPECT_EQ(line, c.line);
        EXPECT_LE(line.size(), MarketHealth::kMaxReasonBytes);
    }
    // The market's own message goes through the same cut.
    MarketHealth::Verdict verdict = MarketHealth::judge(
        finished(503, R"({"result":"error","error":")" + huge + R"(\n\u0007forged"})"));
    // The escaped newline and bell come after 3 MiB of x's, so they lie past the cut; only 197 x's
    // and the ellipsis remain.
    EXPECT_EQ(verdict.reason, std::string(197, 'x') + "\u2026");
}

} // namespace
