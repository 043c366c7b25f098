// The price history the panel charts: which points of a reply are sound, and where it is asked
// for.
#include "HistoryFetch.h"

#include <gtest/gtest.h>

namespace {

using HistoryFetch::History;
using HistoryFetch::Point;

// The currency is spliced in as raw JSON, so passing null builds a reply whose currency is not a
// string.
std::string reply(const std::string& points, const std::string& currency = R"("EUR")") {
    return R"({"result":"success","data":{"currency":)" + currency + R"(,"points":[)" + points +
           "]}}";
}

// A point is kept only if its time is later than the last kept point's and its price is above
// zero. Each refused point adds one to refused and changes nothing else: in 100, 300, 200, 400
// only 200 goes.
TEST(HistoryFetch, KeepsOnlyTheSoundPoints) {
    const struct {
        const char* name;
        std::string points;
        std::vector<Point> kept;
        std::size_t refused;
    } cases[] = {
        {"all sound",
         R"([100,"61003.70000"],[160,"61010.5"],[220,"7"])",
         {{100, 61003.7}, {160, 61010.5}, {220, 7}},
         0},
        {"none", "", {}, 0},
        {"out of order",
         R"([100,"1.0"],[300,"3.0"],[200,"2.0"],[400,"4.0"])",
         {{100, 1}, {300, 3}, {400, 4}},
         1},
        {"a repeated time", R"([100,"1.0"],[100,"2.0"],[160,"3.0"])", {{100, 1}, {160, 3}}, 1},
        {"zero and negative prices",
         R"([100,"0"],[160,"0.00000"],[220,"-5.0"],[280,"2.5"])",
         {{280, 2.5}},
         3},
        // A refused point leaves no trace: the next one is measured against the last kept.
        {"a refused point is no bar to later ones",
         R"([100,"1"],[200,"0"],[150,"2"])",
         {{100, 1}, {150, 2}},
         1},
        {"malformed points",
         R"([100,61003.7],["100","1.0"],[100.5,"1.0"],[true,"1.0"],[100],[100,"1.0",3],)"
         R"([100,"1e3"],[100," 1.0"],[100,"1.0.0"],[100,"abc"],[100,""],[100,null],)"
         R"({"t":100},"100",[-100,"1.0"],[0,"1.0"],[200,"+1.0"],[300,"2.0"])",
         {{300, 2}},
         17},
    };
    // In the malformed case only [300,"2.0"] survives. The price must be a JSON string in plain
    // decimal form (no exponent, sign or blanks), and the time a positive integer in a two-element
    // array, giving 17 refusals.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Seeded with 99 so the test can see parse overwrite the count, including with 0.
        std::size_t refused = 99;
        std::optional<History> history = HistoryFetch::parse(reply(c.points), &refused);
        ASSERT_TRUE(history);
        EXPECT_EQ(history->currency, "EUR");
        EXPECT_EQ(history->points, c.kept);
        EXPECT_EQ(refused, c.refused);
    }
}

// Errors, a ticker's shape, points given as an object, a currency that is null, or a body cut
// mid-way all make parse return no value rather than an empty history.
TEST(HistoryFetch, AReplyThatIsNoHistoryIsNone) {
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"empty", ""},
        {"not JSON", "<html>Bad Gateway</html>"},
        {"the market's error", R"({"result":"error","error":"unknown currency"})"},
        {"a ticker", R"({"result":"success","data":{"last":{"display":"$1.00"}}})"},
        {"points not a list", reply("").replace(reply("").find('['), 2, "{}")},
        {"no currency", reply(R"([100,"1"])", "null")},
        {"cut short", reply(R"([100,"1"])").substr(0, 60)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(HistoryFetch::parse(c.body));
    }
}

// Only a ticker URL on the market's own host, with BTC and exactly three upper-case letters,
// yields an address. The scheme is kept and "ticker" becomes "history?hours=24". A history URL, a
// lower-case or four-letter code, or an escaped code yields nothing.
TEST(HistoryFetch, IsAskedOfTheWidgetsMarketForItsLastTickersCode) {
    const struct {
        const char* ticker;
        std::optional<std::string> history;
    } cases[] = {
        {"http://market.marrowfin.invalid/api/2/BTCEUR/money/ticker",
         "http://market.marrowfin.invalid/api/2/BTCEUR/money/history?hours=24"},
        {"https://market.marrowfin.invalid/api/2/BTCJPY/money/ticker",
         "https://market.marrowfin.invalid/api/2/BTCJPY/money/history?hours=24"},
        {"http://elsewhere.example/api/2/BTCEUR/money/ticker", std::nullopt},
        {"http://market.marrowfin.invalid/api/2/BTCEUR/money/history?hours=24", std::nullopt},
        {"http://market.marrowfin.invalid/api/2/BTCeur/money/ticker", std::nullopt},
        {"http://market.marrowfin.invalid/api/2/BTC%2F%2E/money/ticker", std::nullopt},
        {"http://market.marrowfin.invalid/api/2/BTCEURO/money/ticker", std::nullopt},
        {"not a url", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ticker);
        EXPECT_EQ(HistoryFetch::addressFor(c.ticker), c.history);
    }
}

} // namespace
