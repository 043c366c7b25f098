/*
 * A scripted HTTP market for tests. The constructor gives the loopback peer one ticker handler and
 * one history handler for each of the sixteen codes. The handlers read the failure, change and
 * history state under m_mutex, copy it out, and reply after the lock is released; `price` is
 * atomic and is read without the lock. A test can change the replies at any time through
 * answer/refuse/recover, setChange and setHistory/serveHistory. Request counts come from filtering
 * peer.requests() by path.
 */
#include "Market.h"

#include <algorithm>

namespace desktoptest {

namespace {

// Each code gets its own ticker and history path, e.g. "USD" gives /api/2/BTCUSD/money/ticker.
const char* const kCodes[] = {"USD", "GBP", "AUD", "CAD", "DKK", "CHF", "CNY", "EUR",
                              "HKD", "JPY", "NZD", "PLN", "RUB", "SEK", "SGD", "THB"};

// money(13) gives "$13.00".
std::string money(int amount) {
    return "$" + std::to_string(amount) + ".00";
}

} // namespace

Market::Market() {
    for (const char* code : kCodes) {
        // The failure is copied under the lock and acted on afterwards, so a concurrent answer()
        // or recover() is not held up by the send.
        peer.on(tickerPath(code), [this](const test::HttpRequest&, test::HttpConn& conn) {
            std::optional<Failure> failure;
            {
                std::lock_guard lock(m_mutex);
                failure = m_failure;
            }
            // A refusal takes precedence over a status: the connection is closed with no reply at
            // all.
            if (failure && failure->refuse) {
                conn.close();
                return;
            }
            if (failure) {
                conn.send(test::HttpPeer::response(failure->status, failure->body));
                return;
            }
            // Read once so every figure agrees. With price 13: last "13.00000" shown as "$13.00",
            // high "$14.00", low "$12.00", avg "$13.00".
            const int now = price.load();
            std::string change;
            {
                std::lock_guard lock(m_mutex);
                // Expects value, percent and display at indices 0, 1 and 2. The block is added
                // next to "avg" inside "data".
                if (m_change)
                    change = R"(,"change_24h":{"value":")" + (*m_change)[0] + R"(","percent":")" +
                             (*m_change)[1] + R"(","display":")" + (*m_change)[2] + R"("})";
            }
            const std::string body = R"({"result":"success","data":{"last":{"value":")" +
                                     std::to_string(now) + R"(.00000","display":")" + money(now) +
                                     R"("},"high":{"display":")" + money(now + 1) +
                                     R"("},"low":{"display":")" + money(now - 1) +
                                     R"("},"vol":{"value":"742.6"},"avg":{"display":")" +
                                     money(now) + R"("})" + change + "}}";
            conn.send(test::HttpPeer::response(200, body));
        });
        // Every code shares one history body; until a body is set, the reply is 404.
        peer.on(historyPath(code), [this](const test::HttpRequest&, test::HttpConn& conn) {
            std::optional<std::string> history;
            {
                std::lock_guard lock(m_mutex);
                history = m_history;
            }
            if (history)
                conn.send(test::HttpPeer::response(200, *history));
            else
                conn.send(test::HttpPeer::response(
                    404, R"({"result":"error","error":"no history here"})"));
        });
    }
}

// nullopt drops change_24h from every later ticker reply.
void Market::setChange(std::optional<std::vector<std::string>> valuePercentDisplay) {
    std::lock_guard lock(m_mutex);
    m_change = std::move(valuePercentDisplay);
}

void Market::setHistory(std::vector<std::pair<int64_t, std::string>> points) {
    // Points {{100,"1.5"},{200,"2"}} give ..."points":[[100,"1.5"],[200,"2"]]}}. The price strings
    // are inserted as they are, with no escaping.
    std::string body = R"({"result":"success","data":{"currency":"USD","points":[)";
    for (std::size_t i = 0; i < points.size(); ++i)
        body +=
            (i ? ",[" : "[") + std::to_string(points[i].first) + ",\"" + points[i].second + "\"]";
    // An empty vector still yields a 200 reply with "points":[].
    serveHistory(body + "]}}");
}

void Market::serveHistory(std::string body) {
    std::lock_guard lock(m_mutex);
    m_history = std::move(body);
}

std::string Market::historyPath(const std::string& code) {
    return "/api/2/BTC" + code + "/money/history";
}

namespace {

// Matched as a substring, so a path with a query such as ?hours=24 still counts, for any code.
bool isTicker(const test::HttpRequest& request) {
    return request.path.find("/money/ticker") != std::string::npos;
}

bool isHistory(const test::HttpRequest& request) {
    return request.path.find("/money/history") != std::string::npos;
}

} // namespace

std::vector<test::HttpRequest> Market::tickerRequests() const {
    std::vector<test::HttpRequest> tickers = peer.requests();
    // Keeps the peer's order, dropping only the non-ticker requests.
    std::erase_if(tickers, [](const auto& r) { return !isTicker(r); });
    return tickers;
}

bool Market::waitForTickerRequests(std::size_t count, double timeoutSeconds) const {
    return peer.waitForRequests(count, isTicker, timeoutSeconds);
}

bool Market::waitForHistoryRequests(std::size_t count, double timeoutSeconds) const {
    return peer.waitForRequests(count, isHistory, timeoutSeconds);
}

std::size_t Market::historyRequests() const {
    const std::vector<test::HttpRequest> seen = peer.requests();
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), isHistory));
}

void Market::answer(int status, std::string body) {
    std::lock_guard lock(m_mutex);
    // Affects only ticker replies; history replies keep following m_history.
    m_failure = Failure{false, status, std::move(body)};
}

void Market::refuse() {
    {
        std::lock_guard lock(m_mutex);
        // The failure is set before the peer starts refusing, so a request that still reaches the
        // handler is also closed.
        m_failure = Failure{true, 0, {}};
    }
    peer.setRefusing(true);
}

void Market::recover() {
    // The peer accepts again before the failure is cleared. A request arriving in between is
    // closed by the handler.
    peer.setRefusing(false);
    std::lock_guard lock(m_mutex);
    m_failure.reset();
}

const std::string& Market::noFreshDataReply() {
    // Built once on first use; the returned reference stays valid for the life of the program.
    static const std::string reply =
        R"({"result":"error","error":"no market data for USD younger than 600 s"})";
    return reply;
}

std::string Market::lastPriceLine() const {
    // Price 13 gives "Last price: $13.00 / BTC".
    return "Last price: " + money(price.load()) + " / BTC";
}

std::string Market::tickerPath(const std::string& code) {
    return "/api/2/BTC" + code + "/money/ticker";
}

std::size_t Market::requestsFor(const std::string& code) const {
    const std::vector<test::HttpRequest> seen = peer.requests();
    return static_cast<std::size_t>(std::count_if(seen.begin(), seen.end(), [&](const auto& r) {
        // rfind at 0 is a starts-with test, so ticker requests with a query string still count for
        // their code.
        return r.path.rfind(tickerPath(code), 0) == 0;
    }));
}

} // namespace desktoptest
