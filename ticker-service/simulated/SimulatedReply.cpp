/*
 * Turns a market snapshot into a ticker reply's JSON body. Each dollar figure is converted at the
 * currency's rate and rounded to five decimals, and both the "value" text and the locale display
 * come from that one rounded number; volume stays in bitcoins at eight decimals. The same amounts,
 * times and change text feed both the body and the etag, so equal figures give equal tags.
 */
#include "SimulatedReply.h"

#include "HistoryReply.h"
#include "TickerReply.h"

#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace ticker {

namespace {

// Fixed notation with exactly `decimals` digits after the point and no locale: 1.5 at 5 decimals
// gives "1.50000".
std::string fixed(double value, int decimals) {
    char text[64];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

// Rounds half away from zero at that decimal: 2.123456 to 5 decimals is 212345.6, rounded to
// 212346, then 2.12346.
double roundTo(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

constexpr int kReplyPriceDecimals = 5;

} // namespace

// Rounds just as tickerReply does, so a price recorded into the history matches the "last" value
// of a reply.
std::string simulatedPrice(const Currency& currency, double dollars) {
    return fixed(roundTo(dollars * currency.perUsd, kReplyPriceDecimals), kReplyPriceDecimals);
}

std::string tickerReply(const Currency& currency, const MarketSnapshot& snapshot,
                        const MoneyFormat& format, std::string* etag, const PriceHistory* history) {
    constexpr int kPriceDecimals = kReplyPriceDecimals;
    constexpr int kVolumeDecimals = 8;
    const std::pair<std::string_view, double> prices[] = {
        {"last", snapshot.last}, {"high", snapshot.high}, {"low", snapshot.low},
        {"avg", snapshot.avg},   {"vwap", snapshot.vwap}, {"buy", snapshot.buy},
        {"sell", snapshot.sell},
    };

    std::vector<ReplyAmount> amounts;
    for (const auto& [name, dollars] : prices) {
        // The display is made from the rounded amount, so it never disagrees with "value".
        const double amount = roundTo(dollars * currency.perUsd, kPriceDecimals);
        amounts.push_back(
            {name, fixed(amount, kPriceDecimals), format.price(currency, amount), currency.code});
    }
    const double bitcoins = roundTo(snapshot.volume, kVolumeDecimals);
    amounts.push_back(
        {"vol", fixed(bitcoins, kVolumeDecimals), format.volume(currency, bitcoins), "BTC"});
    const std::pair<std::string_view, std::string> texts[] = {
        {"now", std::to_string(snapshot.now)},
        {"dataUpdateTime", std::to_string(snapshot.updated)},
    };
    // The change is measured against the "last" value text, the first amount, at the snapshot's
    // second, floored as in secondOf.
    const std::string change = change24hMember(
        history, currency, amounts.front().value,
        snapshot.now / kMicrosPerSecond - (snapshot.now % kMicrosPerSecond < 0), format);
    if (etag)
        *etag = figuresTag(amounts, texts, change);
    return successReply(amounts, texts, change);
}

} // namespace ticker
