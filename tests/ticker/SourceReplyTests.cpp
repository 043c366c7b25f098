// Each source's reply turned into figures, and each kind of broken reply turned into that
// source (or that code of it) failing with a reason, never into a figure.

#include "BitstampReply.h"
#include "CbrReply.h"
#include "EcbReply.h"
#include "KrakenReply.h"
#include "LiveFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

using nlohmann::json;
using ticker::ByCode;
using ticker::Rate;
using ticker::Ticker;

namespace {

// An HTML error page, as a proxy might send, which each parser must reject before it looks for
// figures.
constexpr std::string_view kHtml =
    "<!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
    "<body><center><h1>502 Bad Gateway</h1></center><hr></body></html>\n";

// Half the bytes, rounded down, so the JSON or XML ends unterminated; an empty body stays empty.
std::string cutShort(std::string_view body) {
    return std::string(body.substr(0, body.size() / 2));
}

// The fixture with one change made to its JSON.
std::string edited(std::string_view fixture, const std::function<void(json&)>& edit) {
    // The fixture is parsed, edited and dumped. dump writes compact text, and nlohmann's default
    // object keeps its members sorted by key, so member order can differ from the fixture.
    json reply = json::parse(fixture);
    edit(reply);
    return reply.dump();
}

// The codes in the order the figures iterate, separated by spaces. The expected strings, such as
// "GBP SEK THB USD" for codes asked in another order, show that this order is sorted by code.
std::string codesOf(const auto& byCode) {
    std::string codes;
    for (const auto& [code, figure] : byCode.figures)
        codes += (codes.empty() ? "" : " ") + code;
    return codes;
}

// Joined with " | " so one find can search every reason at once.
std::string joined(const std::vector<std::string>& errors) {
    std::string text;
    for (const std::string& error : errors)
        text += (text.empty() ? "" : " | ") + error;
    return text;
}

// "none" for an absent bid or ask; otherwise the value with five decimals.
std::string text(const std::optional<ticker::Decimal>& value) {
    return value ? value->text(5) : "none";
}

// The seven fiat codes of a full Kraken fixture, in codesOf's order.
constexpr std::string_view kSevenCodes = "AUD CAD CHF EUR GBP JPY USD";

} // namespace

TEST(KrakenReply, MapsEachPairByItsFiatWhateverKrakenNamesIt) {
    const ByCode<Ticker> parsed = ticker::parseKrakenTicker(livefixture::kKraken);
    EXPECT_TRUE(parsed.errors.empty()) << joined(parsed.errors);
    EXPECT_EQ(codesOf(parsed), kSevenCodes);
    const Ticker& usd = parsed.figures.at("USD");
    EXPECT_EQ(usd.last.text(5), "60000.10000");     // c[0]
    EXPECT_EQ(usd.high.text(5), "61000.00000");     // h[1], the rolling 24 hours
    EXPECT_EQ(usd.low.text(5), "59000.50000");      // l[1]
    EXPECT_EQ(usd.volume.text(8), "1500.12345678"); // v[1]
    EXPECT_EQ(usd.vwap.text(5), "60100.25000");     // p[1]
    EXPECT_EQ(text(usd.bid), "60000.00000");
    EXPECT_EQ(text(usd.ask), "60000.20000");
    // CHF is found from a pair whose key has a shorter prefix than USD's, so the code is read
    // whatever the key's prefix.
    EXPECT_EQ(parsed.figures.at("CHF").last.text(5), "52000.25000"); // from "XBTCHF"
    EXPECT_EQ(text(parsed.figures.at("GBP").bid), "none");

    // Keys as requested, and pairs that only look like ours.
    const std::string renamed = edited(livefixture::kKraken, [](json& reply) {
        // USD moves to the short key, and a USDT pair with a last of 1.00000 and an ETH pair are
        // added. USD's last must stay 60000.10000 and the count must stay seven, so the look-alike
        // pairs must be ignored.
        json& result = reply["result"];
        result["XBTUSD"] = result["XXBTZUSD"];
        result.erase("XXBTZUSD");
        result["XBTUSDT"] = result["XBTUSD"];
        result["XBTUSDT"]["c"][0] = "1.00000";
        result["XETHZEUR"] = result["XBTUSDT"];
    });
    const ByCode<Ticker> again = ticker::parseKrakenTicker(renamed);
    EXPECT_TRUE(again.errors.empty()) << joined(again.errors);
    EXPECT_EQ(codesOf(again), kSevenCodes);
    EXPECT_EQ(again.figures.at("USD").last.text(5), "60000.10000");
    EXPECT_EQ(again.figures.at("EUR").last.text(5), "55000.10000");
}

TEST(KrakenReply, BrokenRepliesGiveNoFigureForWhatTheyBreak) {
    // setUsd replaces one member of the USD pair in a copy of the fixture.
    const auto setUsd = [](const char* member, json value) {
        return edited(livefixture::kKraken,
                      [&](json& reply) { reply["result"]["XXBTZUSD"][member] = value; });
    };
    // codesLeft lists the codes still parsed: a fault in USD's pair leaves the other six, and a
    // fault in the whole reply leaves none.
    const struct {
        const char* what;
        std::string body;
        std::string_view codesLeft;
        std::string_view error; // part of the reason
    } cases[] = {
        {"an HTML page", std::string(kHtml), "", "not a JSON object"},
        {"a cut-short body", cutShort(livefixture::kKraken), "", "not a JSON object"},
        {"an empty body", "", "", "not a JSON object"},
        {"an error array", R"({"error":["EAPI:Rate limit exceeded"]})", "",
         "EAPI:Rate limit exceeded"},
        {"an error beside a result",
         edited(livefixture::kKraken,
                [](json& reply) { reply["error"] = {"EService:Unavailable"}; }),
         "", "EService:Unavailable"},
        {"no error member", edited(livefixture::kKraken, [](json& reply) { reply.erase("error"); }),
         "", "no \"error\" array"},
        {"a result that is an array",
         edited(livefixture::kKraken, [](json& reply) { reply["result"] = json::array(); }), "",
         "no \"result\" object"},
        {"a missing pair",
         edited(livefixture::kKraken, [](json& reply) { reply["result"].erase("XXBTZCAD"); }),
         "AUD CHF EUR GBP JPY USD", "no pair for CAD"},
        {"a price as a JSON number", setUsd("c", {60000.1, "0.01"}), "AUD CAD CHF EUR GBP JPY",
         "c[0]"},
        {"a price that is not a decimal", setUsd("h", {"1", "61,000.0"}), "AUD CAD CHF EUR GBP JPY",
         "XXBTZUSD h[1], \"61,000.0\", is not a decimal"},
        {"a price too large to hold", setUsd("h", {"1", "92233720368.54775808"}),
         "AUD CAD CHF EUR GBP JPY", "h[1], \"92233720368.54775808\", is above 92 billion"},
        {"a short array", setUsd("p", {"60100.25"}), "AUD CAD CHF EUR GBP JPY", "p[1] is missing"},
        {"a last price of zero", setUsd("c", {"0.00000", "1"}), "AUD CAD CHF EUR GBP JPY",
         "c[0] is zero"},
        {"a negative price", setUsd("l", {"1", "-5.0"}), "AUD CAD CHF EUR GBP JPY", "l[1]"},
        {"a bid of zero", setUsd("b", {"0", "1", "1"}), "AUD CAD CHF EUR GBP JPY", "b[0]"},
        {"a low above the high", setUsd("l", {"1", "62000.0"}), "AUD CAD CHF EUR GBP JPY",
         "low above its high"},
        {"a pair that is a string",
         edited(livefixture::kKraken, [](json& reply) { reply["result"]["XXBTZUSD"] = "1.0"; }),
         "AUD CAD CHF EUR GBP JPY", "not an object"},
        {"two pairs for one fiat",
         edited(livefixture::kKraken,
                [](json& reply) { reply["result"]["XBTUSD"] = reply["result"]["XXBTZUSD"]; }),
         "AUD CAD CHF EUR GBP JPY", "two pairs for USD"},
    };
    // Each case must leave exactly codesLeft, give at least one error, and have one error
    // containing c.error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ByCode<Ticker> parsed = ticker::parseKrakenTicker(c.body);
        EXPECT_EQ(codesOf(parsed), c.codesLeft);
        ASSERT_FALSE(parsed.errors.empty());
        EXPECT_NE(joined(parsed.errors).find(c.error), std::string::npos) << joined(parsed.errors);
    }
}

TEST(BitstampReply, ReadsEachFigure) {
    const ByCode<Ticker> parsed = ticker::parseBitstampTicker("EUR", livefixture::kBitstampEur);
    EXPECT_TRUE(parsed.errors.empty()) << joined(parsed.errors);
    ASSERT_EQ(codesOf(parsed), "EUR");
    const Ticker& eur = parsed.figures.at("EUR");
    EXPECT_EQ(eur.last.text(5), "55010.00000");
    EXPECT_EQ(eur.high.text(5), "56010.00000");
    EXPECT_EQ(eur.low.text(5), "54010.00000");
    EXPECT_EQ(eur.volume.text(8), "800.25000000");
    EXPECT_EQ(eur.vwap.text(5), "55110.50000");
    EXPECT_EQ(text(eur.bid), "55009.00000");
    EXPECT_EQ(text(eur.ask), "55011.00000");
    // The code is lower-cased into the path, so GBP becomes btcgbp.
    EXPECT_EQ(ticker::bitstampPath("GBP"), "/api/v2/ticker/btcgbp/");
}

TEST(BitstampReply, BrokenRepliesGiveNoFigure) {
    // set replaces one top-level member of the USD fixture.
    const auto set = [](const char* member, json value) {
        return edited(livefixture::kBitstampUsd, [&](json& reply) { reply[member] = value; });
    };
    const struct {
        const char* what;
        std::string body;
        std::string_view error;
    } cases[] = {
        {"an HTML page", std::string(kHtml), "not a JSON object"},
        {"a cut-short body", cutShort(livefixture::kBitstampUsd), "not a JSON object"},
        {"over the rate limit",
         R"({"status":"error","reason":"Rate limit exceeded","response_code":"400.002"})",
         "\"last\""},
        {"a price as a JSON number", set("last", 60010.0), "\"last\" is not a string"},
        {"a missing vwap",
         edited(livefixture::kBitstampUsd, [](json& reply) { reply.erase("vwap"); }), "\"vwap\""},
        {"a volume that is not a decimal", set("volume", "lots"),
         "\"volume\", \"lots\", is not a decimal"},
        {"a last price of zero", set("last", "0.00"), "\"last\" is zero"},
        {"an ask of zero", set("ask", "0"), "\"ask\""},
        {"a low above the high", set("low", "70000.00"), "low is above its high"},
        {"an array", "[]", "not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ByCode<Ticker> parsed = ticker::parseBitstampTicker("USD", c.body);
        EXPECT_EQ(codesOf(parsed), "");
        // There must be exactly one error, prefixed with the code passed to the parser, and no
        // figure at all.
        ASSERT_EQ(parsed.errors.size(), 1u);
        EXPECT_NE(parsed.errors[0].find(c.error), std::string::npos) << parsed.errors[0];
        EXPECT_TRUE(parsed.errors[0].starts_with("USD: ")) << parsed.errors[0];
    }
}

namespace {

// The codes asked of the ECB parser; the figures come back sorted as "GBP SEK THB USD".
constexpr std::string_view kEcbCodes[] = {"USD", "GBP", "SEK", "THB"};

// Replaces the first occurrence of from; EXPECT_NE flags a fixture that does not contain it.
std::string ecbWith(std::string_view from, std::string_view to) {
    std::string body(livefixture::kEcb);
    const size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return body.replace(at, from.size(), to);
}

} // namespace

TEST(EcbReply, ReadsTheRatesAskedFor) {
    const ByCode<Rate> parsed = ticker::parseEcbRates(livefixture::kEcb, kEcbCodes);
    EXPECT_TRUE(parsed.errors.empty()) << joined(parsed.errors);
    EXPECT_EQ(codesOf(parsed), "GBP SEK THB USD");
    EXPECT_EQ(parsed.figures.at("SEK").value.text(4), "11.2345");
    // A rate with no unit count has per equal to 1.
    EXPECT_EQ(parsed.figures.at("THB").per, 1);
}

TEST(EcbReply, BrokenRepliesGiveNoRateForWhatTheyBreak) {
    const struct {
        const char* what;
        std::string body;
        std::string_view codesLeft;
        std::string_view error;
    } cases[] = {
        {"an HTML page", std::string(kHtml), "", "not XML"},
        {"a cut-short body", cutShort(livefixture::kEcb), "", "not XML"},
        {"an empty body", "", "", "not XML"},
        {"well-formed, without rates", "<gesmes:Envelope><Cube/></gesmes:Envelope>", "",
         "no rates"},
        {"a missing rate", ecbWith("<Cube currency='SEK' rate='11.2345'/>", ""), "GBP THB USD",
         "no rate for SEK"},
        // Each says what is wrong with the rate.
        {"a rate of zero", ecbWith("rate='11.2345'", "rate='0.0000'"), "GBP THB USD",
         "the rate for SEK is zero"},
        {"a rate that is not a decimal", ecbWith("rate='11.2345'", "rate='11,2345'"), "GBP THB USD",
         "the rate for SEK, \"11,2345\", is not a decimal"},
        {"a rate too large to hold", ecbWith("rate='11.2345'", "rate='999999999999'"),
         "GBP THB USD", "the rate for SEK, \"999999999999\", is above 92 billion"},
        {"a rate with too many decimals",
         ecbWith("rate='11.2345'", "rate='1.0000000000000000000000001'"), "GBP THB USD",
         "SEK, \"1.0000000000000000000000001\", has more than 24 decimals"},
        {"a currency without a rate", ecbWith("rate='11.2345'", ""), "GBP THB USD",
         "the rate for SEK is missing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ByCode<Rate> parsed = ticker::parseEcbRates(c.body, kEcbCodes);
        EXPECT_EQ(codesOf(parsed), c.codesLeft);
        ASSERT_FALSE(parsed.errors.empty());
        EXPECT_NE(joined(parsed.errors).find(c.error), std::string::npos) << joined(parsed.errors);
    }
}

namespace {

std::string cbrWith(std::string_view from, std::string_view to) {
    // A copy of the fixture to edit, as in ecbWith.
    std::string body = livefixture::kCbr;
    const size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return body.replace(at, from.size(), to);
}

} // namespace

TEST(CbrReply, ReadsTheDollarRateFromWindows1251) {
    const ByCode<Rate> parsed = ticker::parseCbrRates(livefixture::kCbr);
    EXPECT_TRUE(parsed.errors.empty()) << joined(parsed.errors);
    ASSERT_EQ(codesOf(parsed), "USD");
    EXPECT_EQ(parsed.figures.at("USD").value.text(4), "91.2345");
    EXPECT_EQ(parsed.figures.at("USD").per, 1);

    // Nominal counts: roubles for 100 dollars.
    const ByCode<Rate> per100 = ticker::parseCbrRates(
        cbrWith("<Nominal>1</Nominal><Name>\xC4", "<Nominal>100</Nominal><Name>\xC4"));
    ASSERT_EQ(codesOf(per100), "USD");
    EXPECT_EQ(per100.figures.at("USD").per, 100);

    // A reply in UTF-8, or with no declaration at all, needs no conversion.
    for (const char* declaration : {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", ""}) {
        const ByCode<Rate> utf8 = ticker::parseCbrRates(
            std::string(declaration) +
            "<ValCurs><Valute ID=\"R01235\"><CharCode>USD</CharCode><Nominal>1</Nominal>"
            "<Name>Доллар США</Name><Value>90,5</Value></Valute></ValCurs>");
        ASSERT_EQ(codesOf(utf8), "USD") << declaration << joined(utf8.errors);
        // The decimal comma in "90,5" is read as 90.5.
        EXPECT_EQ(utf8.figures.at("USD").value.text(1), "90.5");
    }
}

TEST(CbrReply, BrokenRepliesGiveNoRate) {
    const struct {
        const char* what;
        std::string body;
        std::string_view error;
    } cases[] = {
        {"an HTML page", std::string(kHtml), "not XML"},
        {"a cut-short body", cutShort(livefixture::kCbr), "not XML"},
        {"no dollar", cbrWith("<CharCode>USD</CharCode>", "<CharCode>XDR</CharCode>"),
         "no rate for USD"},
        {"two dollars", cbrWith("<CharCode>AUD</CharCode>", "<CharCode>USD</CharCode>"),
         "more than one rate for USD"},
        {"a point for a comma", cbrWith("<Value>91,2345</Value>", "<Value>91.2345</Value>"),
         "the Value of USD, \"91.2345\", is not a decimal (with a decimal comma)"},
        {"a rate of zero", cbrWith("<Value>91,2345</Value>", "<Value>0,0000</Value>"),
         "the Value of USD is zero"},
        {"a nominal of zero",
         cbrWith("<Nominal>1</Nominal><Name>\xC4", "<Nominal>0</Nominal><Name>\xC4"),
         "the Nominal of USD, \"0\", is zero"},
        {"a nominal that is not a number",
         cbrWith("<Nominal>1</Nominal><Name>\xC4", "<Nominal>one</Nominal><Name>\xC4"),
         "the Nominal of USD, \"one\", is not a whole number"},
        // No price divided by so many units makes a figure: the source is at fault, not RUB.
        {"a nominal above 10^12",
         cbrWith("<Nominal>1</Nominal><Name>\xC4", "<Nominal>1000000000001</Nominal><Name>\xC4"),
         "the Nominal of USD, \"1000000000001\", is above 10^12"},
        {"a nominal past 64 bits",
         cbrWith("<Nominal>1</Nominal><Name>\xC4",
                 "<Nominal>99999999999999999999999</Nominal><Name>\xC4"),
         "is above 10^12"},
        {"an encoding we do not read", cbrWith("windows-1251", "koi8-r"), "unknown encoding"},
        // 0x98 is the one byte windows-1251 leaves undefined.
        {"a byte outside the code page", cbrWith("\xC4\xEE\xEB", "\x98"), "not valid"},
    };
    // Every broken reply must leave no code and exactly one error.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ByCode<Rate> parsed = ticker::parseCbrRates(c.body);
        EXPECT_EQ(codesOf(parsed), "");
        ASSERT_EQ(parsed.errors.size(), 1u);
        EXPECT_NE(parsed.errors[0].find(c.error), std::string::npos) << parsed.errors[0];
    }
}

namespace {

// A JSON value nested `depth` arrays deep: [[[...1...]]].
std::string nestedArrays(size_t depth) {
    // For example, depth 3 gives "[[[1]]]", that is depth * 2 + 1 bytes.
    return std::string(depth, '[') + "1" + std::string(depth, ']');
}

// An XML element nested `depth` deep.
std::string nestedElements(size_t depth) {
    std::string xml;
    // 7 bytes per level: 3 for "<a>" and 4 for "</a>". Half a million levels make 3,500,000 bytes.
    xml.reserve(depth * 7);
    for (size_t i = 0; i < depth; ++i)
        xml += "<a>";
    for (size_t i = 0; i < depth; ++i)
        xml += "</a>";
    return xml;
}

// Kraken's fixture with one more member, `extra`, beside "error" and "result".
std::string krakenWith(std::string_view extra) {
    std::string body(livefixture::kKraken);
    // Inserted just after the opening brace at index 1, so the new member comes first and the rest
    // of the fixture stays untouched.
    return body.insert(1, "\"extra\":" + std::string(extra) + ",");
}

// The same insertion into Bitstamp's USD fixture.
std::string bitstampWith(std::string_view extra) {
    std::string body(livefixture::kBitstampUsd);
    return body.insert(1, "\"extra\":" + std::string(extra) + ",");
}

// Replaces the first occurrence of from in a copy, flagging a fixture that lacks it.
std::string replaced(std::string_view fixture, std::string_view from, std::string_view to) {
    std::string body(fixture);
    const size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return body.replace(at, from.size(), to);
}

// A control byte below 0x20, such as a newline or escape, or DEL (0x7f) makes the text more than
// one line; bytes of 0x80 and up pass.
bool isOneLine(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

} // namespace

// Replies under the 4 MiB cap built to break a reader: nested a million deep (a reader or
// a writer that recurses runs out of stack), or carrying text made to forge a log line.
// Each source survives them, takes what figures they hold, and says in one short line what
// was wrong.
TEST(SourceReplies, HostileRepliesUnderTheCap) {
    // A million nested arrays make a body of 2,000,001 bytes, under the cap.
    constexpr size_t kDeep = 1'000'000;
    const std::string deep = nestedArrays(kDeep);
    // A newline, text shaped like a log line and a terminal escape. The errors must show the
    // newline as \x0a and stay on one line.
    const std::string forged = "\n2099-01-01 00:00:00.000 marrowfin[1:1] FORGED LINE\x1b[31m";
    // Each of the four lambdas returns the codes and the errors, so a single table can drive every
    // source.
    const std::function<std::pair<std::string, std::vector<std::string>>(std::string_view)> kraken =
        [](std::string_view body) {
            const auto parsed = ticker::parseKrakenTicker(body);
            return std::pair{codesOf(parsed), parsed.errors};
        };
    const auto bitstamp = [](std::string_view body) {
        const auto parsed = ticker::parseBitstampTicker("USD", body);
        return std::pair{codesOf(parsed), parsed.errors};
    };
    const auto ecb = [](std::string_view body) {
        const auto parsed = ticker::parseEcbRates(body, kEcbCodes);
        return std::pair{codesOf(parsed), parsed.errors};
    };
    const auto cbr = [](std::string_view body) {
        const auto parsed = ticker::parseCbrRates(body);
        return std::pair{codesOf(parsed), parsed.errors};
    };
    const struct {
        const char* what;
        std::function<std::pair<std::string, std::vector<std::string>>(std::string_view)> parse;
        std::string body;
        std::string_view codes;
        std::string_view error; // part of the reason; empty when there is none
    } cases[] = {
        {"Kraken: a nested error entry", kraken, R"({"error":[)" + deep + "]}", "",
         "error: (an array)"},
        {"Kraken: a nested error array beside a string", kraken,
         R"({"error":["EGeneral:Bad", )" + deep + "]}", "", "error: EGeneral:Bad; (an array)"},
        {"Kraken: a nested result", kraken, R"({"error":[],"result":)" + deep + "}", "",
         "no \"result\" object"},
        {"Kraken: a nested figure", kraken,
         replaced(livefixture::kKraken, R"("60000.10000","0.01")", deep), "AUD CAD CHF EUR GBP JPY",
         "XXBTZUSD c[0] is not a string"},
        {"Kraken: a good ticker and a nested extra member", kraken, krakenWith(deep), kSevenCodes,
         ""},
        {"Kraken: a nested object never closed", kraken, std::string(kDeep, '{'), "",
         "not a JSON object"},
        {"Kraken: an error forging a log line", kraken,
         json({{"error", {"EService:Unavailable" + forged}}}).dump(), "",
         "EService:Unavailable\\x0a2099-01-01"},
        {"Kraken: a hundred thousand errors", kraken,
         R"({"error":[)" +
             [] {
                 // 100,000 copies of one error string, separated by commas, make a body of about
                 // 2.1 MB. The reason must still be one line of under 400 characters, with its
                 // first entries joined by "; ".
                 std::string many;
                 for (int i = 0; i < 100'000; ++i)
                     many += std::string(i ? "," : "") + "\"EAPI:Invalid nonce\"";
                 return many;
             }() +
             "]}",
         "", "EAPI:Invalid nonce; EAPI:Invalid nonce"},
        {"Bitstamp: a nested figure", bitstamp,
         replaced(livefixture::kBitstampUsd, R"("60010.00")", deep), "",
         "\"last\" is not a string"},
        {"Bitstamp: a good ticker and a nested extra member", bitstamp, bitstampWith(deep), "USD",
         ""},
        {"Bitstamp: a nested reply", bitstamp, deep, "", "not a JSON object"},
        {"ECB: nested elements", ecb, nestedElements(kDeep / 2), "", "no rates"},
        {"Bank of Russia: nested elements", cbr, nestedElements(kDeep / 2), "", "no rate for USD"},
        {"Bank of Russia: an encoding name forging a log line", cbr,
         "<?xml version=\"1.0\" encoding=\"\xff\xfe\nFORGED\x7f\"?><ValCurs/>", "",
         "unknown encoding, \"\xEF\xBF\xBD\xEF\xBF\xBD\\x0aforged\\x7f\""},
        {"Bank of Russia: an encoding name of 3 MiB", cbr,
         "<?xml version=\"1.0\" encoding=\"" + std::string(3 << 20, 'x') + "\"?><ValCurs/>", "",
         "unknown encoding, \"xxx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 4 << 20 is 4,194,304 bytes. The 3 << 20 encoding name and the deepest nests stay under
        // it.
        ASSERT_LT(c.body.size(), size_t{4} << 20) << "over the fetcher's cap";
        const auto [codes, errors] = c.parse(c.body);
        EXPECT_EQ(codes, c.codes);
        // An empty expected reason means the good figures must parse with no error at all, so the
        // deep extra member is skipped without complaint.
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty()) << joined(errors);
            continue;
        }
        EXPECT_NE(joined(errors).find(c.error), std::string::npos) << joined(errors);
        // Every error, not only the one that matched, must be a single line under 400 characters.
        for (const std::string& error : errors) {
            EXPECT_TRUE(isOneLine(error)) << error;
            EXPECT_LT(error.size(), 400u);
        }
    }
}
