// `marrowfin ticker-service --market live` as a process, against loopback fakes of its
// four sources.

#include "Currencies.h"
#include "FakeUpstream.h"
#include "LiveFixtures.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

using nlohmann::json;
using tickertest::FakeUpstream;
using tickertest::ServiceProcess;

namespace {

// Starts a live-market service bound to loopback on port 0, so the system picks a free port that
// waitForPort reads back; the fake's upstream arguments come next and any extra arguments come
// last, each string moved into place.
std::vector<std::string> liveArgs(const FakeUpstream& upstream,
                                  std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--market", "live", "--bind", "127.0.0.1", "--port", "0"};
    for (std::string& arg : upstream.upstreamArgs())
        args.push_back(std::move(arg));
    for (std::string& arg : more)
        args.push_back(std::move(arg));
    return args;
}

std::string tickerPath(std::string_view code) {
    // For example, "USD" gives "/api/2/BTCUSD/money/ticker".
    return "/api/2/BTC" + std::string(code) + "/money/ticker";
}

// The lines of a log, each checked to be as every Marrowfin program writes them:
// "YYYY-MM-DD HH:MM:SS.mmm marrowfin[PID:TID] MESSAGE"; gives the messages.
std::vector<std::string> logMessages(const std::string& log) {
    // Compiled once for every call; the captured message may hold no control character (0x00 to
    // 0x1f, or 0x7f), so a raw newline or escape inside a message fails the match, while its
    // backslash-escaped text passes.
    static const std::regex line(
        R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} marrowfin\[[0-9]+:[0-9]+\] ([^\x00-\x1f\x7f]*))");
    std::vector<std::string> messages;
    size_t start = 0;
    // Splits on '\n', leaving start one past the last newline; an empty log yields no lines and
    // start stays 0, which equals its size.
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string text = log.substr(start, end - start);
        std::smatch match;
        EXPECT_TRUE(std::regex_match(text, match, line)) << text;
        // A line that fails the pattern is kept whole, so the later comparison shows what was
        // written.
        messages.push_back(match.size() > 1 ? match[1].str() : text);
    }
    EXPECT_EQ(start, log.size()) << "a last line without its newline";
    return messages;
}

} // namespace

TEST(LiveService, ServesEveryCodeAndItsStatusFromTheSources) {
    FakeUpstream upstream;
    ServiceProcess service(liveArgs(upstream));
    const int port = service.waitForPort();
    // A port of 0 or less means the service never reported one, and its stderr is printed to show
    // why.
    ASSERT_GT(port, 0) << service.readStderr();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);

    // Only these codes have their source checked; every other code is checked only for a 200 reply
    // carrying its own currency.
    const std::map<std::string_view, std::string_view> sources = {
        {"USD", "kraken"},     {"JPY", "kraken"},     {"DKK", "kraken+ecb"},
        {"THB", "kraken+ecb"}, {"RUB", "kraken+cbr"},
    };
    for (const ticker::Currency& currency : ticker::currencies()) {
        SCOPED_TRACE(std::string(currency.code));
        const auto response = client.Get(tickerPath(currency.code));
        ASSERT_TRUE(response);
        ASSERT_EQ(response->status, 200) << response->body;
        const json data = json::parse(response->body)["data"];
        EXPECT_EQ(data["last"]["currency"], currency.code);
        if (const auto found = sources.find(currency.code); found != sources.end()) {
            EXPECT_EQ(data["source"], found->second);
        }
    }
    // Kraken's dollar last times the Bank of Russia's rate: 60000.1 x 91.2345 = 5474079.12345.
    EXPECT_EQ(json::parse(client.Get(tickerPath("RUB"))->body)["data"]["last"]["value"],
              "5474079.12345");

    const auto status = client.Get("/status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->status, 200);
    EXPECT_EQ(status->get_header_value("Cache-Control"), "no-store");
    const json sourcesState = json::parse(status->body)["sources"];
    // Bitstamp, not needed here, may still be on its second or third request.
    for (const char* name : {"kraken", "ecb", "cbr"})
        EXPECT_EQ(sourcesState[name]["state"], "ok") << name;
    // Bitstamp's three URLs are listed even though it may not have answered any of them yet.
    EXPECT_EQ(sourcesState["bitstamp"]["urls"].size(), 3u);
    // One request each, for seventeen client requests.
    for (const auto& [path, count] : upstream.counts())
        EXPECT_EQ(count, 1u) << path;
}

TEST(LiveService, ManyClientsOnAColdCacheMakeOneUpstreamRequest) {
    FakeUpstream upstream;
    // Kraken keeps its reply until every client is on its way.
    upstream.set(FakeUpstream::kKrakenPath, {200, std::string(livefixture::kKraken), "", true});
    ServiceProcess service(liveArgs(upstream));
    const int port = service.waitForPort();
    ASSERT_GT(port, 0) << service.readStderr();

    // Three clients per code: i % 16 cycles through the sixteen currencies.
    constexpr int kClients = 48;
    std::vector<int> statuses(kClients, 0);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // Each thread writes only its own slot of statuses, so no lock is needed; a slot stays 0
        // when no response arrives.
        clients.emplace_back([&statuses, port, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(10);
            const auto code = ticker::currencies()[static_cast<size_t>(i) % 16].code;
            if (const auto response = client.Get(tickerPath(code)))
                statuses[static_cast<size_t>(i)] = response->status;
        });
    }
    // The held Kraken reply is released only after the service has sent its request, so the
    // clients pile up on a fetch that is in flight.
    ASSERT_TRUE(upstream.waitForCount(FakeUpstream::kKrakenPath, 1));
    upstream.release();
    for (std::thread& client : clients)
        client.join();
    for (int i = 0; i < kClients; ++i)
        EXPECT_EQ(statuses[static_cast<size_t>(i)], 200) << "client " << i;
    // One request per path means the concurrent clients shared a single fetch rather than each
    // starting one.
    for (const auto& [path, count] : upstream.counts())
        EXPECT_EQ(count, 1u) << path;
}

TEST(LiveService, ABrokenSourceFallsBackAndIsLoggedOnce) {
    FakeUpstream upstream;
    // A 200 status whose body is HTML, so the failure shows up only when the body is parsed.
    upstream.set(FakeUpstream::kKrakenPath,
                 {200, "<html><body>Bad Gateway</body></html>", "", false});
    ServiceProcess service(liveArgs(upstream));
    const int port = service.waitForPort();
    ASSERT_GT(port, 0) << service.readStderr();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    // Three requests, each served by Bitstamp, while the log below must still hold a single Kraken
    // line.
    for (int i = 0; i < 3; ++i) {
        const auto response = client.Get(tickerPath("USD"));
        ASSERT_TRUE(response);
        ASSERT_EQ(response->status, 200) << response->body;
        EXPECT_EQ(json::parse(response->body)["data"]["source"], "bitstamp");
    }
    const json kraken = json::parse(client.Get("/status")->body)["sources"]["kraken"];
    EXPECT_EQ(kraken["state"], "failing");
    EXPECT_EQ(kraken["lastError"], "the reply is not a JSON object");

    service.signal(SIGTERM);
    // Stderr is read only after a clean exit, so the log is complete when it is compared.
    ASSERT_EQ(service.waitForExit(), 0);
    const std::string log = service.readStderr();
    EXPECT_EQ(logMessages(log), std::vector<std::string>{"kraken: the reply is not a JSON object"});
}

// Kraken's replies built to break the service: it keeps serving from Bitstamp, its /status
// stays valid JSON, its log lines stay lines, and it stops cleanly.
TEST(LiveService, SurvivesHostileRepliesUnderTheCap) {
    // The error entry sits this many arrays deep; the logged text names only "(an array)" instead
    // of its contents.
    constexpr size_t kDeep = 100'000;
    const struct {
        const char* what;
        std::string body;
        std::string logged;
    } cases[] = {
        {"an error entry nested 100,000 deep",
         R"({"error":[)" + std::string(kDeep, '[') + "1" + std::string(kDeep, ']') + "]}",
         "kraken: error: (an array)"},
        {"an error forging a log line with a terminal escape",
         json({{"error",
                {"EService:Unavailable\n2099-01-01 00:00:00.000 marrowfin[1:1] FORGED "
                 "LINE\x1b[31m"}}})
             .dump(),
         "kraken: error: EService:Unavailable\\x0a2099-01-01 00:00:00.000 marrowfin[1:1] FORGED "
         "LINE\\x1b[31m"},
    };
    // Each case gets a fresh fake and a fresh process, so the log holds only that case's line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeUpstream upstream;
        upstream.set(FakeUpstream::kKrakenPath, {200, c.body, "", false});
        ServiceProcess service(liveArgs(upstream));
        const int port = service.waitForPort();
        ASSERT_GT(port, 0) << service.readStderr();
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10);
        const auto usd = client.Get(tickerPath("USD"));
        ASSERT_TRUE(usd);
        EXPECT_EQ(usd->status, 200) << usd->body;
        const auto status = client.Get("/status");
        ASSERT_TRUE(status);
        EXPECT_EQ(json::parse(status->body)["sources"]["kraken"]["state"], "failing");

        service.signal(SIGTERM);
        ASSERT_EQ(service.waitForExit(), 0);
        // The newline and ESC in the second case come out as the escapes \x0a and \x1b, which
        // keeps the message on one line that logMessages accepts.
        EXPECT_EQ(logMessages(service.readStderr()), std::vector<std::string>{c.logged});
    }
}

TEST(LiveService, NoExchangeDataIs503WithAJsonErrorAndNoRequestBeforeRetryAfter) {
    FakeUpstream upstream;
    // Both exchanges that can give a dollar answer 503 with Retry-After set to 120 seconds.
    for (const char* path : {FakeUpstream::kKrakenPath, FakeUpstream::kBitstampUsdPath})
        upstream.set(path, {503, "down for maintenance", "120", false});
    ServiceProcess service(liveArgs(upstream));
    const int port = service.waitForPort();
    ASSERT_GT(port, 0) << service.readStderr();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);
    const auto response = client.Get(tickerPath("USD"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 503);
    const json body = json::parse(response->body);
    EXPECT_EQ(body["result"], "error");
    // An error reply carries a result of "error" and no data member at all.
    EXPECT_FALSE(body.contains("data"));
    EXPECT_TRUE(response->has_header("Retry-After"));
    // No cache may keep it: the next request may find data.
    EXPECT_EQ(response->get_header_value("Cache-Control"), "no-store");
    // An ETag would let a client revalidate a reply that holds no data.
    EXPECT_FALSE(response->has_header("ETag"));
    // Asked again at once: the sources said to wait two minutes, so nobody asks them.
    EXPECT_EQ(client.Get(tickerPath("USD"))->status, 503);
    // Each source's count is still 1 after the second client request.
    EXPECT_EQ(upstream.count(FakeUpstream::kKrakenPath), 1u);
    EXPECT_EQ(upstream.count(FakeUpstream::kBitstampUsdPath), 1u);
}

TEST(LiveService, SigtermWhileAFetchHangsExitsPromptly) {
    FakeUpstream upstream;
    // Kraken holds an empty reply indefinitely, so the service's fetch hangs until the service
    // stops.
    upstream.set(FakeUpstream::kKrakenPath, {200, "", "", true});
    ServiceProcess service(liveArgs(upstream));
    const int port = service.waitForPort();
    ASSERT_GT(port, 0) << service.readStderr();
    std::thread client([port] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(10);
        client.Get(tickerPath("USD"));
    });
    // Signalling only after Kraken has the request makes sure a fetch is in flight when SIGTERM
    // arrives.
    ASSERT_TRUE(upstream.waitForCount(FakeUpstream::kKrakenPath, 1));

    const auto signalled = std::chrono::steady_clock::now();
    service.signal(SIGTERM);
    // Eight seconds is the most the test waits for the exit.
    const auto status = service.waitForExit(std::chrono::seconds(8));
    const auto took = std::chrono::steady_clock::now() - signalled;
    EXPECT_EQ(status, 0) << service.readStderr();
    // Far below the 10 s a fetch may take: the stop does not wait for it.
    EXPECT_LT(took, std::chrono::seconds(4));
    // The client thread ends when the service goes away, or after its 10 s read timeout at most.
    client.join();
}

TEST(LiveService, CommandLineErrorsAreOneLineAndExit2) {
    // Each case is one bad command line; SCOPED_TRACE names it by its last argument.
    const std::vector<std::string> cases[] = {
        {"--market", "imaginary"},
        {"--market", "live", "--upstream", "coinbase=http://127.0.0.1:1"},
        {"--market", "live", "--upstream", "kraken"},
        {"--market", "live", "--upstream", "kraken=ftp://127.0.0.1/"},
        {"--market", "live", "--fresh", "0"},
        {"--market", "live", "--stale", "soon"},
        {"--market", "live", "--fresh", "60", "--stale", "30"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args.back());
        ServiceProcess service(args);
        EXPECT_EQ(service.waitForExit(), 2);
        const std::string error = service.readStderr();
        // Exactly one newline: the error is one complete line and nothing more.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_TRUE(error.starts_with("marrowfin ticker-service: ")) << error;
    }
}
