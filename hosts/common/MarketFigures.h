#pragma once

// The figures a desktop host shows beside the widget, read from the market the widget
// already talks to: the widget's own ticker replies (as the platform tells the host how each
// request ended) and the price history, which the host fetches itself from the same market.
#include "HistoryFetch.h"
#include "URLOutcomes.h"

#include <Foundation/NSObject.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MarketFigures {

// The change over the last 24 hours, as the market writes it: "1234.50000", "2.07",
// "+€1,234.50".
struct Change {
    double value = 0;
    std::string percent;
    std::string display;

    bool operator==(const Change&) const = default;
};

struct Ticker {
    std::string code;        // "EUR": the currency in the reply's address
    double last = 0;         // data.last.value
    std::string lastDisplay; // data.last.display, "€61,003.70"
    std::optional<Change> change24h;

    bool operator==(const Ticker&) const = default;
};

using Point = HistoryFetch::Point;

// The currency code in a ticker or history address ("http://h/api/2/BTCEUR/money/ticker" ->
// "EUR"); empty when the address is not one.
std::string codeFromURL(std::string_view url);

// A 2xx ticker reply's figures: data.last.value (a decimal string or a number) and
// data.last.display must be there; change_24h is kept when whole. None otherwise.
std::optional<Ticker> readTicker(std::string_view url, long status, std::string_view body);

// The day's prices as 24 block characters ("▁".."█"): the points of the 24 hours up to the
// last one, resampled into 24 buckets of an hour, each the last price in it (an hour without
// a point carries the one before; hours before the first point take the first), scaled
// between the lowest and the highest price of those points. A flat day is all "▄". Empty when
// there is no point.
std::string sparkLine(const std::vector<Point>& points);

// "+2.07%", "-0.40%", "0.00%": the market's percent with its sign.
std::string signedPercent(const Change& change);

// The ticker the widget last received and the day's history, kept up to date: each of the
// widget's ticker replies is read as it ends, and the history of its currency is fetched by
// the fetcher the panel's chart uses (on a new currency, and when the last fetch is five
// minutes old; one at a time).
class Feed {
public:
    // `changed` runs on the run loop when the ticker or the history changed. Without
    // `fetchHistory` the feed reads tickers only.
    explicit Feed(std::function<void()> changed, bool fetchHistory = true);
    Feed(const Feed&) = delete;
    Feed& operator=(const Feed&) = delete;

    // The last ticker read (kept through failures: the widget keeps its texts too).
    const std::optional<Ticker>& ticker() const { return m_ticker; }
    // Only the history of the ticker's currency; empty before one arrived.
    const std::vector<Point>& history() const { return m_history; }
    // Also runs `tickerRead` for each ticker reply, after `changed`.
    void onTicker(std::function<void(const Ticker&)> tickerRead) {
        m_tickerRead = std::move(tickerRead);
    }

private:
    void heard(const URLLoading::URLOutcome& outcome);
    void historyArrived(const HistoryFetch::History& history);

    std::function<void()> m_changed;
    std::function<void(const Ticker&)> m_tickerRead;
    std::optional<Ticker> m_ticker;
    std::vector<Point> m_history;
    std::string m_historyCode;
    std::optional<HistoryFetch::Fetcher> m_fetcher;
    URLOutcomes::Listening m_listening;
};

} // namespace MarketFigures
