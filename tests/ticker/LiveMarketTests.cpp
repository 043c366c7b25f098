// The live market's fetching and answering, on a clock the tests move and a fetcher whose
// replies the tests give: no network, no sleeping.

#include "LiveFixtures.h"
#include "LiveMarket.h"
#include "RetryAfter.h"
#include "SourceSchedule.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <ctime>
#include <deque>
#include <thread>

using nlohmann::json;
using ticker::FetchResult;
using ticker::LiveMarket;
using ticker::Micros;
using ticker::Reply;

namespace {

constexpr Micros kSecond = 1'000'000;
// Times are microseconds. kStart is where the steady clock begins and, while wallStep is 0, the
// wall clock too.
constexpr Micros kStart = 1'709'296'496 * kSecond;

// Requests wait here until the test answers them.
class ScriptedFetcher final : public ticker::Fetcher {
public:
    // Never answers by itself: the callback waits in m_pending until a test calls answer, so a
    // request stays in flight as long as a test wants.
    void get(const std::string& url, Done done) override {
        m_urls.push_back(url);
        m_pending.push_back({url, std::move(done)});
    }
    // How many requests went to URLs containing `part`.
    size_t count(std::string_view part) const {
        return static_cast<size_t>(
            std::count_if(m_urls.begin(), m_urls.end(),
                          [&](const auto& url) { return url.find(part) != std::string::npos; }));
    }
    // Unlike count, only requests not yet answered.
    size_t pending(std::string_view part) const {
        return static_cast<size_t>(
            std::count_if(m_pending.begin(), m_pending.end(),
                          [&](const auto& p) { return p.first.find(part) != std::string::npos; }));
    }
    // Answers the oldest pending request to a URL containing `part`.
    void answer(std::string_view part, FetchResult result) {
        // m_pending keeps arrival order, so find_if picks the oldest match.
        const auto found = std::find_if(m_pending.begin(), m_pending.end(), [&](const auto& p) {
            return p.first.find(part) != std::string::npos;
        });
        // ASSERT_NE returns from this void function when nothing matches, leaving the test failed.
        ASSERT_NE(found, m_pending.end()) << "no request pending for " << part;
        // The callback is moved out and its entry erased before it runs. The market may send
        // further requests from inside done, and a push_back onto the deque would invalidate
        // found.
        Done done = std::move(found->second);
        m_pending.erase(found);
        done(std::move(result));
    }
    void answer(std::string_view part, int status, std::string_view body,
                std::string retryAfter = {}) {
        // The fourth field stays empty; a test that needs a fetch error text builds a FetchResult
        // itself.
        answer(part, FetchResult{status, std::string(body), std::move(retryAfter), {}});
    }
    // Every source's fixture (or `kraken` for Kraken's) to whatever is pending, Bitstamp's
    // three in turn.
    void answerAll(std::string_view kraken = livefixture::kKraken) {
        const std::pair<std::string_view, std::string_view> replies[] = {
            {"/0/public/Ticker", kraken},
            {"/btcusd/", livefixture::kBitstampUsd},
            {"/btceur/", livefixture::kBitstampEur},
            {"/btcgbp/", livefixture::kBitstampGbp},
            {"eurofxref", livefixture::kEcb},
            {"XML_daily", livefixture::kCbr},
        };
        // Bitstamp's pairs are requested one after another, so answering btcusd starts btceur,
        // which the next entry then finds pending. A source with nothing in flight is skipped.
        for (const auto& [part, body] : replies) {
            if (pending(part))
                answer(part, 200, body);
        }
    }

private:
    std::vector<std::string> m_urls;
    std::deque<std::pair<std::string, Done>> m_pending;
};

// What a client got, if anything yet.
struct Answered {
    // Empty until the market calls back; until then status reads 0 and body is null.
    std::optional<Reply> reply;
    int status() const { return reply ? reply->status : 0; }
    json body() const { return reply ? json::parse(*reply->body) : json(); }
};

class LiveMarketTest : public testing::Test {
protected:
    LiveMarketTest() { build(); }

    // A new market on a new fetcher.
    void build() {
        // The old market goes first, since the new fetcher replaces the object it was built on.
        market.reset();
        fetcher = {};
        log.clear();
        std::string error;
        auto format = ticker::MoneyFormat::create(error);
        EXPECT_TRUE(format) << error;
        ticker::LiveOptions options;
        // Kraken's trailing slash and the ECB path prefix check how bases join with paths: the
        // URLs checked in the first test have single slashes and keep /prefix.
        options.bases = {{"kraken", "http://kraken.test/"},
                         {"bitstamp", "http://bitstamp.test"},
                         {"ecb", "http://ecb.test/prefix"},
                         {"cbr", "http://cbr.test"}};
        market = std::make_unique<LiveMarket>(
            options, std::move(format), fetcher,
            [this] {
                // The steady clock is now and the wall clock is now + wallStep, so a test can move
                // the wall clock without touching the steady one.
                return ticker::Moment{now, now + wallStep};
            },
            [this](const std::string& line) { log.push_back(line); }, [this] { return jitter; });
    }

    // Shared so the callback can fill the result whether the market answers at once or only when a
    // later fetch completes.
    std::shared_ptr<Answered> ask(std::string_view code) {
        auto answered = std::make_shared<Answered>();
        market->ticker(*ticker::findCurrency(code),
                       [answered](Reply reply) { answered->reply = std::move(reply); });
        return answered;
    }
    // The answer to a request at the current moment, when it came at once.
    Answered askNow(std::string_view code) {
        auto answered = ask(code);
        EXPECT_TRUE(answered->reply) << code << " was not answered at once";
        return *answered;
    }
    void advance(Micros by) { now += by; }
    // A request at every second up to (not including) `until`; none may reach `source`.
    void askEverySecondUntil(Micros until, std::string_view source, size_t requestsBefore) {
        // Asks at every whole second strictly before until, then lands exactly on until so the
        // caller checks the due moment itself. From kStart to kStart + 30 s, that means asks at +1
        // s through +29 s.
        while (now + kSecond < until) {
            advance(kSecond);
            ask("USD");
            ASSERT_EQ(fetcher.count(source), requestsBefore)
                << "a request " << (until - now) / kSecond << " s early";
        }
        now = until;
    }

    Micros now = kStart; // the steady clock
    Micros wallStep = 0; // how far the wall clock has been set from it
    double jitter = 0;
    ScriptedFetcher fetcher;
    std::vector<std::string> log;
    std::unique_ptr<LiveMarket> market;
};

} // namespace

TEST_F(LiveMarketTest, ManyClientsOnAColdCacheMakeOneRequestPerSource) {
    std::vector<std::shared_ptr<Answered>> clients;
    // 200 clients over the first 16 currencies, so clients[0] asks for USD, clients[4] for DKK and
    // clients[12] for RUB, which the checks below rely on.
    for (int i = 0; i < 200; ++i)
        clients.push_back(ask(ticker::currencies()[i % 16].code));
    // One Kraken request covers seven pairs, however many clients wait.
    EXPECT_EQ(fetcher.count("kraken.test/0/public/Ticker?pair=XBTUSD,XBTEUR,XBTGBP,XBTCAD,"
                            "XBTJPY,XBTCHF,XBTAUD"),
              1u);
    EXPECT_EQ(fetcher.count("bitstamp.test/api/v2/ticker/btcusd/"), 1u);
    EXPECT_EQ(fetcher.count("bitstamp.test/api/v2/ticker/btceur/"), 0u) << "one at a time";
    EXPECT_EQ(fetcher.count("ecb.test/prefix/stats/eurofxref/eurofxref-daily.xml"), 1u);
    EXPECT_EQ(fetcher.count("cbr.test/scripts/XML_daily.asp"), 1u);
    for (const auto& client : clients)
        EXPECT_FALSE(client->reply) << "answered before any data came";

    fetcher.answer("/0/public/Ticker", 200, livefixture::kKraken);
    EXPECT_EQ(clients[0]->status(), 200); // USD
    EXPECT_EQ(clients[0]->body()["data"]["source"], "kraken");
    EXPECT_FALSE(clients[4]->reply) << "DKK waits for the ECB";
    EXPECT_FALSE(clients[12]->reply) << "RUB waits for the Bank of Russia";

    fetcher.answer("eurofxref", 200, livefixture::kEcb);
    // DKK's source names both sources its figures came from.
    EXPECT_EQ(clients[4]->body()["data"]["source"], "kraken+ecb");
    fetcher.answer("XML_daily", 200, livefixture::kCbr);
    for (const auto& client : clients)
        EXPECT_EQ(client->status(), 200);
    EXPECT_EQ(clients[12]->body()["data"]["last"]["value"], "5474079.12345");
    // Each one fetch ever.
    EXPECT_EQ(fetcher.count("/0/public/Ticker"), 1u);
}

TEST_F(LiveMarketTest, AColdClientWaitsAFewSecondsThen503) {
    auto client = ask("EUR");
    EXPECT_FALSE(client->reply);
    // Just short of the 3-second wait: expireWaiting reports someone still waiting and answers
    // nobody.
    advance(3 * kSecond - 1);
    EXPECT_TRUE(market->expireWaiting());
    EXPECT_FALSE(client->reply);
    // At exactly 3 s the client is answered with 503, and expireWaiting finds no one left.
    advance(1);
    EXPECT_FALSE(market->expireWaiting()) << "nobody left waiting";
    ASSERT_EQ(client->status(), 503);
    EXPECT_EQ(client->body()["result"], "error");
    EXPECT_FALSE(client->body().contains("data")) << "the widget must keep what it shows";
    EXPECT_EQ(client->reply->retryAfter, "1") << "a fetch is in flight";

    // The late reply still serves the next client.
    fetcher.answer("/0/public/Ticker", 200, livefixture::kKraken);
    EXPECT_EQ(askNow("EUR").status(), 200);
}

TEST_F(LiveMarketTest, AColdClientPrefersKrakenWhileItIsOnItsWay) {
    auto first = ask("USD");
    fetcher.answer("/btcusd/", 200, livefixture::kBitstampUsd);
    EXPECT_FALSE(first->reply) << "Kraken may still answer";
    fetcher.answer("/0/public/Ticker", 200, livefixture::kKraken);
    EXPECT_EQ(first->body()["data"]["source"], "kraken");

    // Kraken hangs: once the wait is up, Bitstamp's figures rather than a 503.
    now += 30 * kSecond;
    // Answers Bitstamp's other pairs and the rates still pending from the first request. Kraken
    // has nothing in flight, so nothing goes to it.
    fetcher.answerAll();
    now += 600 * kSecond + 1; // Kraken's figures are stale
    auto second = ask("USD");
    EXPECT_FALSE(second->reply);
    // Kraken's new request is never answered; only Bitstamp's comes back.
    fetcher.answer("/btcusd/", 200, livefixture::kBitstampUsd);
    EXPECT_FALSE(second->reply);
    now += 3 * kSecond;
    // After 3 s of waiting, the client gets Bitstamp's fresh figures rather than a 503, because
    // Kraken's are past the 600 s limit.
    market->expireWaiting();
    ASSERT_EQ(second->status(), 200);
    EXPECT_EQ(second->body()["data"]["source"], "bitstamp");
}

TEST_F(LiveMarketTest, FailedFetchesAnswerWaitingClientsAt503WithoutWaitingOut) {
    auto client = ask("USD");
    fetcher.answer("/0/public/Ticker", 0, "");
    EXPECT_FALSE(client->reply) << "Bitstamp is still being asked";
    fetcher.answer("/btcusd/", 500, "oops");
    fetcher.answer("/btceur/", 500, "oops");
    fetcher.answer("/btcgbp/", 500, "oops");
    fetcher.answer("eurofxref", 200, livefixture::kEcb);
    // ECB rates alone give no USD figures, yet the client is still held while the Bank of Russia
    // request is in flight.
    EXPECT_FALSE(client->reply);
    fetcher.answer("XML_daily", 200, livefixture::kCbr);
    // Once the last request has finished with no figures to give, the 503 comes at once rather
    // than after the 3-second wait.
    EXPECT_EQ(client->status(), 503);
}

TEST_F(LiveMarketTest, EachSourceIsAskedAtMostOncePerFreshIntervalAndRatesHourly) {
    ask("USD");
    fetcher.answerAll();
    askEverySecondUntil(kStart + 30 * kSecond, "/0/public/Ticker", 1);
    EXPECT_EQ(askNow("USD").status(), 200);
    // The ask at exactly +30 s is still answered at once from the old figures, and it starts the
    // next Kraken and Bitstamp requests.
    EXPECT_EQ(fetcher.count("/0/public/Ticker"), 2u);
    EXPECT_EQ(fetcher.count("/btcusd/"), 2u);
    EXPECT_EQ(fetcher.count("eurofxref"), 1u);
    fetcher.answer("/0/public/Ticker", 200, livefixture::kKraken);

    // The ECB and Bank of Russia rates fall due an hour after the first fetch, and not a
    // microsecond sooner.
    now = kStart + 3600 * kSecond - 1;
    ask("USD");
    EXPECT_EQ(fetcher.count("eurofxref"), 1u);
    EXPECT_EQ(fetcher.count("XML_daily"), 1u);
    advance(1);
    ask("USD");
    EXPECT_EQ(fetcher.count("eurofxref"), 2u);
    EXPECT_EQ(fetcher.count("XML_daily"), 2u);
}

TEST_F(LiveMarketTest, RetryAfterIsHonouredToTheSecond) {
    const auto httpDate = [](Micros moment) {
        const time_t seconds = static_cast<time_t>(moment / kSecond);
        tm utc{};
        gmtime_r(&seconds, &utc);
        char text[64];
        strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        return std::string(text);
    };
    // Stands in the table for a date that must be computed from the moment of failure.
    constexpr std::string_view kDateIn75 = "(an HTTP date 75 s ahead)";
    // Each case gives the failed reply's status and Retry-After, and how long after the failure
    // the next Kraken request may go. 429, 418 and 503 honour the header; 500 does not. Any wait
    // shorter than the 30 s fresh interval is lifted to it, and text that is neither a number nor
    // a date falls back to the backoff.
    const struct {
        int status;
        std::string retryAfter;
        Micros wait;
    } cases[] = {
        {429, "120", 120 * kSecond},
        {418, "3600", 3600 * kSecond},
        {503, std::string(kDateIn75), 75 * kSecond},
        {429, " 45 ", 45 * kSecond},
        // Sooner than the fresh interval: still not twice within it.
        {429, "5", 30 * kSecond},
        // Not a rate limit, or no usable header: backoff (15 s with no jitter), no less
        // than the fresh interval.
        {500, "120", 30 * kSecond},
        {429, "soon", 30 * kSecond},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " Retry-After: " + c.retryAfter);
        const size_t before = fetcher.count("/0/public/Ticker");
        const Micros failedAt = now;
        ask("USD");
        ASSERT_EQ(fetcher.count("/0/public/Ticker"), before + 1);
        fetcher.answer("/0/public/Ticker", c.status, "{}",
                       c.retryAfter == kDateIn75 ? httpDate(now + 75 * kSecond) : c.retryAfter);
        // Asks every second up to the due moment; the next lines check one microsecond before it
        // and then exactly at it.
        askEverySecondUntil(failedAt + c.wait, "/0/public/Ticker", before + 1);
        now = failedAt + c.wait - 1;
        ask("USD");
        ASSERT_EQ(fetcher.count("/0/public/Ticker"), before + 1) << "a microsecond early";
        now = failedAt + c.wait;
        ask("USD");
        ASSERT_EQ(fetcher.count("/0/public/Ticker"), before + 2) << "no request when due";
        fetcher.answer("/0/public/Ticker", 200, livefixture::kKraken); // ends the backoff
        // Moves past the fresh interval so the next case's ask starts a request at once.
        now += 30 * kSecond;
    }
}

TEST_F(LiveMarketTest, ARateLimitStopsBitstampsOtherRequestsToo) {
    ask("USD");
    fetcher.answer("/btcusd/", 429, "", "60");
    // The rate limit also holds back btceur, which would otherwise go next.
    EXPECT_EQ(fetcher.count("/btceur/"), 0u);
    now += 59 * kSecond;
    ask("USD");
    // At 59 s there is still only the one Bitstamp request ever; at 60 s btcusd is asked again.
    EXPECT_EQ(fetcher.count("bitstamp.test"), 1u);
    now += kSecond;
    ask("USD");
    EXPECT_EQ(fetcher.count("/btcusd/"), 2u);
}

TEST_F(LiveMarketTest, ABrokenSourceFallsBackIsLoggedOnceAndShownInStatus) {
    constexpr std::string_view kBadGateway = "<html>Bad Gateway</html>";
    ask("USD");
    // Kraken answers with HTML; every other source gets its good fixture.
    fetcher.answerAll(kBadGateway);
    // Kraken keeps failing the same way; Bitstamp answers.
    for (int i = 0; i < 3; ++i) {
        const Answered usd = askNow("USD");
        EXPECT_EQ(usd.body()["data"]["source"], "bitstamp");
        EXPECT_EQ(usd.body()["data"]["last"]["value"], "60010.00000");
        // Ten minutes exceeds any backoff wait at jitter 0 in the schedule test (300 s), so Kraken
        // is asked again each round.
        now += 10 * 60 * kSecond;
        ask("USD");
        fetcher.answerAll(kBadGateway);
    }
    // The repeated failure is logged once, not once per fetch.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "kraken: the reply is not a JSON object");

    const json status = json::parse(*market->status()->body);
    const json& kraken = status["sources"]["kraken"];
    EXPECT_EQ(kraken["state"], "failing");
    // Kraken has never succeeded, so lastSuccess is JSON null.
    EXPECT_EQ(kraken["lastSuccess"], nullptr);
    EXPECT_EQ(kraken["lastError"], "the reply is not a JSON object");
    EXPECT_GE(kraken["failuresInARow"], 3);
    EXPECT_EQ(status["sources"]["bitstamp"]["state"], "ok");
    EXPECT_EQ(status["sources"]["bitstamp"]["urls"].size(), 3u);
    EXPECT_EQ(status["sources"]["ecb"]["urls"][0],
              "http://ecb.test/prefix/stats/eurofxref/eurofxref-daily.xml");

    // Back to Kraken once it answers, and one line saying so.
    now += 10 * 60 * kSecond;
    ask("USD");
    fetcher.answer("/0/public/Ticker", 200, livefixture::kKraken);
    // Kraken is preferred again as soon as it answers.
    EXPECT_EQ(askNow("USD").body()["data"]["source"], "kraken");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "kraken: answering again");
}

TEST_F(LiveMarketTest, DataPastTheStaleLimitIs503WithAJsonError) {
    ask("EUR");
    fetcher.answerAll();
    // Every later fetch fails.
    const auto failAll = [this] {
        while (fetcher.pending(".test"))
            fetcher.answer(".test", 0, "", "");
    };
    // Exactly 600 s after the fetch, the figures are still served.
    now = kStart + 600 * kSecond;
    const Answered atLimit = askNow("EUR");
    failAll();
    EXPECT_EQ(atLimit.status(), 200);
    // dataUpdateTime is the fetch moment in microseconds.
    EXPECT_EQ(atLimit.body()["data"]["dataUpdateTime"], std::to_string(kStart));

    // One microsecond past the limit gives a 503 that names the currency and carries a
    // Retry-After.
    now = kStart + 600 * kSecond + 1;
    const Answered past = askNow("EUR");
    ASSERT_EQ(past.status(), 503);
    EXPECT_EQ(past.body()["result"], "error");
    EXPECT_NE(past.body()["error"].get<std::string>().find("EUR"), std::string::npos);
    EXPECT_FALSE(past.reply->retryAfter.empty());
}

TEST_F(LiveMarketTest, RepliesAreReusedWithinASecondAndRemadeWhenFiguresChange) {
    ask("USD");
    fetcher.answerAll();
    const Answered first = askNow("USD");
    const Answered again = askNow("USD");
    // Comparing body rather than *body checks that both replies share one body object.
    EXPECT_EQ(first.reply->body, again.reply->body) << "the same bytes, not a copy";
    now += kSecond;
    const Answered later = askNow("USD");
    // A second later the body is rebuilt, because data.now has moved.
    EXPECT_NE(later.reply->body, first.reply->body);
    EXPECT_EQ(later.body()["data"]["now"], std::to_string(now));
}

TEST_F(LiveMarketTest, AWallClockSetBackOrForthMovesNoScheduleAndNoAge) {
    // The wall clock is only shown: requests keep their schedule and data goes stale on
    // time however it is set (by hand, or by NTP stepping it).
    for (const Micros step : {-3600 * kSecond, 24 * 3600 * kSecond}) {
        SCOPED_TRACE(step / kSecond);
        now = kStart;
        wallStep = 0;
        // A fresh market for each step, so the cases share no schedule.
        build();
        ask("EUR");
        fetcher.answerAll();

        // Changed only after the first fetch, so the figures' time stays kStart.
        wallStep = step;
        askEverySecondUntil(kStart + 30 * kSecond, "/0/public/Ticker", 1);
        const Answered fresh = askNow("EUR");
        EXPECT_EQ(fresh.status(), 200);
        EXPECT_EQ(fetcher.count("/0/public/Ticker"), 2u) << "the next request, on time";
        // Shown: when the figures were fetched and the moment now, both on the wall clock.
        EXPECT_EQ(fresh.body()["data"]["dataUpdateTime"], std::to_string(kStart));
        EXPECT_EQ(fresh.body()["data"]["now"], std::to_string(now + step));

        // Every later fetch fails: the figures are served until --stale has passed, not a
        // microsecond longer.
        const auto failAll = [this] {
            while (fetcher.pending(".test"))
                fetcher.answer(".test", 0, "", "");
        };
        // Fails the requests started at +30 s, so the figures from kStart remain the last ones.
        failAll();
        now = kStart + 600 * kSecond;
        EXPECT_EQ(askNow("EUR").status(), 200);
        failAll();
        now += 1;
        EXPECT_EQ(askNow("EUR").status(), 503);
        failAll();
    }
}

// Three sources fail with text holding a newline, an escape byte, invalid UTF-8 or 3 MiB of
// encoding name.
TEST_F(LiveMarketTest, UpstreamTextReachesTheLogAndStatusAsOneShortLine) {
    ask("USD");
    fetcher.answer("/0/public/Ticker", 200,
                   json({{"error",
                          {"EService:Unavailable\n2099-01-01 00:00:00.000 marrowfin[1:1] "
                           "FORGED LINE\x1b[31m"}}})
                       .dump());
    fetcher.answer("XML_daily", 200,
                   "<?xml version=\"1.0\" encoding=\"" + std::string(3 << 20, 'x') +
                       "\"?><ValCurs/>");
    fetcher.answer("eurofxref", FetchResult{0, "", "",
                                            "Recv failure\r\n\xff\xfe"
                                            "FORGED\x1b"});
    // One line per source, each under 400 bytes and free of control characters.
    ASSERT_EQ(log.size(), 3u);
    for (const std::string& line : log) {
        SCOPED_TRACE(line);
        EXPECT_LT(line.size(), 400u);
        EXPECT_TRUE(std::none_of(line.begin(), line.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
        }));
    }
    // The newline is written as the text \x0a and the escape byte as \x1b, so the upstream text
    // stays on one log line.
    EXPECT_EQ(log[0], "kraken: error: EService:Unavailable\\x0a2099-01-01 00:00:00.000 "
                      "marrowfin[1:1] FORGED LINE\\x1b[31m");

    const std::string status = *market->status()->body;
    EXPECT_LT(status.size(), 4096u) << "the whole page, not 3 MiB";
    json parsed;
    ASSERT_NO_THROW(parsed = json::parse(status)) << "valid UTF-8 JSON";
    // Bytes that are not UTF-8 become U+FFFD in the status JSON, so the page still parses.
    EXPECT_EQ(parsed["sources"]["ecb"]["lastError"],
              "Recv failure\\x0d\\x0a\xEF\xBF\xBD\xEF\xBF\xBD"
              "FORGED\\x1b");
}

TEST_F(LiveMarketTest, ReadingABigReplyHoldsNoClientUp) {
    ask("USD");
    fetcher.answerAll();
    // A good ticker with a member of 4 MiB nested two million deep: slow to read.
    std::string hostile(livefixture::kKraken);
    constexpr size_t kDepth = 2'000'000;
    // Inserted after the opening brace, so the reply remains a JSON object with a nested array two
    // million deep.
    hostile.insert(1, "\"extra\":" + std::string(kDepth, '[') + std::string(kDepth, ']') + ",");
    now += 30 * kSecond;
    // At 30 s on, Kraken and Bitstamp are due; the three Bitstamp answers leave only Kraken
    // pending.
    ask("USD"); // Kraken and Bitstamp are due again
    for (const char* fiat : {"/btcusd/", "/btceur/", "/btcgbp/"})
        fetcher.answer(fiat, 200, livefixture::kBitstampUsd);
    ASSERT_EQ(fetcher.pending(".test"), 1u);

    // Kraken's reply is read on the fetcher's thread while clients keep asking on this one:
    // none of them waits for the reading.
    std::atomic<bool> reading = true;
    std::atomic<int64_t> readingTook = 0;
    // The answer runs on this thread, so Kraken's reply is parsed here while the main loop keeps
    // asking.
    std::thread fetcherThread([&] {
        const auto start = std::chrono::steady_clock::now();
        fetcher.answer("/0/public/Ticker", 200, hostile);
        readingTook = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
        reading = false;
    });
    int64_t longest = 0;
    int asked = 0;
    // Keeps asking until the reading ends; every ask must still be answered at once from the
    // current figures.
    while (reading) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(askNow("USD").status(), 200);
        longest = std::max<int64_t>(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                                 std::chrono::steady_clock::now() - start)
                                                 .count());
        ++asked;
    }
    fetcherThread.join();
    EXPECT_GT(asked, 1);
    // No single ask may take even half as long as the whole read.
    EXPECT_LT(longest, readingTook / 2)
        << "a client waited " << longest << " us of the " << readingTook << " us of reading";
    EXPECT_EQ(askNow("USD").body()["data"]["source"], "kraken") << "and its figures are used";
}

TEST(RetryAfter, SecondsOrAnHttpDateUpToADay) {
    constexpr Micros kDay = 24 * 3600 * kSecond;
    // The steady clock counts from boot; the wall clock is the date.
    const ticker::Moment now{42 * kSecond, kStart};
    const auto dateIn = [](Micros from, Micros by) {
        const time_t seconds = static_cast<time_t>((from + by) / kSecond);
        tm utc{};
        gmtime_r(&seconds, &utc);
        char text[64];
        strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
        return std::string(text);
    };
    // Seconds are trimmed of spaces and may carry leading zeros. Any wait past a day, in seconds
    // or as a date, is cut to a day, even one overflowing 64 bits. A past date gives 0, and words,
    // a sign or empty text give no moment.
    const struct {
        std::string value;
        std::optional<Micros> wait;
    } cases[] = {
        {"120", 120 * kSecond},
        {" 0 ", 0},
        {"000000000000000000000045", 45 * kSecond},
        {"86400", kDay},
        {"86401", kDay},
        {"99999999999999999999999", kDay},
        {dateIn(kStart, 75 * kSecond), 75 * kSecond},
        {dateIn(kStart, -3600 * kSecond), 0},
        {dateIn(kStart, 2 * kDay), kDay},
        // Dates so far ahead that their microseconds do not fit in 64 bits.
        {"Sun, 06 Nov 999999 08:49:37 GMT", kDay},
        {"Fri, 31 Dec 9999 23:59:59 GMT", kDay},
        {"soon", std::nullopt},
        {"-5", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const auto moment = ticker::retryAfterMoment(c.value, now);
        ASSERT_EQ(moment.has_value(), c.wait.has_value());
        if (moment) {
            // The moment is on the steady clock, so the wait is its distance from now.steady.
            EXPECT_EQ(*moment - now.steady, *c.wait);
        }
    }
}

TEST(SourceSchedule, BacksOffExponentiallyWithJitterUpToTenMinutes) {
    // Each wait is 15 s doubled per failure and capped at 300 s, then scaled by 1 + jitter. With
    // 0.5, the first is 22.5 s, rounded to 23, and the cap becomes 450.
    const struct {
        double jitter;
        std::vector<int> waits; // seconds after each failure in a row
    } cases[] = {
        {0.0, {15, 30, 60, 120, 240, 300, 300}},
        {0.999999, {30, 60, 120, 240, 480, 600, 600}},
        {0.5, {23, 45, 90, 180, 360, 450, 450}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.jitter);
        // 30 s is the fresh interval, as the success check below shows; jitter comes from the
        // case.
        ticker::SourceSchedule schedule(30 * kSecond, 10 * kSecond, [&] { return c.jitter; });
        Micros now = kStart;
        for (const int wait : c.waits) {
            schedule.started(now);
            schedule.finished(now, false);
            // Adding half a second before dividing rounds to the nearest second.
            EXPECT_EQ((schedule.next() - now + kSecond / 2) / kSecond, wait); // to the second
            now = schedule.next();
        }
        schedule.started(now);
        schedule.finished(now + kSecond, true);
        // The next fetch falls 30 s after the start, not after the finish a second later.
        EXPECT_EQ(schedule.next(), now + 30 * kSecond) << "a success ends the backoff";
        EXPECT_EQ(schedule.failuresInARow(), 0);
    }
}

TEST_F(LiveMarketTest, AReplyStaysRightForWhatIsLeftOfTheFreshWindow) {
    ask("USD");
    fetcher.answerAll();
    const Answered first = askNow("USD");
    ASSERT_EQ(first.status(), 200);
    EXPECT_EQ(first.reply->maxAge, 30) << "fetched just now, --fresh 30";
    EXPECT_EQ(first.reply->lastModified, kStart);
    const std::string tag = first.reply->etag;
    ASSERT_FALSE(tag.empty());

    // maxAge counts whole seconds left of the 30 s window: 17.5 s left gives 17, and one
    // microsecond left still gives 1.
    const struct {
        Micros at; // since the fetch
        int maxAge;
    } moments[] = {{12 * kSecond + kSecond / 2, 17}, {29 * kSecond, 1}, {30 * kSecond - 1, 1}};
    for (const auto& [at, maxAge] : moments) {
        SCOPED_TRACE(at);
        now = kStart + at;
        const Answered later = askNow("USD");
        EXPECT_EQ(later.reply->maxAge, maxAge);
        EXPECT_EQ(later.reply->etag, tag) << "the same figures, another \"now\"";
        EXPECT_NE(later.body()["data"]["now"], first.body()["data"]["now"]);
    }

    // Past the window the next request fetches again: the same figures keep their tag,
    // though fetched later; other figures get another.
    now = kStart + 31 * kSecond;
    ask("USD");
    fetcher.answerAll();
    const Answered refetched = askNow("USD");
    // The same figures fetched again keep the tag, while lastModified moves to the new fetch and
    // maxAge starts over at 30.
    EXPECT_EQ(refetched.reply->etag, tag);
    EXPECT_EQ(refetched.reply->lastModified, kStart + 31 * kSecond);
    EXPECT_EQ(refetched.reply->maxAge, 30);

    now += 31 * kSecond;
    ask("USD");
    std::string moved(livefixture::kKraken);
    // One Kraken price changes in the fixture, so the tag must differ.
    moved.replace(moved.find("60000.10000"), 11, "60000.20000");
    fetcher.answerAll(moved);
    EXPECT_NE(askNow("USD").reply->etag, tag);
}
