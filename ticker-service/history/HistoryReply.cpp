/*
 * Builds the history and 24-hour-change parts of replies from PriceHistory's memory copy.
 * chartPoints asks history->points for the window of the last kHistoryMaxPoints buckets and keeps
 * the last point of each. historyReply writes those points as the JSON body and takes an ETag over
 * the same texts. change24hMember compares a reply's last price with the history's point nearest
 * to a day before. Prices stay in hundred-thousandths throughout, so the differences are exact.
 */
#include "HistoryReply.h"

#include "JsonText.h"
#include "TickerReply.h"

#include <cstdlib>
#include <memory>
#include <utility>

namespace ticker {

namespace {

// This is division rounded toward minus infinity, so buckets before the epoch line up too:
// floorDiv(-7, 2) is -4, where -7 / 2 is -3.
int64_t floorDiv(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// `numerator` / `denominator` * 100, to two decimals rounded half away from zero.
std::string percentText(int64_t numerator, int64_t denominator) {
    const bool negative = numerator < 0;
    // Hundredths of a percent: |n| * 10000 / d, rounded. Prices stay below 2^46, so the
    // product fits.
    const __int128 scaled = static_cast<__int128>(negative ? -numerator : numerator) * 10000;
    // Adding the denominator to twice the product rounds the magnitude half up. A change of 150000
    // against 7000000 gives (3,000,000,000 + 7,000,000) / 14,000,000 = 214, written "2.14".
    const auto hundredths = static_cast<int64_t>((scaled * 2 + denominator) / (2 * denominator));
    std::string fraction = std::to_string(hundredths % 100);
    fraction.insert(0, 2 - fraction.size(), '0');
    // There is no minus when the rounded magnitude is zero, so a tiny fall reads "0.00".
    return (negative && hundredths != 0 ? "-" : "") + std::to_string(hundredths / 100) + "." +
           fraction;
}

} // namespace

std::vector<PricePoint> chartPoints(const PriceHistory& history, std::string_view code, int hours,
                                    int64_t now) {
    // With hours at 24 the width is 288 s. At now = 1,000,000 the last bucket is 3472 (starting at
    // 999,936), and from is 3173 * 288 = 913,824, so exactly 300 buckets are asked for.
    const int64_t width = int64_t{hours} * 3600 / kHistoryMaxPoints;
    const int64_t lastBucket = floorDiv(now, width);
    const int64_t from = (lastBucket - (kHistoryMaxPoints - 1)) * width;
    std::vector<PricePoint> chart;
    for (const PricePoint& point : history.points(code, from, now)) {
        // Points come oldest first, so a later point of the same bucket replaces the one kept.
        if (!chart.empty() && floorDiv(chart.back().at, width) == floorDiv(point.at, width))
            chart.back() = point;
        else
            chart.push_back(point);
    }
    return chart;
}

Reply historyReply(const PriceHistory* history, const Currency& currency, int hours, int64_t now,
                   int maxAge) {
    if (!history || !history->available())
        return {
            503, std::make_shared<const std::string>(errorReply("no price history is kept")), {}};
    const std::vector<PricePoint> chart = chartPoints(*history, currency.code, hours, now);
    std::string points;
    for (const PricePoint& point : chart) {
        points += points.empty() ? "[" : ",[";
        points += std::to_string(point.at);
        points += ",\"" + priceText(point.price) + "\"]";
    }
    std::string body = "{\"result\":\"success\",\"data\":{\"currency\":";
    appendJsonString(body, currency.code);
    body += ",\"points\":[" + points + "]}}";
    // points is moved here only after the body has copied it. The tag covers the currency and the
    // points but not now, so an unchanged chart keeps its tag as time passes.
    const std::pair<std::string_view, std::string> texts[] = {
        {"currency", std::string(currency.code)}, {"points", std::move(points)}};
    Reply reply{200, std::make_shared<const std::string>(std::move(body)), {}};
    reply.maxAge = maxAge;
    reply.etag = figuresTag({}, texts);
    // An empty chart leaves lastModified unset.
    if (!chart.empty())
        reply.lastModified = chart.back().at * kMicrosPerSecond;
    return reply;
}

std::string change24hMember(const PriceHistory* history, const Currency& currency,
                            std::string_view last, int64_t now, const MoneyFormat& format) {
    if (!history)
        return {};
    const auto lastPrice = parsePrice(last);
    const auto before = history->nearest(currency.code, now - 24 * 3600, kChangeTolerance);
    // An earlier price of zero or below would divide by zero or flip the sign in percentText, so
    // no member is made then.
    if (!lastPrice || !before || before->price <= 0)
        return {};
    const int64_t change = *lastPrice - before->price;
    const std::string value = priceText(change);
    // The display is made from the magnitude, and the sign is put in front by hand, "+" when
    // nothing changed.
    const std::string magnitude = priceText(std::llabs(change));
    const std::string display = format.priceOfDecimal(currency, magnitude);
    if (display.empty())
        return {};
    std::string out = "\"change_24h\":{\"value\":";
    appendJsonString(out, value);
    out += ",\"percent\":";
    appendJsonString(out, percentText(change, before->price));
    out += ",\"display\":";
    appendJsonString(out, (change < 0 ? "-" : "+") + display);
    out += '}';
    return out;
}

} // namespace ticker
