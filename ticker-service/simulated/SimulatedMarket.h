#pragma once

#include "Market.h"
#include "MoneyFormat.h"
#include "PriceHistory.h"
#include "ReplySource.h"

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ticker {

// The seeded market as a ReplySource: answers every ticker request at once. The market
// moves once a second, so each currency's reply is kept as ready bytes and made again only
// when a request comes in a later second; between two moves every request for a currency
// gets the same bytes.
class SimulatedMarket final : public ReplySource {
public:
    using Clock = std::function<Micros()>;

    // `clock` gives the moment of a request; the system clock when empty. The clock never
    // has to move forward: a moment earlier than the last one is simply another moment.
    // With a `history` (which outlives the market), the market fills what the history lacks
    // of the last day and a bit from its own path, then records every currency's price once
    // a minute as requests come in, and its replies carry "change_24h".
    SimulatedMarket(uint64_t seed, std::unique_ptr<MoneyFormat> format, Clock clock = {},
                    PriceHistory* history = nullptr);

    void ticker(const Currency& currency, Answer answer) override;
    std::optional<Reply> history(const Currency& currency, int hours) override;
    // {"history":{...}} with a history (see PriceHistory::statusJson); none without.
    std::optional<Reply> status() override;

    // The reply for `currency` at the clock's moment.
    Reply replyNow(const Currency& currency);

private:
    struct Ready {
        int64_t second = 0;
        Reply reply; // no body until first made
    };

    Reply make(const Currency& currency, Micros now);
    void recordMinute(Micros now);
    void fillLastDay(Micros now);

    std::unique_ptr<MoneyFormat> m_format;
    Clock m_clock;
    PriceHistory* const m_history;
    int64_t m_recordedMinute = INT64_MIN; // guarded by m_lock
    std::mutex m_lock;
    Market m_market;            // guarded by m_lock
    std::vector<Ready> m_ready; // one for each of currencies(), in its order; guarded by m_lock
};

} // namespace ticker
