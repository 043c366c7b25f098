#pragma once

#include "Fetcher.h"
#include "MoneyFormat.h"
#include "PriceHistory.h"
#include "Quotes.h"
#include "ReplySource.h"
#include "SourceSchedule.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ticker {

struct LiveOptions {
    static constexpr Micros kSecond = 1'000'000;

    // Base URLs by source name ("kraken", "bitstamp", "ecb", "cbr"); a source left out
    // keeps its public host.
    std::map<std::string, std::string> bases;
    Micros fresh = 30 * kSecond;            // an exchange is asked at most this often
    Micros stale = 600 * kSecond;           // a ticker older than this is not served
    Micros rateInterval = 3600 * kSecond;   // an exchange-rate source is asked at most this often
    Micros rateAge = 24 * 3600 * kSecond;   // a rate older than this is not used
    Micros coldWait = 3 * kSecond;          // how long a client without data waits for a fetch
    Micros candleInterval = 3600 * kSecond; // each pair's candles are asked at most this often
};

// The public host of each source.
const std::map<std::string, std::string>& liveDefaultBases();

// The live market as a ReplySource: every reply made from the last good figures of Kraken,
// Bitstamp, the ECB and the Bank of Russia (see Quotes.h for which figure comes from where).
//
// Sources are asked on demand: a ticker request starts a fetch of each source that its
// schedule allows (see SourceSchedule.h), and is answered at once from the figures in hand.
// A request that finds no usable figures waits while a fetch is in flight, up to
// `coldWait`, and then gets 503 with a JSON error body, as it does at once when nothing is
// in flight. While it waits, a fallback's figures answer it only once Kraken is no longer
// in flight (or its time is up), so a cold start shows the primary source's price. However many
// clients ask, each source has at most one request in flight; Bitstamp's three tickers are fetched
// one after another.
//
// Thread-safe: the server's threads and the fetcher's call in at once. Answers, fetches and
// the reading of replies are done outside the lock: under it, only figures already read are
// taken in. The clock is the caller's, so tests drive time; every schedule, age and deadline
// runs on its steady side, and its wall side is only shown (see Moment.h).
class LiveMarket final : public ReplySource {
public:
    using Clock = std::function<Moment()>;
    using Log = std::function<void(const std::string&)>;
    using Jitter = std::function<double()>;

    // With a `history` (which outlives the market), every fetch that brings figures records
    // each currency's price in it (at most once a minute), Kraken's five-minute candles of
    // each of its pairs are asked for at most once per `candleInterval` and fill what the
    // history lacks (converted as the tickers are), and replies carry "change_24h".
    LiveMarket(LiveOptions options, std::unique_ptr<MoneyFormat> format, Fetcher& fetcher,
               Clock clock, Log log, Jitter jitter, PriceHistory* history = nullptr);
    // Clients still waiting get their 503.
    ~LiveMarket() override;

    void ticker(const Currency& currency, Answer answer) override;
    std::optional<Reply> status() override;
    std::optional<Reply> history(const Currency& currency, int hours) override;

    // Answers the clients that have waited their time out. Gives the deadline of the next
    // one still waiting, if any (steady clock).
    std::optional<Micros> expireWaiting();
    // Told the deadline of each client that starts waiting (from the caller's thread), so
    // that a timer can call expireWaiting() then.
    void onWaiting(std::function<void(Micros deadline)> notify);

private:
    struct Source;
    struct Waiter {
        const Currency* currency;
        Answer answer;
        Micros deadline;
    };
    struct Ready {
        int64_t second = -1;
        uint64_t generation = 0;
        Micros usableUntil = 0;
        Micros freshUntil = 0; // when its source may be asked again (steady clock)
        std::string source;    // the quote's
        Reply reply;
    };
    using Answers = std::vector<std::pair<Answer, Reply>>;
    using Requests = std::vector<std::pair<std::string, Fetcher::Done>>;

    void startDue(Micros now, Requests& requests);
    void requestNext(Source& source, Requests& requests);
    void received(
        Source& source, size_t index, const FetchResult& result,
        const std::function<std::vector<std::string>(const Moment&, SourceFigures&, bool&)>& take,
        Requests& requests, Answers& answers);
    void finish(Source& source, const Moment& now, Answers& answers);
    void answerWaiting(const Moment& now, Answers& answers);
    // The reply for `currency` from the figures in hand, made again when they changed or
    // the second did; none when they give no quote. `source` tells where it came from. Its
    // max-age is what is left of its source's --fresh window (at least a second): till then
    // no fetch can change its figures.
    std::optional<Reply> readyReply(const Currency& currency, const Moment& now,
                                    std::string* source = nullptr);
    Reply unavailable(const Currency& currency, Micros now) const;
    bool anyInFlight() const;
    // Records the price of every currency the figures quote.
    void recordPrices(const Moment& now);
    // Fills the history of each currency whose candles (and rate) are in hand and not yet
    // used.
    void fillFromCandles(const Moment& now);
    void run(Requests requests, Answers answers);

    const LiveOptions m_options;
    const std::unique_ptr<MoneyFormat> m_format;
    Fetcher& m_fetcher;
    const Clock m_clock;
    const Log m_log;
    PriceHistory* const m_history;

    std::mutex m_lock; // guards everything below
    std::vector<std::unique_ptr<Source>> m_sources;
    SourceFigures m_figures;
    uint64_t m_generation = 0;  // moves on whenever m_figures changes
    std::vector<Ready> m_ready; // by position in currencies()
    std::vector<Waiter> m_waiting;
    std::function<void(Micros)> m_notifyWaiting;
    std::set<std::string, std::less<>> m_filled; // codes the candles in hand have filled
};

} // namespace ticker
