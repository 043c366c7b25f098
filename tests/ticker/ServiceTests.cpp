/*
 * Tests the real ticker service over HTTP. The TickerService fixture starts one child per test on
 * a port the service picks, with a fixed seed, and waits for its listening line. Tests then talk
 * to it with httplib clients, or with RawConnection where exact bytes on one connection matter.
 * They check every currency's reply, HEAD, 404 and 405 answers and their Cache-Control, 64
 * keep-alive clients at once, and conditional requests. Tests that start their own children cover
 * signals, equal seeds, command-line errors, a port in use and help.
 */
#include "Currencies.h"
#include "RawConnection.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <chrono>
#include <string>

using nlohmann::json;
using tickertest::RawConnection;
using tickertest::ServiceProcess;
using tickertest::tickerPath;

namespace {

class TickerService : public testing::Test {
protected:
    // SetUp runs after the member initialiser has started the child. A port of 0 means the first
    // stdout line was not the listening line, and the child's stderr is printed to explain why.
    void SetUp() override {
        port = service.waitForPort();
        ASSERT_GT(port, 0) << service.readStderr();
    }

    // "--port 0" lets the service choose a free port, which it reports in its first line; the seed
    // fixes the simulated figures.
    ServiceProcess service{{"--port", "0", "--seed", "17"}};
    int port = 0;
};

} // namespace

TEST_F(TickerService, EveryCurrencyAnswersItsTicker) {
    httplib::Client client("127.0.0.1", port);
    // Every currency from the shared list must answer; SCOPED_TRACE names the code in any failure.
    for (const ticker::Currency& currency : ticker::currencies()) {
        SCOPED_TRACE(std::string(currency.code));
        const auto result = client.Get(tickerPath(currency.code));
        // ASSERT ends the test here, because the dereferences below need a reply.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const json reply = json::parse(result->body);
        EXPECT_EQ(reply["result"], "success");
        const json& data = reply.at("data");
        // The seven priced fields each carry the currency code and string display and value; vol,
        // now and dataUpdateTime are checked only for being strings.
        for (const char* name : {"last", "high", "low", "avg", "vwap", "buy", "sell"}) {
            EXPECT_EQ(data.at(name).at("currency"), currency.code) << name;
            EXPECT_TRUE(data.at(name).at("display").is_string()) << name;
            EXPECT_TRUE(data.at(name).at("value").is_string()) << name;
        }
        EXPECT_TRUE(data.at("vol").at("value").is_string());
        EXPECT_TRUE(data.at("now").is_string());
        EXPECT_TRUE(data.at("dataUpdateTime").is_string());
    }
}

TEST_F(TickerService, HeadSendsTheHeadersOfTheReplyAndNoBody) {
    RawConnection connection(port);
    ASSERT_TRUE(connection.connected());
    // HEAD then GET on one keep-alive connection: a body sent after HEAD's headers would
    // reach us before the GET's status line.
    ASSERT_TRUE(connection.send("HEAD " + tickerPath("EUR") + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string head = connection.response(true, std::chrono::seconds(5));
    ASSERT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    EXPECT_NE(head.find("Content-Type: application/json\r\n"), std::string::npos);
    EXPECT_NE(head.find("Content-Length: "), std::string::npos);
    ASSERT_TRUE(connection.send("GET " + tickerPath("EUR") + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    const std::string get = connection.response(false, std::chrono::seconds(5));
    ASSERT_TRUE(get.starts_with("HTTP/1.1 200 OK\r\n")) << get;
    // The GET reply must end with its JSON body's closing "}}", and nothing may follow it. Any
    // body bytes sent after HEAD would have pushed this reply later or left bytes over.
    EXPECT_TRUE(get.ends_with("}}"));
    EXPECT_EQ(connection.leftover(), "");
}

TEST_F(TickerService, OtherPathsAreNotFound) {
    httplib::Client client("127.0.0.1", port);
    // Each path differs from a valid ticker path in one way: an unknown code, a lower-case code, a
    // longer code, a trailing slash, a shorter path, another API version, or percent-encoded bytes
    // in the code.
    const char* const paths[] = {
        "/",
        "/api/2/BTCXYZ/money/ticker",
        "/api/2/BTCeur/money/ticker",
        "/api/2/BTCEURO/money/ticker",
        "/api/2/BTCEUR/money/ticker/",
        "/api/2/BTCEUR/money",
        "/api/1/BTCEUR/money/ticker",
        "/api/2/BTC%FF%FE/money/ticker",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const auto result = client.Get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const json reply = json::parse(result->body);
        EXPECT_EQ(reply["result"], "error");
        EXPECT_TRUE(reply["error"].is_string());
    }
    // A query does not change the path.
    const auto withQuery = client.Get(tickerPath("USD") + "?x=1");
    ASSERT_TRUE(withQuery);
    // The query string is ignored when the path is matched, so this is a normal 200.
    EXPECT_EQ(withQuery->status, 200);
}

TEST_F(TickerService, OtherMethodsOnTheTickerAreNotAllowed) {
    httplib::Client client("127.0.0.1", port);
    const std::string path = tickerPath("USD");
    // All four requests are made in turn on one client before any result is checked.
    const httplib::Result results[] = {
        client.Post(path, "{}", "application/json"),
        client.Put(path, "{}", "application/json"),
        client.Delete(path),
        client.Options(path),
    };
    for (const auto& result : results) {
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 405);
        // Allow lists the two methods the ticker path takes.
        EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD");
        EXPECT_EQ(json::parse(result->body)["result"], "error");
    }
    // Elsewhere the path decides first.
    const auto elsewhere = client.Post("/nothing", "{}", "application/json");
    ASSERT_TRUE(elsewhere);
    // An unknown path gives 404 even for POST, not 405.
    EXPECT_EQ(elsewhere->status, 404);
}

TEST_F(TickerService, ServesSixtyFourKeepAliveClientsAtOnce) {
    // Each open keep-alive connection holds a pool thread, so a pool smaller than the
    // number of clients leaves the last ones unanswered until the first ones close.
    constexpr int kClients = 64;
    // All 64 connections are opened before any request, so all of them are held open at the same
    // time.
    std::vector<std::unique_ptr<RawConnection>> connections;
    for (int i = 0; i < kClients; ++i) {
        connections.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(connections.back()->connected());
    }
    const std::string request = "GET " + tickerPath("GBP") + " HTTP/1.1\r\nHost: x\r\n\r\n";
    // The second round shows that each connection is still usable after its first reply, which
    // means it was kept alive.
    for (int round = 0; round < 2; ++round) {
        // Every request is sent before any response is read, so all 64 must be served together.
        for (auto& connection : connections)
            ASSERT_TRUE(connection->send(request));
        for (int i = 0; i < kClients; ++i) {
            SCOPED_TRACE(testing::Message() << "round " << round << " client " << i);
            const std::string response =
                connections[static_cast<size_t>(i)]->response(false, std::chrono::seconds(3));
            EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n"));
        }
    }
}

TEST(TickerServiceProcess, StopsCleanlyOnSigintAndSigterm) {
    // Each signal gets a fresh service.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ServiceProcess service({});
        const int port = service.waitForPort();
        ASSERT_GT(port, 0);
        // With a client connected and idle, the way a widget leaves it.
        httplib::Client client("127.0.0.1", port);
        // Keep-alive leaves an idle connection open when the signal arrives; exit status 0 shows
        // the service still stops with it open.
        client.set_keep_alive(true);
        ASSERT_TRUE(client.Get(tickerPath("USD")));
        service.signal(signal);
        // waitForExit gives no value for a death by signal, so an equal 0 shows a normal exit from
        // the service's own handling.
        EXPECT_EQ(service.waitForExit(), 0);
    }
}

TEST(TickerServiceProcess, SameSeedSameSecondSameNumbers) {
    // Two services with the same seed, started one right after the other.
    ServiceProcess first({"--seed", "5"});
    ServiceProcess second({"--seed", "5"});
    const int a = first.waitForPort();
    const int b = second.waitForPort();
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    httplib::Client clientA("127.0.0.1", a);
    httplib::Client clientB("127.0.0.1", b);
    // The two answers may straddle a second; then the next pair cannot.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto ra = clientA.Get(tickerPath("JPY"));
        const auto rb = clientB.Get(tickerPath("JPY"));
        ASSERT_TRUE(ra);
        ASSERT_TRUE(rb);
        const json da = json::parse(ra->body)["data"];
        const json db = json::parse(rb->body)["data"];
        // A different dataUpdateTime means the two replies came in different seconds, so the pair
        // is taken again; at most two pairs are tried.
        if (da["dataUpdateTime"] != db["dataUpdateTime"])
            continue;
        EXPECT_EQ(da["last"], db["last"]);
        EXPECT_EQ(da["vol"], db["vol"]);
        return;
    }
    // Reached only when both pairs crossed a second.
    ADD_FAILURE() << "no two answers in the same second";
}

TEST(TickerServiceProcess, CommandLineErrors) {
    // Exit status 2 marks a rejected command line; 1 marks a bind failure.
    struct Case {
        std::vector<std::string> args;
        int status;
    } const cases[] = {
        {{"--port", "abc"}, 2},          {{"--port", "70000"}, 2},
        {{"--seed", "-1x"}, 2},          {{"--colour"}, 2},
        {{"--max-connections", "0"}, 2}, {{"--head-timeout", "0"}, 2},
        {{"--market", "imaginary"}, 2},  {{"extra"}, 2},
        {{"--bind", "203.0.113.1"}, 1}, // an address this host does not have
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        ServiceProcess service(c.args);
        // Each case gets a new child. An empty readLine means nothing came on stdout before end of
        // file or the deadline.
        EXPECT_EQ(service.readLine(), "");
        EXPECT_EQ(service.waitForExit(), c.status);
        const std::string error = service.readStderr();
        EXPECT_TRUE(error.starts_with("marrowfin ticker-service: ")) << error;
        // Exactly one newline means the message is a single line.
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    }
}

TEST(TickerServiceProcess, PortInUseIsABindFailure) {
    ServiceProcess first({});
    const int port = first.waitForPort();
    ASSERT_GT(port, 0);
    // The second service asks for the port the first one holds, so its bind fails with status 1
    // and a message naming that port.
    ServiceProcess second({"--port", std::to_string(port)});
    EXPECT_EQ(second.waitForExit(), 1);
    const std::string error = second.readStderr();
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

TEST(TickerServiceProcess, HelpGoesToStdoutAndSucceeds) {
    ServiceProcess service({"--help"});
    // The help text goes to stdout; its first line must contain the phrase, and the exit status
    // must be 0.
    EXPECT_NE(service.readLine().find("Serve BTC ticker replies"), std::string::npos);
    EXPECT_EQ(service.waitForExit(), 0);
}

// What a cache in front of the service reads from each reply.
TEST_F(TickerService, TickerRepliesCarryTheirFreshnessAndValidators) {
    httplib::Client client("127.0.0.1", port);
    const auto eur = client.Get(tickerPath("EUR"));
    ASSERT_TRUE(eur);
    ASSERT_EQ(eur->status, 200);
    // The simulated market moves every second.
    EXPECT_EQ(eur->get_header_value("Cache-Control"), "public, max-age=1");
    // The test expects an ETag of exactly 18 characters.
    EXPECT_EQ(eur->get_header_value("ETag").size(), 18u);
    EXPECT_TRUE(eur->has_header("Last-Modified"));

    // HEAD: the same head, Content-Length that of the body it leaves out.
    const auto head = client.Head(tickerPath("EUR"));
    ASSERT_TRUE(head);
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
    // HEAD's Content-Length is compared with the byte length of the GET body fetched just before
    // it.
    EXPECT_EQ(head->get_header_value("Content-Length"), std::to_string(eur->body.size()));
    EXPECT_EQ(head->get_header_value("Cache-Control"), "public, max-age=1");
    EXPECT_TRUE(head->has_header("ETag"));
}

TEST_F(TickerService, ConditionalRequestsGet304WhileTheFiguresHold) {
    httplib::Client client("127.0.0.1", port);
    const std::string path = tickerPath("GBP");
    // {If-None-Match, If-Modified-Since, status}; "TAG" and "DATE" stand for the validators
    // of a 200 just before.
    const struct {
        const char* ifNoneMatch;
        const char* ifModifiedSince;
        int status;
    } cases[] = {
        {"TAG", nullptr, 304},
        {"W/TAG", nullptr, 304},
        {"\"nope\", TAG", nullptr, 304},
        {"*", nullptr, 304},
        {"\"nope\"", nullptr, 200},
        {nullptr, "DATE", 304},
        {nullptr, "Thu, 01 Jan 1970 00:00:00 GMT", 200},
        {"\"nope\"", "DATE", 200}, // If-None-Match, when there, decides alone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ifNoneMatch ? c.ifNoneMatch : "-") + " / " +
                     (c.ifModifiedSince ? c.ifModifiedSince : "-"));
        // The figures change every second: a request that found other figures than the 200
        // before it is made again.
        bool compared = false;
        // Up to five tries. A try counts only when the conditional answer carries the same ETag as
        // the 200 fetched just before it.
        for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
            const auto fresh = client.Get(path);
            ASSERT_TRUE(fresh);
            const std::string tag = fresh->get_header_value("ETag");
            const std::string date = fresh->get_header_value("Last-Modified");
            // fill replaces the first "TAG" and the first "DATE" with the fresh reply's
            // validators. For example, "\"nope\", TAG" becomes "\"nope\", " followed by the real
            // ETag.
            const auto fill = [&](std::string text) {
                for (const auto& [name, value] : {std::pair{"TAG", tag}, {"DATE", date}})
                    if (const size_t at = text.find(name); at != std::string::npos)
                        text.replace(at, std::string_view(name).size(), value);
                return text;
            };
            httplib::Headers headers;
            if (c.ifNoneMatch)
                headers.emplace("If-None-Match", fill(c.ifNoneMatch));
            if (c.ifModifiedSince)
                headers.emplace("If-Modified-Since", fill(c.ifModifiedSince));
            const auto answer = client.Get(path, headers);
            ASSERT_TRUE(answer);
            // A different ETag means the figures changed between the two requests, so the next try
            // begins without setting compared.
            if (answer->get_header_value("ETag") != tag)
                continue;
            compared = true;
            EXPECT_EQ(answer->status, c.status);
            EXPECT_EQ(answer->get_header_value("Cache-Control"), "public, max-age=1");
            // A 304 keeps the same Last-Modified and Cache-Control as the 200.
            EXPECT_EQ(answer->get_header_value("Last-Modified"), date);
            if (c.status == 304)
                EXPECT_EQ(answer->body, "");
            else
                EXPECT_TRUE(answer->body.ends_with("}}"));
        }
        // This fails only when all five tries crossed a second.
        EXPECT_TRUE(compared) << "the market moved between every two requests";
    }
}

TEST_F(TickerService, ErrorsAreNeverStored) {
    httplib::Client client("127.0.0.1", port);
    // Three 404s: an unknown code on the ticker path, an unknown code on another path, and the
    // root.
    for (const char* path : {"/api/2/BTCXYZ/money/ticker", "/api/2/BTCXYZ/money/history", "/"}) {
        SCOPED_TRACE(path);
        const auto response = client.Get(path);
        ASSERT_TRUE(response);
        EXPECT_EQ(response->status, 404);
        EXPECT_EQ(response->get_header_value("Cache-Control"), "no-store");
        EXPECT_FALSE(response->has_header("ETag"));
    }
    // A POST with an empty text/plain body, which the ticker path answers with 405.
    const auto post = client.Post(tickerPath("USD"), "", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 405);
    EXPECT_EQ(post->get_header_value("Cache-Control"), "no-store");

    RawConnection connection(port);
    // An HTTP/1.1 request without a Host header is malformed and must get 400; RawConnection sends
    // the bytes exactly as written.
    ASSERT_TRUE(connection.send("GET " + tickerPath("USD") + " HTTP/1.1\r\n\r\n")); // no Host
    const std::string bad = connection.response(false, std::chrono::seconds(5));
    EXPECT_TRUE(bad.starts_with("HTTP/1.1 400 ")) << bad;
    EXPECT_NE(bad.find("Cache-Control: no-store\r\n"), std::string::npos) << bad;
}
