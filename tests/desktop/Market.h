#pragma once

#include "HttpPeer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace desktoptest {

// A scripted market on a loopback peer: every currency's ticker path answers a reply whose
// prices follow `price`, which a test changes while the host runs.
class Market {
public:
    Market();

    std::atomic<int> price{13};
    test::HttpPeer peer;

    // How the market fails until recover(): it answers every ticker request with this status
    // and body instead...
    void answer(int status, std::string body);
    // ... or nobody listens on its port (connections already open are closed at their next
    // request, as a stopped server's would be).
    void refuse();
    // Every ticker request gets its ticker again.
    void recover();

    // The ticker's change_24h from now on ("1.50000", "2.07", "+$1.50"); none leaves it out,
    // as the market does while its history does not reach back a day.
    void setChange(std::optional<std::vector<std::string>> valuePercentDisplay);
    // What every currency's history path answers: {"result":"success","data":{...,"points":
    // [[T,"P"],...]}}; before any, 404.
    void setHistory(std::vector<std::pair<int64_t, std::string>> points);
    // How many requests asked for a history.
    std::size_t historyRequests() const;

    // "Last price: $13.00 / BTC" for the current price, as the widget shows it in dollars.
    std::string lastPriceLine() const;
    // The path of the currency's ticker ("/api/2/BTCUSD/money/ticker").
    static std::string tickerPath(const std::string& code);
    // What the live market answers (status 503) when it has no fresh figures.
    static const std::string& noFreshDataReply();
    // How many requests asked for the currency's ticker.
    std::size_t requestsFor(const std::string& code) const;
    // The requests for any currency's ticker, in order; waiting until `count` came.
    std::vector<test::HttpRequest> tickerRequests() const;
    bool waitForTickerRequests(std::size_t count, double timeoutSeconds = 30) const;

    // What every currency's history path answers from now on (status 200); before: 404.
    void serveHistory(std::string body);
    // The path of the currency's history ("/api/2/BTCUSD/money/history").
    static std::string historyPath(const std::string& code);
    bool waitForHistoryRequests(std::size_t count, double timeoutSeconds = 30) const;

private:
    struct Failure {
        bool refuse = false;
        int status = 0;
        std::string body;
    };
    mutable std::mutex m_mutex;
    std::optional<Failure> m_failure;
    std::optional<std::vector<std::string>> m_change;
    std::optional<std::string> m_history; // the reply's body
};

} // namespace desktoptest
