/*
 * Serves ticker, history and status replies from the seeded market. Each request takes the lock,
 * reads the clock, records prices into the history at most once per minute, and remakes a
 * currency's kept reply only when the second differs from the one it was made for. When a history
 * is given, the constructor first fills 25 hours of per-minute prices for every currency from the
 * price path, so the 24-hour change has data before any request comes in.
 */
#include "SimulatedMarket.h"

#include "HistoryReply.h"
#include "SimulatedReply.h"
#include "TickerReply.h"

#include <chrono>

namespace ticker {

namespace {

Micros systemNow() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// Floor division by a million: for -1 microsecond, -1 / 1000000 is 0 and the remainder -1 is
// negative, so the result is -1, the second that holds that moment.
int64_t secondOf(Micros moment) {
    return moment / kMicrosPerSecond - (moment % kMicrosPerSecond < 0);
}

// The same floor, now for minutes: second -1 gives 0 - 1 = -1.
int64_t minuteOf(Micros moment) {
    const int64_t second = secondOf(moment);
    return second / 60 - (second % 60 < 0);
}

// How far back a market without a history fills it: a day, and enough to find the price
// of 24 hours ago a while later.
constexpr int64_t kFilledMinutes = 25 * 60;

} // namespace

SimulatedMarket::SimulatedMarket(uint64_t seed, std::unique_ptr<MoneyFormat> format, Clock clock,
                                 PriceHistory* history)
    : m_format(std::move(format)), m_clock(clock ? std::move(clock) : Clock(systemNow)),
      m_history(history), m_market(seed), m_ready(currencies().size()) {
    if (m_history)
        fillLastDay(m_clock());
}

void SimulatedMarket::fillLastDay(Micros now) {
    const int64_t current = minuteOf(now);
    for (const Currency& currency : currencies()) {
        std::vector<PricePoint> points;
        points.reserve(kFilledMinutes);
        // The minutes from current - 1500 up to current - 1, each priced at its first second; the
        // open minute is left for recordMinute.
        for (int64_t minute = current - kFilledMinutes; minute < current; ++minute) {
            const double dollars = m_market.path().priceAt(minute * 60);
            // A price that parsePrice gives nothing for is skipped, so a currency can get fewer
            // than 1500 points.
            if (const auto price = parsePrice(simulatedPrice(currency, dollars)))
                points.push_back({minute * 60, *price});
        }
        m_history->fill(currency.code, std::move(points));
    }
}

void SimulatedMarket::recordMinute(Micros now) {
    // m_recordedMinute starts at INT64_MIN, so the first request always records; the test is
    // equality, so a clock that goes back to another minute records again.
    if (!m_history || minuteOf(now) == m_recordedMinute)
        return;
    m_recordedMinute = minuteOf(now);
    // The price recorded is the one at the request's own second, not at the start of its minute.
    const double dollars = m_market.path().priceAt(secondOf(now));
    for (const Currency& currency : currencies()) {
        if (const auto price = parsePrice(simulatedPrice(currency, dollars)))
            m_history->record(currency.code, secondOf(now), *price);
    }
}

std::optional<Reply> SimulatedMarket::history(const Currency& currency, int hours) {
    const Currency* known = findCurrency(currency.code);
    if (!known)
        return std::nullopt;
    Micros now = 0;
    {
        // The clock read and recordMinute share the lock with replyNow; the reply itself is built
        // after the lock is released.
        std::lock_guard lock(m_lock);
        now = m_clock();
        recordMinute(now);
    }
    // The market moves once a second, as its tickers do.
    return historyReply(m_history, *known, hours, secondOf(now), 1);
}

std::optional<Reply> SimulatedMarket::status() {
    if (!m_history)
        return std::nullopt;
    Reply reply{
        200,
        std::make_shared<const std::string>("{\"history\":" + m_history->statusJson() + "}"),
        {}};
    return reply;
}

void SimulatedMarket::ticker(const Currency& currency, Answer answer) {
    answer(replyNow(currency));
}

Reply SimulatedMarket::replyNow(const Currency& currency) {
    const Currency* known = findCurrency(currency.code);
    if (!known)
        return {404, std::make_shared<const std::string>(errorReply("not found")), {}};
    std::lock_guard lock(m_lock);
    // Read the clock under the lock, so the market only ever sees the moments in order.
    const Micros now = m_clock();
    recordMinute(now);
    // The pointer's distance from the start of currencies() picks the slot, in the order m_ready
    // was sized by.
    Ready& ready = m_ready[static_cast<size_t>(known - currencies().data())];
    // An empty body means never made. Any other second, earlier or later, remakes it: made at
    // second 100, another request at 100 reuses it, one at 99 remakes it.
    if (!ready.reply.body || ready.second != secondOf(now)) {
        ready.second = secondOf(now);
        ready.reply = make(*known, now);
    }
    return ready.reply;
}

Reply SimulatedMarket::make(const Currency& currency, Micros now) {
    const MarketSnapshot snapshot = m_market.snapshotAt(now);
    std::string etag;
    std::string body = tickerReply(currency, snapshot, *m_format, &etag, m_history);
    // tickerReply returns an empty body when a display text cannot be made.
    if (body.empty())
        return {
            500, std::make_shared<const std::string>(errorReply("cannot format the prices")), {}};
    Reply reply{200, std::make_shared<const std::string>(std::move(body)), {}};
    // The market moves once a second: the next second may give other figures.
    reply.maxAge = 1;
    reply.etag = std::move(etag);
    reply.lastModified = snapshot.updated;
    return reply;
}

} // namespace ticker
