// What clients that are slow, idle or too many can take from the service, and stopping it
// while they hold on.

#include "RawConnection.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using tickertest::RawConnection;
using tickertest::ServiceProcess;
using tickertest::tickerPath;

namespace {

const std::string kRequest = "GET " + tickerPath("USD") + " HTTP/1.1\r\nHost: x\r\n\r\n";
// The start of a request head, as a client sends it that sends the rest a byte at a time.
const std::string kStartOfHead = "GET " + tickerPath("USD") + " HTTP/1.1\r\nHost: x\r\nX-Slow: ";

bool answered(RawConnection& connection) {
    return connection.send(kRequest) &&
           connection.response(false, 5s).starts_with("HTTP/1.1 200 OK\r\n");
}

// `count` connections that each sent the start of a request head, or fewer when the
// connections cannot be made.
std::vector<std::unique_ptr<RawConnection>> slowClients(int port, size_t count) {
    std::vector<std::unique_ptr<RawConnection>> clients;
    for (size_t i = 0; i < count; ++i) {
        auto client = std::make_unique<RawConnection>(port);
        if (!client->connected() || !client->send(kStartOfHead))
            break;
        clients.push_back(std::move(client));
    }
    return clients;
}

struct Service {
    explicit Service(std::vector<std::string> args)
        : process([&] {
              args.insert(args.begin(), {"--port", "0"});
              return args;
          }()) {
        port = process.waitForPort();
    }
    ServiceProcess process;
    int port = 0;
};

} // namespace

TEST(SlowClients, AThousandTricklingClientsDoNotKeepANormalRequestWaiting) {
    // Each client is a descriptor here and one in the service.
    const size_t count = std::min<size_t>(1000, tickertest::raiseOpenFileLimit() - 100);
    Service service({"--max-per-address", "5000", "--head-timeout", "60"});
    ASSERT_GT(service.port, 0);
    auto slow = slowClients(service.port, count);
    ASSERT_EQ(slow.size(), count);
    for (auto& client : slow)
        ASSERT_TRUE(client->send("a"));

    RawConnection normal(service.port);
    ASSERT_TRUE(normal.connected());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(answered(normal));
    // The target is 100 ms (bench/ticker/run measures it); this only catches a server that
    // serves clients in turn.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);

    // They were held, not dropped: one that finishes its head is answered.
    ASSERT_TRUE(slow.back()->send("b\r\n\r\n"));
    EXPECT_TRUE(slow.back()->response(false, 5s).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(SlowClients, AHeadNotInByItsDeadlineIsDroppedHoweverItTrickles) {
    // The idle timeout is long and a byte comes every 100 ms: only the head's own deadline
    // can end this.
    Service service({"--head-timeout", "1", "--idle-timeout", "60"});
    ASSERT_GT(service.port, 0);
    RawConnection client(service.port);
    ASSERT_TRUE(client.send(kStartOfHead));
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - start < 10s)
        closed = !client.send("a") || client.closedByServer(100ms);
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(client.leftover(), "");
}

TEST(IdleClients, AKeepAliveConnectionIsClosedOnceIdlePastItsTimeout) {
    Service service({"--idle-timeout", "0.5"});
    ASSERT_GT(service.port, 0);
    RawConnection client(service.port);
    ASSERT_TRUE(answered(client));
    // A request within the timeout keeps the connection.
    ASSERT_TRUE(answered(client));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(client.closedByServer(10s));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
}

TEST(ConnectionCaps, PastACapANewConnectionIsRefusedWith503) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
    } const cases[] = {
        {"all connections", {"--max-connections", "3", "--max-per-address", "100"}},
        {"connections from one address", {"--max-connections", "100", "--max-per-address", "3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service service(c.args);
        ASSERT_GT(service.port, 0);
        std::vector<std::unique_ptr<RawConnection>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<RawConnection>(service.port));
            ASSERT_TRUE(answered(*held.back()));
        }
        RawConnection refused(service.port);
        ASSERT_TRUE(refused.send(kRequest));
        const std::string response = refused.response(false, 5s);
        EXPECT_TRUE(response.starts_with("HTTP/1.1 503 Service Unavailable\r\n")) << response;
        EXPECT_NE(response.find("\r\nRetry-After: "), std::string::npos);
        EXPECT_NE(response.find("too many connections"), std::string::npos);
        EXPECT_TRUE(refused.closedByServer(5s));

        // A place that comes free is taken again, once the service has seen the close.
        held.pop_back();
        bool servedAgain = false;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (!servedAgain && std::chrono::steady_clock::now() < end) {
            RawConnection next(service.port);
            servedAgain = answered(next);
        }
        EXPECT_TRUE(servedAgain);
    }
}

TEST(Stopping, SigintAndSigtermStopWithinTwoSecondsWhileClientsTrickle) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        Service service({"--head-timeout", "60", "--idle-timeout", "60"});
        ASSERT_GT(service.port, 0);
        auto slow = slowClients(service.port, 50);
        ASSERT_EQ(slow.size(), 50u);
        RawConnection idle(service.port);
        ASSERT_TRUE(answered(idle));
        for (auto& client : slow)
            ASSERT_TRUE(client->send("a"));
        service.process.signal(signal);
        EXPECT_EQ(service.process.waitForExit(2s), 0);
        EXPECT_TRUE(idle.closedByServer(1s));
    }
}
