// The service's life as a user's on-demand market: ending by itself once nobody uses it, and
// serving the sockets systemd hands it.

#include "RawConnection.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

using tickertest::RawConnection;
using tickertest::ServiceHome;
using tickertest::ServiceProcess;
using tickertest::ServiceStart;
using tickertest::tickerPath;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The request has no Connection: close, so under HTTP/1.1 the connection stays open after the
// reply, which the exit-idle cases rely on.
std::string getRequest() {
    return "GET " + tickerPath("USD") + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A socket of ours, closed with the object.
struct Socket {
    explicit Socket(int fd) : fd(fd) {}
    ~Socket() {
        if (fd >= 0)
            close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd;
};

sockaddr_un unixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies at most one byte short of sun_path, so the zeroed last byte always ends the string;
    // longer paths are cut.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

} // namespace

TEST(ExitIdle, ExitsOnTimeWhenNobodyComes) {
    const auto start = Clock::now();
    ServiceProcess service({"--exit-idle", "1"});
    ASSERT_GT(service.waitForPort(), 0) << service.readStderr();
    EXPECT_EQ(service.waitForExit(5s), 0);
    // The window is measured from before the start, so it also covers startup: at least the one
    // idle second, and under four.
    EXPECT_GE(secondsSince(start), 1.0);
    EXPECT_LT(secondsSince(start), 4.0);
}

TEST(ExitIdle, WaitsUntilTheLastClientIsGone) {
    struct Case {
        const char* name;
        const char* idleTimeout;
        bool clientCloses; // else it stays idle until the server's idle timeout closes it
        double atLeast;    // seconds from the reply to the exit
    } const cases[] = {
        {"the client closes", "60", true, 1.0},
        // An idle keep-alive connection is open all the same: 2 s to its close, then 1 s.
        {"the server closes an idle keep-alive connection", "2", false, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceProcess service({"--exit-idle", "1", "--idle-timeout", c.idleTimeout});
        const int port = service.waitForPort();
        ASSERT_GT(port, 0) << service.readStderr();
        // The connection is held through a pointer so that reset() can close it at a chosen
        // moment.
        auto client = std::make_unique<RawConnection>(port);
        ASSERT_TRUE(client->send(getRequest()));
        ASSERT_TRUE(client->response(false, 5s).starts_with("HTTP/1.1 200 OK\r\n"));
        auto since = Clock::now();
        if (c.clientCloses) {
            // Well past the idle time, still there for its client.
            EXPECT_EQ(service.waitForExit(2500ms), std::nullopt);
            client.reset();
            since = Clock::now();
        }
        EXPECT_EQ(service.waitForExit(8s), 0);
        // Example: an idle-timeout of 2 plus an exit-idle of 1 means at least 2.95 s from the
        // reply, counting the 0.05 s slack.
        EXPECT_GE(secondsSince(since), c.atLeast - 0.05);
    }
}

TEST(SocketActivation, ServesTheHandedSocketAndTellsSystemdItIsReady) {
    for (const bool unixSocket : {true, false}) {
        SCOPED_TRACE(unixSocket ? "unix" : "tcp");
        ServiceHome home;

        // Where systemd would hear READY=1.
        const std::string notifyPath = home.path() + "/notify";
        // A datagram socket bound at a path; that path is handed to the service as where to send
        // its notification.
        Socket notify(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const sockaddr_un notifyAddress = unixAddress(notifyPath);
        ASSERT_EQ(bind(notify.fd, reinterpret_cast<const sockaddr*>(&notifyAddress),
                       sizeof notifyAddress),
                  0);

        // The listening socket systemd would have made.
        const std::string handedPath = home.path() + "/handed.sock";
        std::string expectedLine;
        int port = 0;
        // For TCP the port is left zero, so the kernel picks one on bind, and getsockname reads it
        // back.
        Socket listening(socket(unixSocket ? AF_UNIX : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (unixSocket) {
            const sockaddr_un address = unixAddress(handedPath);
            ASSERT_EQ(
                bind(listening.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            expectedLine = "listening on unix:" + handedPath;
        } else {
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ASSERT_EQ(
                bind(listening.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
            socklen_t length = sizeof address;
            getsockname(listening.fd, reinterpret_cast<sockaddr*>(&address), &length);
            port = ntohs(address.sin_port);
            expectedLine = "listening on http://127.0.0.1:" + std::to_string(port) + "/";
        }
        ASSERT_EQ(listen(listening.fd, 16), 0);

        // Its own --listen gives way to the handed socket.
        const std::string ownPath = home.path() + "/own.sock";
        // The handed descriptor goes to the service through ServiceStart, together with the home
        // and the notify path.
        ServiceProcess service({"--listen", "unix:" + ownPath},
                               ServiceStart{&home, listening.fd, notifyPath});
        ASSERT_EQ(service.readLine(), expectedLine) << service.readStderr();

        // Both branches are prvalues, so guaranteed copy elision builds client in place despite
        // its deleted copy constructor.
        RawConnection client = unixSocket ? RawConnection(handedPath) : RawConnection(port);
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.send(getRequest()));
        EXPECT_TRUE(client.response(false, 5s).starts_with("HTTP/1.1 200 OK\r\n"));
        // No socket file at the --listen path shows that the service never bound its own.
        EXPECT_FALSE(std::filesystem::exists(ownPath));

        pollfd ready{notify.fd, POLLIN, 0};
        // Waits up to five seconds for a datagram to arrive.
        ASSERT_EQ(poll(&ready, 1, 5000), 1);
        char message[256] = {};
        // One byte is held back so the zeroed buffer stays a terminated string for the search.
        ASSERT_GT(recv(notify.fd, message, sizeof message - 1, 0), 0);
        EXPECT_NE(std::string(message).find("READY=1"), std::string::npos) << message;
    }
}
