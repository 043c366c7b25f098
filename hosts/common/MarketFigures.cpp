/*
 * Turns the market's ticker replies and price history into the figures a host shows. readTicker
 * takes the currency from the reply's address through pathOf and codeFromURL, then reads data.last
 * and data.change_24h with decimal and text. sparkLine resamples history points into hourly block
 * characters. Feed ties these together: its URLOutcomes listener hands each ended request to
 * heard, which keeps the newest ticker and passes the outcome on to the optional history fetcher,
 * whose results come back through historyArrived. Both paths call `changed` only when what they
 * keep actually differs, and a ticker of another currency clears the kept history first.
 */
#include "MarketFigures.h"

#include <Foundation/NSArray.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSJSONSerialization.h>
#include <Foundation/NSNumber.h>
#include <Foundation/NSString.h>
#include <Foundation/NSURL.h>
#include <Foundation/NSURLConnection.h>
#include <Foundation/NSURLRequest.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace MarketFigures {

namespace {

constexpr std::string_view kApiPrefix = "/api/2/BTC";
constexpr std::string_view kTickerTail = "/money/ticker";
constexpr std::string_view kHistoryTail = "/money/history";
// The width of sparkLine's window in the units of Point::time: 24 * 3600 = 86400, so each of the
// 24 buckets spans 3600.
constexpr int64_t kDay = 24 * 3600;
constexpr int kBuckets = 24;
// "▁▂▃▄▅▆▇█"
constexpr const char* kBlocks[] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                   "\u2585", "\u2586", "\u2587", "\u2588"};
// The block used for every bucket when all prices in the window are equal, so there is no range to
// scale by.
constexpr int kFlatBlock = 3;

// A decimal as the market writes it ("61003.70000", "-2.07"), whole, or a JSON number.
std::optional<double> decimal(const NSObject* value) {
    // A JSON number is taken as is, but NaN or an infinity gives none, like an unreadable string.
    if (const auto* number = NSCast<NSNumber>(value)) {
        const double d = number->doubleValue();
        return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
    }
    const auto* string = NSCast<NSString>(value);
    if (!string)
        return std::nullopt;
    const std::string_view text = string->UTF8String();
    double d = 0;
    // The fixed format rejects exponent forms such as "1e3", and from_chars takes no leading "+"
    // or blank; the check below also demands the whole text be consumed, so "61003.7 " fails.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(d))
        return std::nullopt;
    return d;
}

// Null when the object is null, the key is missing or its value is not a string, so callers can
// pass a dictionary they have not checked.
std::optional<std::string> text(const NSDictionary* object, const char* key) {
    const auto* string = object ? NSCast<NSString>(object->objectForKey(key)) : nullptr;
    if (!string)
        return std::nullopt;
    return std::string(string->UTF8String());
}

Ref<NSObject> readJSON(std::string_view body) {
    return NSJSONSerialization::JSONObjectWithBytes(body, NSJSONReadingStopAfterFirstValue);
}

// The path of an address: after "scheme://host", before any query.
std::string_view pathOf(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    const std::size_t slash = url.find('/', scheme + 3);
    if (slash == std::string_view::npos)
        return {};
    std::string_view path = url.substr(slash);
    return path.substr(0, path.find_first_of("?#"));
}

} // namespace

std::string codeFromURL(std::string_view url) {
    const std::string_view path = pathOf(url);
    // The last occurrence is used, so the text between it and the tail is what must be the code.
    const std::size_t api = path.rfind(kApiPrefix);
    if (api == std::string_view::npos)
        return {};
    std::string_view rest = path.substr(api + kApiPrefix.size());
    if (!rest.ends_with(kTickerTail) && !rest.ends_with(kHistoryTail))
        return {};
    // The tail check above guarantees "/money/" is found; from rest "EUR/money/ticker" this leaves
    // "EUR". Anything but exactly three ASCII capitals ("eur", "EURO") is refused.
    std::string_view code = rest.substr(0, rest.rfind("/money/"));
    if (code.size() != 3 ||
        !std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
        return {};
    return std::string(code);
}

std::optional<Ticker> readTicker(std::string_view url, long status, std::string_view body) {
    // The status and the address are checked before the body is parsed, so a non-2xx reply or a
    // foreign address costs no JSON reading.
    if (status < 200 || status >= 300)
        return std::nullopt;
    Ticker ticker;
    ticker.code = codeFromURL(url);
    if (ticker.code.empty())
        return std::nullopt;
    Ref<NSObject> value = readJSON(body);
    const auto* reply = NSCast<NSDictionary>(value.get());
    const auto* data = reply ? NSCast<NSDictionary>(reply->objectForKey("data")) : nullptr;
    const auto* last = data ? NSCast<NSDictionary>(data->objectForKey("last")) : nullptr;
    const std::optional<double> price = last ? decimal(last->objectForKey("value")) : std::nullopt;
    std::optional<std::string> display = text(last, "display");
    if (!price || !display)
        return std::nullopt;
    ticker.last = *price;
    ticker.lastDisplay = std::move(*display);

    // Beside the figures, as the market's other members about them (dataUpdateTime, source).
    const auto* change = NSCast<NSDictionary>(data->objectForKey("change_24h"));
    const std::optional<double> changeValue =
        change ? decimal(change->objectForKey("value")) : std::nullopt;
    std::optional<std::string> percent = text(change, "percent");
    std::optional<std::string> changeDisplay = text(change, "display");
    // The percent must be a string that also reads as a decimal; when any part fails, change24h
    // stays none but the ticker is still returned.
    if (changeValue && percent && changeDisplay && decimal(change->objectForKey("percent")))
        ticker.change24h = Change{*changeValue, std::move(*percent), std::move(*changeDisplay)};
    return ticker;
}

std::string sparkLine(const std::vector<Point>& points) {
    if (points.empty())
        return {};
    // The latest time by value, whatever order the points come in; the window is (end - kDay,
    // end].
    const int64_t end = std::max_element(points.begin(), points.end(), [](auto& a, auto& b) {
                            return a.time < b.time;
                        })->time;
    const int64_t start = end - kDay;
    // Each hour's last price, by time (the order given is trusted only where times tie).
    std::vector<std::optional<Point>> buckets(kBuckets);
    double low = INFINITY;
    double high = -INFINITY;
    for (const Point& point : points) {
        if (point.time <= start)
            continue;
        // Bucket h holds times in (start + h*3600, start + (h+1)*3600]: start+3600 gives
        // 3599*24/86400 = 0, start+3601 gives 1, end gives 86399*24/86400 = 23; the min only
        // guards the top.
        const auto index =
            std::min<int64_t>((point.time - start - 1) * kBuckets / kDay, kBuckets - 1);
        auto& bucket = buckets[static_cast<std::size_t>(index)];
        // With "<=" a later point in the input replaces one of the same time.
        if (!bucket || bucket->time <= point.time)
            bucket = point;
        // The scale spans every point in the window, not only the last price of each hour.
        low = std::min(low, point.price);
        high = std::max(high, point.price);
    }
    // Hours before the first point take its price; an empty hour later carries the last.
    std::optional<double> carried;
    // A bucket is always filled, since the point at `end` lies inside the window, so `carried` is
    // set before it is dereferenced below.
    for (const auto& bucket : buckets) {
        if (bucket) {
            carried = bucket->price;
            break;
        }
    }
    std::string line;
    for (const auto& bucket : buckets) {
        if (bucket)
            carried = bucket->price;
        int level = kFlatBlock;
        if (high > low)
            level = static_cast<int>(std::lround((*carried - low) / (high - low) * 7));
        line += kBlocks[std::clamp(level, 0, 7)];
    }
    return line;
}

std::string signedPercent(const Change& change) {
    std::string percent = change.percent;
    // A "+" is added only for a positive value whose percent carries no sign: value 1234.5 with
    // "2.07" gives "+2.07%", while a zero value keeps "0.00%".
    if (!percent.starts_with('-') && !percent.starts_with('+') && change.value > 0)
        percent.insert(0, "+");
    return percent + "%";
}

// Both callbacks capture `this`, which is why a Feed cannot be copied; without fetchHistory no
// fetcher exists and the history stays empty.
Feed::Feed(std::function<void()> changed, bool fetchHistory)
    : m_changed(std::move(changed)),
      m_listening([this](const URLLoading::URLOutcome& outcome) { heard(outcome); }) {
    if (fetchHistory)
        m_fetcher.emplace(
            [this](const HistoryFetch::History& history) { historyArrived(history); });
}

void Feed::heard(const URLLoading::URLOutcome& outcome) {
    // Failed requests and any address without the ticker tail, the host's own history fetches
    // included, are ignored.
    if (outcome.failed || outcome.url.find(kTickerTail) == std::string::npos)
        return;
    std::optional<Ticker> ticker = readTicker(outcome.url, outcome.status, outcome.body);
    if (!ticker)
        return;
    // The history is cleared before the new ticker is stored, so historyArrived compares later
    // fetches against the new currency.
    if (m_ticker && m_ticker->code != ticker->code) {
        // Another currency: the day shown was the other one's.
        m_history.clear();
        m_historyCode.clear();
    }
    // Equal tickers do not call `changed`, yet `tickerRead` below still runs for every readable
    // reply.
    if (ticker != m_ticker) {
        m_ticker = std::move(ticker);
        if (m_changed)
            m_changed();
    }
    if (m_tickerRead)
        m_tickerRead(*m_ticker);
    // A ticker read: the fetcher asks for its day when that is due.
    if (m_fetcher)
        m_fetcher->requestEnded(outcome);
}

void Feed::historyArrived(const HistoryFetch::History& history) {
    // A failed fetch keeps the day already shown (the fetcher says nothing then), unless
    // that day is another currency's, which was cleared already.
    if (m_ticker && m_ticker->code != history.currency)
        return;
    // A fetch returning the same points for the same currency calls nothing.
    if (history.points == m_history && history.currency == m_historyCode)
        return;
    m_history = history.points;
    m_historyCode = history.currency;
    if (m_changed)
        m_changed();
}

} // namespace MarketFigures
