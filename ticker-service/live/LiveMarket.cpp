/*
 * Runs the live market: each Source holds an ordered list of requests, and one fetch walks them
 * one at a time, each reply read outside the lock into a Take that is then applied to the shared
 * SourceFigures under m_lock. ticker() starts whatever sources are due, answers from a
 * per-currency cache built by readyReply, or parks the client as a Waiter while a fetch is in
 * flight. When a source's last request is answered, finish() updates its schedule and status,
 * records or fills the price history, and answers the waiters the figures can now serve. Work
 * decided under the lock is gathered into Requests and Answers, and run() does it after the lock
 * is released.
 */
#include "LiveMarket.h"

#include "BitstampReply.h"
#include "CbrReply.h"
#include "EcbReply.h"
#include "HistoryReply.h"
#include "KrakenReply.h"
#include "LiveReply.h"
#include "RetryAfter.h"
#include "StatusReply.h"
#include "TickerReply.h"
#include "UpstreamText.h"

#include <algorithm>

namespace ticker {

namespace {

// The type of each SourceFigures member that taking() writes; std::less<> lets a string_view code
// look an entry up without building a string, as fillFromCandles does.
template <class Figure>
using FiguresByCode = std::map<std::string, Fetched<Figure>, std::less<>>;

// What takes the figures of a reply already read into the market's (under its lock), and
// gives what the reply lacked.
using Take =
    std::function<std::vector<std::string>(const Moment& at, SourceFigures& figures, bool& kept)>;

// Takes what a reply gave, fetched at `at`, into the figures `member` of SourceFigures.
template <class Figure>
Take taking(ByCode<Figure> parsed, FiguresByCode<Figure> SourceFigures::*member) {
    // The parse sits behind a shared_ptr so the closure stays cheap to copy into a std::function;
    // the call moves figures and errors out of it, so each Take is meant to be called once, as
    // received does.
    return [parsed = std::make_shared<ByCode<Figure>>(std::move(parsed)),
            member](const Moment& at, SourceFigures& figures, bool& kept) {
        // Each code the reply gave replaces that code's earlier entry, stamped with both clocks of
        // `at`; codes it did not give keep their older figures.
        for (auto& [code, figure] : parsed->figures)
            (figures.*member)[code] = {std::move(figure), at.steady, at.wall};
        // `kept` is shared by all requests of one fetch: it turns true once any of them brings a
        // figure and is never turned back here.
        kept = kept || !parsed->figures.empty();
        return std::move(parsed->errors);
    };
}

// The configured base wins, else the public host; at() throws for a name found in neither.
// Trailing slashes are cut so a path beginning with '/' joins with exactly one, e.g. a base ending
// "net//" becomes one ending "net".
std::string baseOf(const std::map<std::string, std::string>& bases, const std::string& name) {
    const auto found = bases.find(name);
    std::string base = found != bases.end() ? found->second : liveDefaultBases().at(name);
    while (base.ends_with('/'))
        base.pop_back();
    return base;
}

// Any of these statuses stops the rest of a fetch's requests and lets a Retry-After delay the next
// fetch (see received).
bool isRateLimit(long status) {
    return status == 429 || status == 418 || status == 503;
}

} // namespace

// A function-local static, built once on first call and shared after.
const std::map<std::string, std::string>& liveDefaultBases() {
    static const std::map<std::string, std::string> bases = {
        {"kraken", "https://api.kraken.com"},
        {"bitstamp", "https://www.bitstamp.net"},
        {"ecb", "https://www.ecb.europa.eu"},
        {"cbr", "https://www.cbr.ru"},
    };
    return bases;
}

// One upstream: its fixed request list, its schedule, the state of the fetch under way (reset by
// startDue), and what /status reports.
struct LiveMarket::Source {
    struct Request {
        std::string url;
        std::string label; // names the request in errors when a source makes several
        // Reads a reply, outside the market's lock.
        std::function<Take(std::string_view body)> read;
    };

    // Interval, minimum gap and jitter are handed to the SourceSchedule as given.
    Source(std::string name, Micros interval, Micros minGap, Jitter jitter)
        : name(std::move(name)), schedule(interval, minGap, std::move(jitter)) {}

    std::string name;
    std::vector<Request> requests;
    SourceSchedule schedule;

    // The fetch under way: its requests go one after another.
    size_t next = 0;
    // Decides in finish whether lastSuccess is set and the figures' generation moves on.
    bool kept = false;
    // Errors from every request of the fetch under way, joined into one line by finish.
    std::vector<std::string> errors;
    // The Retry-After moment of a rate-limited reply, handed to the schedule when the fetch
    // finishes.
    std::optional<Micros> notBefore;

    // What /status shows, on the wall clock.
    std::optional<Micros> lastSuccess;
    // lastErrorAt and lastError are only ever overwritten by a later error; a fetch without errors
    // leaves them as they were.
    std::optional<Micros> lastErrorAt;
    std::string lastError;
    std::string logged; // the failure last written to the log; empty when answering
};

// Sources are pushed in a fixed order; kraken must stay first, since answerWaiting treats
// m_sources.front() as the primary. m_ready holds one cache entry per entry of currencies().
LiveMarket::LiveMarket(LiveOptions options, std::unique_ptr<MoneyFormat> format, Fetcher& fetcher,
                       Clock clock, Log log, Jitter jitter, PriceHistory* history)
    : m_options(std::move(options)), m_format(std::move(format)), m_fetcher(fetcher),
      m_clock(std::move(clock)), m_log(std::move(log)), m_history(history),
      m_ready(currencies().size()) {
    const auto& bases = m_options.bases;
    const Micros fresh = m_options.fresh;

    // Exchanges use `fresh` both as their interval and as their minimum gap.
    auto kraken = std::make_unique<Source>("kraken", fresh, fresh, jitter);
    kraken->requests.push_back(
        {baseOf(bases, "kraken") + krakenPath(), "", [](std::string_view body) {
             return taking(parseKrakenTicker(body), &SourceFigures::kraken);
         }});

    auto bitstamp = std::make_unique<Source>("bitstamp", fresh, fresh, jitter);
    // One request per Bitstamp fiat, labelled with it so errors say which; within a fetch they run
    // in turn.
    for (const std::string_view fiat : kBitstampFiats) {
        bitstamp->requests.push_back({baseOf(bases, "bitstamp") + bitstampPath(fiat),
                                      std::string(fiat), [fiat](std::string_view body) {
                                          return taking(parseBitstampTicker(fiat, body),
                                                        &SourceFigures::bitstamp);
                                      }});
    }

    auto ecb = std::make_unique<Source>("ecb", m_options.rateInterval, fresh, jitter);
    ecb->requests.push_back(
        {baseOf(bases, "ecb") + std::string(kEcbPath), "", [](std::string_view body) {
             // EUR and RUB are left out of the ECB request; fillFromCandles takes RUB's rate from
             // the cbr figures instead.
             std::vector<std::string_view> wanted;
             for (const Currency& currency : currencies()) {
                 if (currency.code != "EUR" && currency.code != "RUB")
                     wanted.push_back(currency.code);
             }
             return taking(parseEcbRates(body, wanted), &SourceFigures::ecb);
         }});

    auto cbr = std::make_unique<Source>("cbr", m_options.rateInterval, fresh, jitter);
    cbr->requests.push_back(
        {baseOf(bases, "cbr") + std::string(kCbrPath), "",
         [](std::string_view body) { return taking(parseCbrRates(body), &SourceFigures::cbr); }});

    // Order matters: the front source is the primary one for answerWaiting.
    m_sources.push_back(std::move(kraken));
    m_sources.push_back(std::move(bitstamp));
    m_sources.push_back(std::move(ecb));
    m_sources.push_back(std::move(cbr));

    // Without a history no candles source is made, and finish never calls recordPrices or
    // fillFromCandles.
    if (!m_history)
        return;
    // Each pair's candles, one request after another, at most once per candleInterval.
    auto candles = std::make_unique<Source>("kraken-candles", m_options.candleInterval,
                                            m_options.candleInterval, jitter);
    for (const std::string_view fiat : kKrakenFiats) {
        candles->requests.push_back(
            {baseOf(bases, "kraken") + krakenCandlesPath(fiat), std::string(fiat),
             [this, fiat](std::string_view body) {
                 // `now` in Unix seconds lets the parser refuse candles dated in the future.
                 KrakenCandles read =
                     parseKrakenCandles(fiat, body, m_clock().wall / kMicrosPerSecond);
                 // What was refused is said once for each reply, and never stored.
                 if (!read.refused.empty() && m_log)
                     m_log("kraken candles " + std::string(fiat) + ": " + read.refused);
                 ByCode<std::vector<Candle>> parsed;
                 parsed.errors = std::move(read.errors);
                 // A reply with any error adds no candles for its fiat, so candles already in hand
                 // for it are kept rather than replaced.
                 if (parsed.errors.empty())
                     parsed.figures.emplace(std::string(fiat), std::move(read.candles));
                 return taking(std::move(parsed), &SourceFigures::candles);
             }});
    }
    m_sources.push_back(std::move(candles));
}

// Waiters are moved out under the lock and answered after it, so an answer that calls back into
// the market does not block on the non-recursive m_lock.
LiveMarket::~LiveMarket() {
    Answers answers;
    {
        std::lock_guard lock(m_lock);
        for (Waiter& waiter : m_waiting)
            answers.emplace_back(std::move(waiter.answer), unavailable(*waiter.currency, {}));
        m_waiting.clear();
    }
    for (auto& [answer, reply] : answers)
        answer(std::move(reply));
}

// Kept under the lock; ticker copies it under the lock and calls the copy after release.
void LiveMarket::onWaiting(std::function<void(Micros)> notify) {
    std::lock_guard lock(m_lock);
    m_notifyWaiting = std::move(notify);
}

// Under the lock: start due sources, then try the cache; with no reply and a fetch in flight the
// client is parked until now + coldWait, and with nothing in flight it gets 503 at once.
// Notifying, fetching and answering all happen after the lock is released.
void LiveMarket::ticker(const Currency& currency, Answer answer) {
    Requests requests;
    std::optional<Reply> reply; // the answer, when there is one at once
    std::function<void(Micros)> notify;
    Micros deadline = 0;
    {
        std::lock_guard lock(m_lock);
        const Moment now = m_clock();
        // startDue runs before the in-flight check so that, on a cold start, the fetches just
        // started make the client wait instead of getting 503.
        startDue(now.steady, requests);
        reply = readyReply(currency, now);
        if (!reply && anyInFlight()) {
            deadline = now.steady + m_options.coldWait;
            m_waiting.push_back({&currency, std::move(answer), deadline});
            notify = m_notifyWaiting;
        } else if (!reply) {
            reply = unavailable(currency, now.steady);
        }
    }
    // `notify` is only set when the client was parked.
    if (notify)
        notify(deadline);
    run(std::move(requests), {});
    if (reply)
        answer(std::move(*reply));
}

// answerWaiting answers both the waiters whose time is up and those the figures now serve; the
// earliest deadline of the rest is returned, or nullopt when no one waits.
std::optional<Micros> LiveMarket::expireWaiting() {
    Answers answers;
    std::optional<Micros> next;
    {
        std::lock_guard lock(m_lock);
        answerWaiting(m_clock(), answers);
        for (const Waiter& waiter : m_waiting)
            next = std::min(next.value_or(waiter.deadline), waiter.deadline);
    }
    run({}, std::move(answers));
    return next;
}

// The lock is held for the whole build, so every source is shown as of the same moment. A
// next-fetch time already past is shown as now.
std::optional<Reply> LiveMarket::status() {
    std::vector<SourceState> states;
    std::lock_guard lock(m_lock);
    const Moment now = m_clock();
    for (const auto& source : m_sources) {
        SourceState state{source->name,
                          {},
                          source->lastSuccess,
                          source->lastErrorAt,
                          source->lastError,
                          now.wallOf(std::max(source->schedule.next(), now.steady)),
                          source->schedule.inFlight(),
                          source->schedule.failuresInARow()};
        for (const auto& request : source->requests)
            state.urls.push_back(request.url);
        states.push_back(std::move(state));
    }
    std::string body = statusReply(states, now.wall);
    // The history is spliced in by dropping the object's closing brace and appending one more
    // member; a body not ending in '}' goes out without it.
    if (m_history && body.ends_with('}')) {
        body.pop_back();
        body += ",\"history\":" + m_history->statusJson() + "}";
    }
    return Reply{200, std::make_shared<const std::string>(std::move(body)), {}};
}

// The currency is checked by address against currencies()' table, because m_ready is indexed by
// that position; one outside it gives nullopt.
std::optional<Reply> LiveMarket::history(const Currency& currency, int hours) {
    const auto table = currencies();
    if (&currency < table.data() || &currency >= table.data() + table.size())
        return std::nullopt;
    int maxAge = 1;
    Moment now;
    {
        std::lock_guard lock(m_lock);
        now = m_clock();
        // As long as the ticker's: no fetch can bring a new price before then.
        const Ready& ready = m_ready[static_cast<size_t>(&currency - table.data())];
        if (ready.reply.status == 200 && ready.reply.body) {
            // E.g. freshUntil 20 s ahead and usableUntil 500 s ahead leave 20 s, so max-age is 20;
            // less than a second left, or a negative time, gives 1.
            const Micros left = std::min(ready.freshUntil, ready.usableUntil) - now.steady;
            maxAge = static_cast<int>(std::max<Micros>(1, left / kMicrosPerSecond));
        }
    }
    return historyReply(m_history, currency, hours, now.wall / kMicrosPerSecond, maxAge);
}

// Called under the lock from finish after a fetch that kept figures. Each price is the chosen
// quote's last, rounded through its text to kQuoteDecimals, and is timed at when that quote was
// fetched, not at `now`.
void LiveMarket::recordPrices(const Moment& now) {
    const Ages ages{m_options.stale, m_options.rateAge};
    for (const Currency& currency : currencies()) {
        const auto quote = quoteFor(currency.code, m_figures, now.steady, ages);
        if (!quote)
            continue;
        if (const auto price = parsePrice(quote->ticker.last.text(kQuoteDecimals)))
            m_history->record(currency.code, quote->fetchedAtWall / kMicrosPerSecond, *price);
    }
}

// Each code is filled once per set of candles: finish clears m_filled when new candles arrive.
void LiveMarket::fillFromCandles(const Moment& now) {
    const int64_t nowSeconds = now.wall / kMicrosPerSecond;
    static const Decimal one = *Decimal::parse("1");
    for (const Currency& currency : currencies()) {
        if (m_filled.contains(currency.code))
            continue;
        // The candles of the code's own pair, else converted as its tickers are.
        const bool ownPair = std::find(std::begin(kKrakenFiats), std::end(kKrakenFiats),
                                       currency.code) != std::end(kKrakenFiats);
        // Codes Kraken quotes use their own candles; RUB uses the USD candles with the cbr figure
        // for USD, and every other code uses the EUR candles with its ECB rate.
        const std::string_view base = ownPair                  ? currency.code
                                      : currency.code == "RUB" ? std::string_view("USD")
                                                               : std::string_view("EUR");
        const auto candles = m_figures.candles.find(base);
        if (candles == m_figures.candles.end())
            continue;
        // The identity rate, used as-is for a code's own pair.
        Rate rate{one, 1};
        if (!ownPair) {
            const auto& rates = currency.code == "RUB" ? m_figures.cbr : m_figures.ecb;
            const auto found = rates.find(currency.code == "RUB" ? "USD" : currency.code);
            // Skipped without being marked filled, so a later finish tries again once the rate has
            // come.
            if (found == rates.end())
                continue; // the rate has not come yet
            rate = found->second.figure;
        }
        std::vector<PricePoint> points;
        for (const Candle& candle : candles->second.figure) {
            // A candle's close is the price at its end; the one still open has none yet.
            const int64_t at = candle.time + kKrakenCandleSeconds;
            if (at > nowSeconds)
                continue;
            // The close is converted by the rate and rounded via its text to kQuoteDecimals; a
            // failed conversion or a price of zero or below is dropped.
            const auto price = candle.close.times(rate.value, rate.per, kQuoteDecimals);
            const auto exact = price ? parsePrice(price->text(kQuoteDecimals)) : std::nullopt;
            if (exact && *exact > 0)
                points.push_back({at, *exact});
        }
        m_history->fill(currency.code, std::move(points));
        // Marked even when no point survived, so the same candles are not gone through again.
        m_filled.insert(std::string(currency.code));
    }
}

// Resets the per-fetch state and issues only the first request; each later one is issued from
// received once the one before it is answered.
void LiveMarket::startDue(Micros now, Requests& requests) {
    for (const auto& source : m_sources) {
        if (!source->schedule.due(now))
            continue;
        source->schedule.started(now);
        source->next = 0;
        source->kept = false;
        source->errors.clear();
        source->notBefore.reset();
        requestNext(*source, requests);
    }
}

void LiveMarket::requestNext(Source& source, Requests& requests) {
    const size_t index = source.next;
    requests.emplace_back(source.requests[index].url, [this, &source, index](FetchResult result) {
        // The body is read here, on the fetcher's thread with no lock held, and let go of
        // before the lock is taken: clients are never held up by a big or hostile reply.
        Take take;
        // Only a 200 body is read; any other status leaves `take` empty, which received counts as
        // an error.
        if (result.status == 200)
            take = source.requests[index].read(result.body);
        // Swapping with an empty string lets go of the body's buffer before the lock is taken;
        // clear() alone may keep the buffer.
        std::string().swap(result.body);
        Requests more;
        Answers answers;
        {
            std::lock_guard lock(m_lock);
            received(source, index, result, take, more, answers);
        }
        run(std::move(more), std::move(answers));
    });
}

void LiveMarket::received(Source& source, size_t index, const FetchResult& result, const Take& take,
                          Requests& requests, Answers& answers) {
    const Moment now = m_clock();
    const Source::Request& request = source.requests[index];
    // E.g. a request labelled "X" that gets status 500 records "X: HTTP status 500"; unlabelled
    // requests add no prefix.
    const std::string prefix = request.label.empty() ? "" : request.label + ": ";
    bool stop = false;
    // A read reply adds its errors even when it kept figures; status 0 means no HTTP reply at all,
    // reported with the fetcher's error text.
    if (take) {
        for (std::string& error : take(now, m_figures, source.kept))
            source.errors.push_back(std::move(error));
    } else if (result.status == 0) {
        source.errors.push_back(prefix + upstreamText(result.error));
    } else {
        source.errors.push_back(prefix + "HTTP status " + std::to_string(result.status));
        // A source that says it is overloaded is not asked again, for any of its requests,
        // before it allows.
        if (isRateLimit(result.status)) {
            stop = true;
            if (!result.retryAfter.empty())
                source.notBefore = retryAfterMoment(result.retryAfter, now);
        }
    }
    // `next` is advanced only when not stopped; the fetch ends after the last request or at a rate
    // limit, skipping the requests left.
    if (!stop && (source.next = index + 1) < source.requests.size()) {
        requestNext(source, requests);
        return;
    }
    finish(source, now, answers);
}

void LiveMarket::finish(Source& source, const Moment& now, Answers& answers) {
    // The schedule is told whether anything was kept and any Retry-After moment.
    source.schedule.finished(now.steady, source.kept, source.notBefore);
    if (source.kept) {
        source.lastSuccess = now.wall;
        // A new generation makes every cached Ready be rebuilt on its next use.
        ++m_generation;
    }
    if (m_history) {
        // New candles clear m_filled, so every code is filled again from them.
        if (source.kept && source.name == "kraken-candles")
            m_filled.clear();
        if (source.kept)
            recordPrices(now);
        // Called after every fetch, since a rate arriving from ecb or cbr can complete a code the
        // candles alone could not fill.
        fillFromCandles(now);
    }
    std::string errors;
    for (const std::string& error : source.errors) {
        // Joining stops once the text is longer than kUpstreamTextBytes, so the last error joined
        // can still take it past that.
        if (errors.size() > kUpstreamTextBytes)
            break;
        errors += (errors.empty() ? "" : "; ") + error;
    }
    // What the parsers quoted is safe already; this keeps the whole line so, and short.
    errors = upstreamText(errors);
    if (!errors.empty()) {
        source.lastError = errors;
        source.lastErrorAt = now.wall;
        // One line for each new failure, not one each time the same one comes back.
        if (errors != source.logged && m_log)
            m_log(source.name + ": " + errors);
        source.logged = errors;
    } else if (!source.logged.empty()) {
        if (m_log)
            m_log(source.name + ": answering again");
        source.logged.clear();
    }
    answerWaiting(now, answers);
}

void LiveMarket::answerWaiting(const Moment& now, Answers& answers) {
    const bool fetching = anyInFlight();
    const bool primaryFetching = m_sources.front()->schedule.inFlight();
    std::erase_if(m_waiting, [&](Waiter& waiter) {
        const bool timeIsUp = now.steady >= waiter.deadline;
        std::string source;
        if (auto reply = readyReply(*waiter.currency, now, &source)) {
            // While the primary is in flight, a reply from another source is held back unless the
            // waiter's time is up; one whose source begins with the primary's name goes at once.
            if (primaryFetching && !source.starts_with(m_sources.front()->name) && !timeIsUp)
                return false;
            answers.emplace_back(std::move(waiter.answer), std::move(*reply));
            return true;
        }
        // With no reply, the waiter gets 503 when nothing is in flight or its deadline has passed;
        // otherwise it keeps waiting.
        if (!fetching || timeIsUp) {
            answers.emplace_back(std::move(waiter.answer),
                                 unavailable(*waiter.currency, now.steady));
            return true;
        }
        return false;
    });
}

std::optional<Reply> LiveMarket::readyReply(const Currency& currency, const Moment& now,
                                            std::string* source) {
    const auto table = currencies();
    if (&currency < table.data() || &currency >= table.data() + table.size())
        return std::nullopt;
    Ready& ready = m_ready[static_cast<size_t>(&currency - table.data())];
    // The cache is keyed by the steady second, so a reply is rebuilt at most once a second unless
    // the figures' generation moves on or the quote stops being usable.
    const int64_t second = now.steady / kMicrosPerSecond;
    const auto answer = [&]() -> Reply {
        if (source)
            *source = ready.source;
        Reply reply = ready.reply;
        if (reply.status == 200) {
            const Micros left = std::min(ready.freshUntil, ready.usableUntil) - now.steady;
            reply.maxAge = static_cast<int>(std::max<Micros>(1, left / kMicrosPerSecond));
        }
        return reply;
    };
    if (ready.reply.body && ready.second == second && ready.generation == m_generation &&
        now.steady <= ready.usableUntil)
        return answer();

    // The best quote that makes a reply: one whose display texts cannot be made counts as
    // no quote, and the next source answers.
    const auto quotes =
        quotesFor(currency.code, m_figures, now.steady, Ages{m_options.stale, m_options.rateAge});
    if (quotes.empty())
        return std::nullopt;
    std::string body;
    std::string etag;
    const Quote* used = &quotes.front();
    // Quotes are tried in order until one formats; if none does, `used` is the last one and the
    // reply becomes a 500.
    for (const Quote& quote : quotes) {
        const std::string change =
            change24hMember(m_history, currency, quote.ticker.last.text(kQuoteDecimals),
                            now.wall / kMicrosPerSecond, *m_format);
        body = liveTickerReply(currency, quote, now.wall, *m_format, &etag, change);
        used = &quote;
        if (!body.empty())
            break;
    }
    const bool formatted = !body.empty();
    ready.second = second;
    ready.generation = m_generation;
    ready.usableUntil = used->usableUntil;
    // Takes the used quote's fetch time plus `fresh`, the earliest its figures could be replaced.
    ready.freshUntil = used->fetchedAt + m_options.fresh;
    ready.source = used->source;
    ready.reply = Reply{formatted ? 200 : 500,
                        std::make_shared<const std::string>(
                            formatted ? std::move(body) : errorReply("cannot format the prices")),
                        {}};
    if (formatted) {
        ready.reply.etag = std::move(etag);
        // Validators are set only on a formatted reply; the 500 carries none.
        ready.reply.lastModified = used->fetchedAtWall;
    }
    return answer();
}

// Retry-After is the wait until the earliest next fetch, taken as now when one is in flight and
// capped at kMaxBackoff, rounded up to whole seconds: 2.3 s gives 3, and 0 gives 1.
Reply LiveMarket::unavailable(const Currency& currency, Micros now) const {
    // Worth asking again once the next fetch can have answered.
    Micros next = now + SourceSchedule::kMaxBackoff;
    for (const auto& source : m_sources)
        next = std::min(next, source->schedule.inFlight() ? now : source->schedule.next());
    const Micros wait = std::max<Micros>(next - now, 0);
    const int64_t seconds = std::max<int64_t>(1, (wait + kMicrosPerSecond - 1) / kMicrosPerSecond);
    const std::string message = "no market data for " + std::string(currency.code) +
                                " younger than " +
                                std::to_string(m_options.stale / kMicrosPerSecond) + " s";
    return Reply{503, std::make_shared<const std::string>(errorReply(message)),
                 std::to_string(seconds)};
}

bool LiveMarket::anyInFlight() const {
    return std::any_of(m_sources.begin(), m_sources.end(),
                       [](const auto& source) { return source->schedule.inFlight(); });
}

// Fetches are started before answers are given, each after the lock has been released.
void LiveMarket::run(Requests requests, Answers answers) {
    for (auto& [url, done] : requests)
        m_fetcher.get(url, std::move(done));
    for (auto& [answer, reply] : answers)
        answer(std::move(reply));
}

} // namespace ticker
