#pragma once

// The market's price history of the last 24 hours, as the hosts show it beside the widget (the
// panel's chart): fetched by the host itself, through the platform's URL loading, for the
// currency of the widget's last ticker request.
#include <Foundation/NSURLConnection+Host.h>
#include <Foundation/Ref.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace HistoryFetch {

struct Point {
    int64_t time; // Unix seconds
    double price; // in the history's currency, above zero

    bool operator==(const Point&) const = default;
};

struct History {
    std::string currency;      // "EUR": the code the points are priced in
    std::vector<Point> points; // oldest first, strictly increasing in time

    bool operator==(const History&) const = default;
};

// The history's address for the widget's ticker request at `tickerURL`
// ("http://market.marrowfin.invalid/api/2/BTCEUR/money/ticker" gives
// ".../api/2/BTCEUR/money/history?hours=24"): the same market host, the same code. Nothing
// for an address that is no ticker request of the widget's market.
std::optional<std::string> addressFor(std::string_view tickerURL);

// Reads a history reply ({"result":"success","data":{"currency":"EUR","points":[[T,"P"],...]}}).
// Nothing when the text is no history at all. Otherwise the sound points only: a point that is
// not [integer seconds, "decimal price"], whose time is not after the last point kept (out of
// order, or a repeated time), or whose price is zero or below is left out; `refused`, when
// given, receives how many were.
std::optional<History> parse(std::string_view body, std::size_t* refused = nullptr);

// Keeps the history of the widget's currency fresh, one request at a time. The host tells it
// how each of the process's requests ended (from its completion observer) and when the panel
// opens; it fetches when the panel opens, when the widget's currency changes, and when a ticker
// reply arrives and the last fetch began more than five minutes before. `arrived` runs on the
// run loop with each history read whole; a failed fetch keeps what came before, unless it was
// another currency's (then `arrived` gets an empty history of the new code).
class Fetcher {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::minutes kRefreshAfter{5};
    // A history body longer than this is refused (the market sends some ten kilobytes).
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    explicit Fetcher(std::function<void(const History&)> arrived);
    ~Fetcher();
    Fetcher(const Fetcher&) = delete;
    Fetcher& operator=(const Fetcher&) = delete;

    // One request of the process ended. Answers true when it was this fetcher's own (so it is
    // no verdict on the widget); a ticker reply of the widget's may start a fetch.
    bool requestEnded(const URLLoading::URLOutcome& outcome);
    // The panel opened (again): the next ticker reply fetches, whatever the last fetch's age;
    // with a currency already known, the fetch starts now.
    void panelOpened();

    bool inFlight() const { return static_cast<bool>(m_loader); }

private:
    class Loader;
    void fetch();
    void finished(bool ok, std::string_view body);

    std::function<void(const History&)> m_arrived;
    std::string m_wanted;  // the address for the widget's last ticker request
    std::string m_fetched; // the address of the fetch in flight, or of the last one
    std::string m_shown;   // the code of the history `arrived` was last given
    std::optional<Clock::time_point> m_lastStart;
    bool m_due = false; // fetch at the next chance, whatever the age
    // The connection's delegate while a fetch is in flight. The connection holds it too; it
    // points back at us unretained, and we clear that pointer when we go first.
    Ref<Loader> m_loader;
};

} // namespace HistoryFetch
