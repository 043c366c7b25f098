// The figures a desktop host reads from the market's replies, and the day drawn as blocks.
#include "MarketFigures.h"

#include <gtest/gtest.h>

namespace {

using MarketFigures::Point;

// codeFromURL and addressFor read the same kind of URL. The three upper-case letters after BTC are
// the code, and a lower-case code gives an empty string instead.
TEST(MarketFigures, AddressesOfTheSameMarket) {
    const std::string ticker = "http://market.marrowfin.invalid/api/2/BTCEUR/money/ticker";
    EXPECT_EQ(MarketFigures::codeFromURL(ticker), "EUR");
    EXPECT_EQ(HistoryFetch::addressFor(ticker),
              "http://market.marrowfin.invalid/api/2/BTCEUR/money/history?hours=24");
    EXPECT_EQ(MarketFigures::codeFromURL("http://h/api/2/BTCeur/money/ticker"), "");
    EXPECT_FALSE(HistoryFetch::addressFor("http://h/elsewhere"));
}

// The code comes from the URL, not the body. last.value is read as a plain number, whether given
// as a string or, as in the last reply below, as a JSON number.
TEST(MarketFigures, ReadsATickerAndItsChange) {
    const std::string url = "http://h/api/2/BTCEUR/money/ticker";
    const std::string whole =
        R"({"result":"success","data":{"last":{"value":"61003.70000","display":"€61,003.70"},)"
        R"("change_24h":{"value":"-1234.50000","percent":"-2.07","display":"-€1,234.50"}}})";
    std::optional<MarketFigures::Ticker> ticker = MarketFigures::readTicker(url, 200, whole);
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->code, "EUR");
    EXPECT_EQ(ticker->last, 61003.7);
    EXPECT_EQ(ticker->lastDisplay, "€61,003.70");
    ASSERT_TRUE(ticker->change24h);
    // signedPercent keeps the market's minus and puts a plus before a percent that has no sign.
    EXPECT_EQ(MarketFigures::signedPercent(*ticker->change24h), "-2.07%");
    EXPECT_EQ(MarketFigures::signedPercent({1, "2.07", ""}), "+2.07%");

    // Each of these must give no ticker: an error status even with a full body, a missing value, a
    // value with a thousands comma, or a body that is not JSON.
    const struct {
        const char* name;
        long status;
        std::string body;
    } none[] = {
        {"an error status", 503, whole},
        {"no last value", 200, R"({"data":{"last":{"display":"€1"}}})"},
        {"a value that is not a plain number", 200,
         R"({"data":{"last":{"value":"61,003.70","display":"€1"}}})"},
        {"not JSON", 200, "<html>"},
    };
    for (const auto& c : none) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(MarketFigures::readTicker(url, c.status, c.body));
    }
    // A change without all its parts is no change; the ticker stands.
    ticker = MarketFigures::readTicker(
        url, 200, R"({"data":{"last":{"value":1,"display":"€1"},"change_24h":{"value":"1"}}})");
    ASSERT_TRUE(ticker);
    EXPECT_FALSE(ticker->change24h);
}

TEST(MarketFigures, ReadsAHistoryLeavingOutPointsThatDoNotRead) {
    // Points that do not read, such as "x" as a time or a missing price, are dropped while the
    // rest of the history still reads.
    std::optional<HistoryFetch::History> history = HistoryFetch::parse(
        R"({"result":"success","data":{"currency":"EUR","points":[[100,"1.5"],["x","2"],[200,"2.5"],[300]]}})");
    ASSERT_TRUE(history);
    EXPECT_EQ(history->points, (std::vector<Point>{{100, 1.5}, {200, 2.5}}));
    EXPECT_FALSE(HistoryFetch::parse(R"({"result":"error","error":"unknown currency"})"));
}

// sparkLine draws 24 hourly blocks ending at the newest point, scaled between the day's low and
// high. With no spread, as with a single point, every hour gets the half-height block.
TEST(MarketFigures, TheDayAsBlocks) {
    const int64_t end = 1'700'000'000;
    const int64_t hour = 3600;
    std::string low;
    std::string flat;
    for (int i = 0; i < 24; ++i) {
        low += "\u2581";
        flat += "\u2584";
    }
    EXPECT_EQ(MarketFigures::sparkLine({}), "");
    EXPECT_EQ(MarketFigures::sparkLine({{end, 5}}), flat) << "one point is a flat day";
    EXPECT_EQ(MarketFigures::sparkLine({{end - 10 * hour, 7}, {end, 7}}), flat);
    // Older than a day: left out of the buckets and of the scale.
    EXPECT_EQ(MarketFigures::sparkLine({{end - 30 * hour, 1000}, {end - 2 * hour, 7}, {end, 7}}),
              flat);
    // Hours before the first point take its price; empty hours later carry the last one; the
    // last hour holds the high.
    std::string expected = low;
    // Each block is three UTF-8 bytes, so replacing the last three bytes changes only the final
    // hour.
    expected.replace(expected.size() - 3, 3, "\u2588");
    // The low is 10 and the high 20. Every hour before end-20h borrows the first price, 10, and so
    // does every empty hour after it, giving the lowest block. The last hour holds both end-90 s
    // at 10 and end at 20, shows its high, and is full.
    EXPECT_EQ(MarketFigures::sparkLine({{end - 20 * hour, 10}, {end - 90, 10}, {end, 20}}),
              expected);
}

} // namespace
