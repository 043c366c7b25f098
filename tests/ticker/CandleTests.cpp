/*
 * Tests parseKrakenCandles against Kraken OHLC replies built in place: candle() writes one
 * eight-element row and reply() wraps the rows under the XXBTZEUR result key. One test checks
 * which rows are kept and the single summary line of refusals; the other checks replies that yield
 * no candles at all but an error instead, and the request path for a pair.
 */
#include "KrakenReply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fixed clock handed to the parser, so "in the future" is judged against it and not against the
// wall clock.
constexpr int64_t kNow = 1'800'000'000;

// The time goes in as a JSON number and the close, the fifth field, as a string; the other fields
// are fixed.
std::string candle(int64_t time, const std::string& close) {
    return "[" + std::to_string(time) + ",\"1.0\",\"1.0\",\"1.0\",\"" + close +
           "\",\"1.0\",\"0.5\",3]";
}

std::string reply(const std::vector<std::string>& candles) {
    std::string list;
    for (const std::string& one : candles)
        list += (list.empty() ? "" : ",") + one;
    return R"({"error":[],"result":{"XXBTZEUR":[)" + list + R"(],"last":1799999700}})";
}

// Each bad candle is refused on its own, named in the one line, and never given.
TEST(KrakenCandles, BadCandlesAreRefused) {
    // Starting 3000 s before kNow keeps t + 600 in the past, so only the kNow + 300 row counts as
    // future.
    const int64_t t = kNow - 3000;
    struct Case {
        const char* name;
        std::vector<std::string> candles;
        std::vector<int64_t> kept;
        const char* refused;
    } const cases[] = {
        {"all good", {candle(t, "60000.1"), candle(t + 300, "60001.2")}, {t, t + 300}, ""},
        {"out of order",
         {candle(t, "1"), candle(t + 600, "2"), candle(t + 300, "3")},
         {t, t + 600},
         "refused 1 of 3 candles: 1 out of order"},
        {"duplicated",
         {candle(t, "1"), candle(t, "2")},
         {t},
         "refused 1 of 2 candles: 1 duplicated"},
        {"in the future",
         {candle(t, "1"), candle(kNow + 300, "2")},
         {t},
         "refused 1 of 2 candles: 1 in the future"},
        {"zero and negative",
         {candle(t, "0"), candle(t + 300, "-5.0"), candle(t + 600, "0.00000000")},
         {},
         "refused 3 of 3 candles: 3 priced zero or below"},
        {"missing fields",
         {"[1799997000,\"1\",\"1\",\"1\"]", "{\"time\":1}", "17",
          "[1799997000,\"1\",\"1\",\"1\",60000,\"1\",\"1\",3]",
          "[\"1799997000\",\"1\",\"1\",\"1\",\"6\",\"1\",\"1\",3]", candle(t, "abc"),
          candle(t + 300, "5")},
         {t + 300},
         "refused 6 of 7 candles: 6 missing a field"},
    };
    // Refusals never count as errors: each case expects errors empty and the reasons only in
    // refused; "missing fields", for example, drops a short row, an object, a bare number, a
    // numeric close, a string time and a non-numeric close, keeping only t + 300.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ticker::KrakenCandles read =
            ticker::parseKrakenCandles("EUR", reply(c.candles), kNow);
        EXPECT_TRUE(read.errors.empty());
        std::vector<int64_t> kept;
        for (const ticker::Candle& one : read.candles)
            kept.push_back(one.time);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(read.refused, c.refused);
    }
}

TEST(KrakenCandles, AReplyWithoutCandlesGivesNone) {
    struct Case {
        const char* body;
        const char* error;
    } const cases[] = {
        {"not json", "not JSON"},
        {"[1,2]", "not a JSON object"},
        {R"({"error":["EGeneral:Too many requests"],"result":{}})", "Too many requests"},
        {R"({"error":[],"result":{"XXBTZUSD":[[1799997000,"1","1","1","6","1","1",3]]}})",
         "no candles for XBTEUR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const ticker::KrakenCandles read = ticker::parseKrakenCandles("EUR", c.body, kNow);
        EXPECT_TRUE(read.candles.empty());
        // Each body gives exactly one error; the last one has well-formed candles but under the
        // USD key, so a request for EUR finds none.
        ASSERT_EQ(read.errors.size(), 1u);
        EXPECT_NE(read.errors[0].find(c.error), std::string::npos) << read.errors[0];
    }
    EXPECT_EQ(ticker::krakenCandlesPath("EUR"), "/0/public/OHLC?pair=XBTEUR&interval=5");
}

} // namespace
