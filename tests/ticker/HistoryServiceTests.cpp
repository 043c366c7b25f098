// The live market's price history, as a process: filled from Kraken's candles (fakes on
// loopback), served as a chart and as each ticker's 24-hour change.

#include "FakeUpstream.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <thread>

using nlohmann::json;
using tickertest::FakeUpstream;
using tickertest::ServiceProcess;

namespace {

constexpr int64_t kScale = 100'000;
constexpr int64_t kCandle = 300;

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "61003.70000" as hundred-thousandths.
int64_t units(const std::string& text) {
    const size_t point = text.find('.');
    std::string fraction = text.substr(point + 1);
    fraction.resize(5, '0');
    return std::stoll(text.substr(0, point)) * kScale + std::stoll(fraction);
}

std::string text(int64_t value) {
    const bool negative = value < 0;
    const int64_t magnitude = negative ? -value : value;
    std::string fraction = std::to_string(magnitude % kScale);
    fraction.insert(0, 5 - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / kScale) + "." + fraction;
}

// Five-minute candles of the last 26 hours, each closing at its own price; and the reply
// that carries them, with a duplicate of the last one at its end.
struct Candles {
    std::map<int64_t, int64_t> closeAt; // closing moment -> price in hundred-thousandths
    std::string body;
};

Candles candles(const std::string& pair, int64_t base, int64_t now) {
    Candles made;
    std::string list;
    const int64_t first = (now - 26 * 3600) / kCandle * kCandle;
    std::string last;
    for (int64_t time = first, i = 0; time <= now - kCandle; time += kCandle, ++i) {
        const int64_t price = (base + i) * kScale + 25'000; // base + i + 0.25
        made.closeAt[time + kCandle] = price;
        last = "[" + std::to_string(time) + ",\"1\",\"1\",\"1\",\"" + text(price) +
               "\",\"1\",\"1\",5]";
        list += (list.empty() ? "" : ",") + last;
    }
    made.body = R"({"error":[],"result":{")" + pair + R"(":[)" + list + "," + last +
                R"(],"last":)" + std::to_string(first) + "}}";
    return made;
}

std::vector<std::string> liveArgs(const FakeUpstream& upstream, const std::string& file) {
    std::vector<std::string> args = {"--market", "live", "--port", "0", "--history", file};
    for (std::string& arg : upstream.upstreamArgs())
        args.push_back(std::move(arg));
    return args;
}

// GETs `path` until `holds` says yes of its body, or ten seconds have passed.
json waitFor(httplib::Client& client, const std::string& path,
             const std::function<bool(const json&)>& holds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    json body;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto response = client.Get(path);
        if (response && response->status == 200) {
            body = json::parse(response->body);
            if (holds(body))
                return body;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return body;
}

} // namespace

TEST(LiveHistory, CandlesFillTheChartAndTheDaysChange) {
    FakeUpstream upstream;
    const int64_t started = nowSeconds();
    const Candles eur = candles("XXBTZEUR", 50000, started);
    upstream.set(std::string(FakeUpstream::kCandlesPath) + "?pair=XBTEUR",
                 {200, eur.body, "", false});
    tickertest::ServiceHome home;
    ServiceProcess service(liveArgs(upstream, home.path() + "/history.sqlite"), home);
    const int port = service.waitForPort();
    ASSERT_GT(port, 0) << service.readStderr();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(10);

    // The ticker's last, as the fake Kraken gives it; the day before, from the candles.
    const json ticker = waitFor(client, "/api/2/BTCEUR/money/ticker", [](const json& body) {
        return body["data"].contains("change_24h");
    });
    ASSERT_TRUE(ticker["data"].contains("change_24h")) << ticker.dump();
    const int64_t last = units(ticker["data"]["last"]["value"]);
    const int64_t now = std::stoll(ticker["data"]["now"].get<std::string>()) / 1'000'000;
    auto nearest = eur.closeAt.begin();
    for (auto at = eur.closeAt.begin(); at != eur.closeAt.end(); ++at) {
        if (std::llabs(at->first - (now - 86400)) < std::llabs(nearest->first - (now - 86400)))
            nearest = at;
    }
    const json& change = ticker["data"]["change_24h"];
    EXPECT_EQ(change["value"], text(last - nearest->second));
    const double percent =
        100.0 * static_cast<double>(last - nearest->second) / static_cast<double>(nearest->second);
    EXPECT_NEAR(std::stod(change["percent"].get<std::string>()), percent, 0.005001);
    EXPECT_EQ(change["display"].get<std::string>().front(), last >= nearest->second ? '+' : '-');

    // The chart: every point a candle's close (or the ticker's own price), one for each
    // bucket of 24 * 12 s, the bucket's last.
    const json chart = waitFor(client, "/api/2/BTCEUR/money/history?hours=24",
                               [](const json& body) { return !body["data"]["points"].empty(); });
    EXPECT_EQ(chart["data"]["currency"], "EUR");
    const json& points = chart["data"]["points"];
    ASSERT_GT(points.size(), 200u);
    EXPECT_LE(points.size(), 300u);
    constexpr int64_t width = 24 * 12;
    int64_t previous = 0;
    for (const json& point : points) {
        const int64_t at = point[0];
        const int64_t price = units(point[1]);
        SCOPED_TRACE(point.dump());
        EXPECT_GT(at / width, previous / width); // oldest first, a bucket each
        previous = at;
        EXPECT_GE(at, now - 86400 - width);
        if (const auto found = eur.closeAt.find(at); found != eur.closeAt.end()) {
            EXPECT_EQ(price, found->second);
            // No later candle in its bucket.
            const auto next = std::next(found);
            EXPECT_TRUE(next == eur.closeAt.end() || next->first / width != at / width ||
                        next->first > now);
        } else {
            EXPECT_EQ(price, last); // the ticker's own price, recorded as fetched
            EXPECT_GE(at, started);
        }
    }

    // DKK: the euro candles times the ECB's rate (the fake's 7.4604), rounded once.
    const json dkk = waitFor(client, "/api/2/BTCDKK/money/history?hours=1",
                             [](const json& body) { return !body["data"]["points"].empty(); });
    ASSERT_FALSE(dkk["data"]["points"].empty());
    const json& first = dkk["data"]["points"][0];
    ASSERT_TRUE(eur.closeAt.contains(first[0].get<int64_t>()));
    const __int128 exact = static_cast<__int128>(eur.closeAt.at(first[0])) * 74604;
    EXPECT_EQ(units(first[1]), static_cast<int64_t>((exact + 5000) / 10000)); // no ties here

    // What the cache is told; what was refused.
    const auto head = client.Head("/api/2/BTCEUR/money/history");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_TRUE(head->has_header("ETag"));
    EXPECT_TRUE(head->get_header_value("Cache-Control").starts_with("public, max-age="));
    httplib::Headers same = {{"If-None-Match", head->get_header_value("ETag")}};
    EXPECT_EQ(client.Get("/api/2/BTCEUR/money/history", same)->status, 304);
    for (const char* bad : {"?hours=0", "?hours=745", "?hours=x", "?hours=2&hours=2"})
        EXPECT_EQ(client.Get(std::string("/api/2/BTCEUR/money/history") + bad)->status, 400) << bad;
    EXPECT_EQ(client.Get("/api/2/BTCXYZ/money/history")->status, 404);
    const json status = json::parse(client.Get("/status")->body);
    EXPECT_EQ(status["history"]["state"], "ok") << status.dump();
    EXPECT_LE(upstream.count(std::string(FakeUpstream::kCandlesPath) + "?pair=XBTEUR"), 1u);

    service.signal(SIGTERM);
    ASSERT_EQ(service.waitForExit(), 0);
    const std::string log = service.readStderr();
    EXPECT_NE(log.find("kraken candles EUR: refused 1 of " +
                       std::to_string(eur.closeAt.size() + 1) + " candles: 1 duplicated"),
              std::string::npos)
        << log;
}

// Two services on one file: the second serves its tickers without a history, and says so.
TEST(LiveHistory, ASecondServiceOnTheFileServesWithoutHistory) {
    tickertest::ServiceHome home;
    const std::string file = home.path() + "/history.sqlite";
    ServiceProcess first({"--port", "0", "--history", file}, home);
    ASSERT_GT(first.waitForPort(), 0);
    ServiceProcess second({"--port", "0", "--history", file}, home);
    const int port = second.waitForPort();
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const json status = waitFor(
        client, "/status", [](const json& body) { return body["history"]["state"] != "opening"; });
    EXPECT_EQ(status["history"]["state"], "off") << status.dump();
    const auto ticker = client.Get("/api/2/BTCEUR/money/ticker");
    ASSERT_TRUE(ticker);
    EXPECT_EQ(ticker->status, 200);
    EXPECT_FALSE(json::parse(ticker->body)["data"].contains("change_24h"));
    const auto chart = client.Get("/api/2/BTCEUR/money/history");
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->status, 503);
    EXPECT_EQ(chart->get_header_value("Cache-Control"), "no-store");
}
