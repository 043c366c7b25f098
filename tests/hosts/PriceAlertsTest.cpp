// Price alerts: which prices cross which rules, when they fire again, and how they read.
#include "PriceAlerts.h"

#include <gtest/gtest.h>

namespace {

using PriceAlerts::Kind;

// On a parse failure it records the parser's error as a test failure and returns a default Rule,
// so the case carries on.
PriceAlerts::Rule rule(const char* text) {
    std::string error;
    std::optional<PriceAlerts::Rule> parsed = PriceAlerts::parse(text, &error);
    EXPECT_TRUE(parsed) << error;
    return parsed.value_or(PriceAlerts::Rule{});
}

// above fires when the price reaches its level and below when it falls to it. Neither fires again
// until the price has gone 0.5% back past the level: 99.5 for above:100, about 99998 for
// below:99500.5. move:P/M fires when the price differs by P% from one seen within the last M
// minutes.
TEST(PriceAlerts, CrossingsAndRearming) {
    struct Step {
        double minute;
        double price;
        std::vector<std::string> fired; // the rules' texts, in order
    };
    const struct {
        const char* name;
        std::vector<const char*> rules;
        std::vector<Step> steps;
    } cases[] = {
        {"the first price seen counts",
         {"above:100", "below:200"},
         {{0, 150, {"above:100", "below:200"}}}},
        {"above fires once while it holds",
         {"above:100"},
         {{0, 99, {}}, {1, 100, {"above:100"}}, {2, 120, {}}, {3, 100.5, {}}, {4, 101, {}}}},
        {"above re-arms only after 0.5% back, then fires on the next crossing",
         {"above:100"},
         {{0, 101, {"above:100"}},
          {1, 99.6, {}},  // back 0.4%: not yet
          {2, 100.2, {}}, // so this is no new crossing
          {3, 99.5, {}},  // back 0.5%: armed
          {4, 99.9, {}},
          {5, 100, {"above:100"}}}},
        {"below mirrors above",
         {"below:99500.5"},
         {{0, 99600, {}},
          {1, 99500.5, {"below:99500.5"}},
          {2, 99900, {}},
          {3, 100000, {}},
          {4, 99000, {"below:99500.5"}}}},
        {"a move within its minutes",
         {"move:5/60"},
         {{0, 100, {}}, {30, 104, {}}, {59, 105, {"move:5/60"}}, {60, 110, {}}}},
        {"a move slower than its minutes is none",
         {"move:5/60"},
         {{0, 100, {}}, {40, 103, {}}, {80, 106, {}}, {110, 107, {}}}},
        {"a fall is a move too", {"move:2/10"}, {{0, 100, {}}, {5, 97.9, {"move:2/10"}}}},
        {"a move fires again after coming back 0.5% and moving again",
         {"move:5/60"},
         {{0, 100, {}},
          {10, 105, {"move:5/60"}},
          {20, 106, {}},   // further, not back: nothing
          {30, 104.4, {}}, // back 0.57% from 105: armed, and 100 no longer counts
          {40, 109.7, {"move:5/60"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PriceAlerts::Rule> rules;
        for (const char* text : c.rules)
            rules.push_back(rule(text));
        PriceAlerts::Watcher watcher(rules);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.price);
            std::vector<std::string> fired;
            // see takes time in seconds, hence minute * 60. Each crossing names its rule by index
            // into rules, and the texts are compared in the order see returns them.
            for (const PriceAlerts::Crossing& crossing : watcher.see(step.price, step.minute * 60))
                fired.push_back(rules[crossing.rule].written);
            EXPECT_EQ(fired, step.fired);
        }
    }
}

// Each error quotes the rule as written in single quotes and gives an example of the right form. A
// level must be a plain positive decimal starting with a digit. A move needs a positive percent
// and whole minutes up to 1440. A bare number or an unknown kind gets the above example.
TEST(PriceAlerts, MalformedRulesAreNamedWithAnExample) {
    const struct {
        const char* text;
        const char* example;
    } cases[] = {
        {"above:100,000", "above:100000"},   {"above:€100000", "above:100000"},
        {"below:1.000,50", "below:99500.5"}, {"below:1e5", "below:100000"},
        {"above:0", "above:100000"},         {"above:", "above:100000"},
        {"above:.5", "above:100000"},        {"move:5", "move:5/60"},
        {"move:5/1.5", "move:5/60"},         {"move:5/1441", "move:5/60"},
        {"move:-5/60", "move:5/60"},         {"100000", "above:100000"},
        {"sideways:5", "above:100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(PriceAlerts::parse(c.text, &error));
        EXPECT_NE(error.find(std::string("'") + c.text + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.example), std::string::npos) << error;
    }
    EXPECT_EQ(rule("below:99500.5").level, 99500.5);
    EXPECT_EQ(rule("move:2.5/1440").minutes, 1440);
}

// The sample's text around its digits is kept, and its separators are reused with the amount
// rounded to two decimals (1234.567 becomes 1'234.57). A sample without decimals, like the yen,
// gives none. A sample with no grouping groups with a comma, and one with no digits gives the bare
// amount.
TEST(PriceAlerts, AmountsAreWrittenAsTheMarketWritesItsMoney) {
    const struct {
        const char* like;
        double amount;
        const char* written;
    } cases[] = {
        {"€61,003.70", 100000, "€100,000.00"},
        {"$13.00", 100000, "$100,000.00"}, // no grouping shown: a comma
        {"61.003,70 kr.", 100000, "100.000,00 kr."},
        {"61\u00a0003,70\u00a0z\u0142", 99500.5, "99\u00a0500,50\u00a0z\u0142"},
        {"¥9,000,000", 10000000, "¥10,000,000"},
        {"CHF 61'003.70", 1234.567, "CHF 1'234.57"},
        {"no digits", 5, "5.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.like);
        EXPECT_EQ(PriceAlerts::moneyLike(c.like, c.amount), c.written);
    }
    const PriceAlerts::Rule above = rule("above:100000");
    // The level is written like the sample's money. A move reads up or down from the sign of its
    // change, shown to one decimal (-5.04 becomes "down 5.0%"), with the rule's minutes.
    EXPECT_EQ(PriceAlerts::summary(above, {0, Kind::Above, 100001, 0}, "€61,003.70"),
              "BTC above €100,000.00");
    const PriceAlerts::Rule move = rule("move:5/60");
    EXPECT_EQ(PriceAlerts::summary(move, {0, Kind::Move, 95, -5.04}, "$1.00"),
              "BTC down 5.0% in 60 minutes");
}

} // namespace
