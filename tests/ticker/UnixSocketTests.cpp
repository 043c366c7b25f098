// The service on a Unix socket: serving on it, and claiming its path only from a service
// that is gone.

#include "RawConnection.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

using tickertest::RawConnection;
using tickertest::ServiceHome;
using tickertest::ServiceProcess;
using tickertest::tickerPath;

namespace {

// Short local name for the shared helper; each test below uses it to fetch a target over the
// socket at `path` and check the raw reply.
std::string getOver(const std::string& path, const std::string& target) {
    return tickertest::getOverUnixSocket(path, target);
}

// lstat reports a link's own mode rather than its target's; the mask keeps permission, setuid,
// setgid and sticky bits; a missing path gives 0, so a 0600 check fails instead of throwing.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Whether process `pid` holds a listening TCP socket: its socket inodes against the
// kernel's table of TCP sockets in state LISTEN (0A).
bool listensOnTcp(pid_t pid) {
    std::set<std::string> inodes;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        // The error_code overload does not throw if an fd closes between listing and reading; the
        // target is then empty and skipped.
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        // A socket link reads like "socket:[12345]": substr(8, size - 9) drops the 8-character
        // prefix and the closing bracket, leaving "12345" to match the inode column below.
        if (target.starts_with("socket:["))
            inodes.insert(target.substr(8, target.size() - 9));
    }
    // Both tables are searched, since a listener may be bound over IPv4 or IPv6.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line); // the column names
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            // Whitespace-separated columns are read in order, so the tenth token is the inode and
            // the fourth is the hex state.
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "0A" && inodes.contains(inode))
                return true;
        }
    }
    // Also reached when the process has no sockets or neither table could be opened.
    return false;
}

// Checks for exactly one newline, so a second line of output or a stray stack trace fails the test
// as well as a wrong prefix or missing name.
void expectOneErrorLine(const std::string& error, const std::string& naming) {
    EXPECT_TRUE(error.starts_with("marrowfin ticker-service: ")) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_NE(error.find(naming), std::string::npos) << error;
}

} // namespace

TEST(UnixSocket, ServesTheTickerAloneOrBesideTcp) {
    struct Case {
        const char* name;
        std::vector<std::string> more;
        bool tcp;
    } const cases[] = {
        {"alone", {}, false},
        {"beside TCP", {"--port", "0"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHome home;
        // In a folder that does not exist yet.
        const std::string path = home.runtimeDir() + "/made/market.sock";
        std::vector<std::string> args = {"--listen", "unix:" + path, "--seed", "3"};
        // Extra arguments go after the Unix listen ones; the "beside TCP" case adds a TCP port
        // chosen by the system.
        args.insert(args.end(), c.more.begin(), c.more.end());
        ServiceProcess service(args, home);
        if (c.tcp) {
            // With both listeners the TCP line is printed first, so the reads must come in this
            // order.
            EXPECT_TRUE(service.readLine().starts_with("listening on http://127.0.0.1:"));
        }
        ASSERT_EQ(service.readLine(), "listening on unix:" + path) << service.readStderr();
        // Checked from the process's own sockets, so the "alone" case proves no TCP listener was
        // opened silently.
        EXPECT_EQ(listensOnTcp(service.pid()), c.tcp);

        EXPECT_EQ(modeOf(path), 0600u);
        // The missing folder is created owner-only, as the socket itself is.
        EXPECT_EQ(modeOf(home.runtimeDir() + "/made"), 0700u);
        const std::string response = getOver(path, tickerPath("EUR"));
        EXPECT_TRUE(response.starts_with("HTTP/1.1 200 OK\r\n")) << response;
        EXPECT_NE(response.find("\"currency\":\"EUR\""), std::string::npos) << response;

        // A clean stop takes its socket file away.
        service.signal(SIGTERM);
        EXPECT_EQ(service.waitForExit(), 0);
        // symlink_status sees a dangling link too, so any leftover entry at the path fails this.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    }
}

TEST(UnixSocket, ManyClientsOfOneUserAreNotCappedAsOneAddress) {
    // Every client on the socket has no address; the cap per address must not lump them
    // together as one.
    ServiceHome home;
    const std::string path = home.marketSocket();
    ServiceProcess service({"--listen", "unix:" + path, "--max-per-address", "2"}, home);
    ASSERT_EQ(service.readLine(), "listening on unix:" + path) << service.readStderr();
    // Held by pointer so all four connections stay open at once, twice the per-address cap of 2,
    // before any request is sent.
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>(path));
        ASSERT_TRUE(held.back()->connected());
    }
    for (auto& connection : held) {
        connection->send("GET " + tickerPath("USD") + " HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_TRUE(connection->response(false, std::chrono::seconds(5))
                        .starts_with("HTTP/1.1 200 OK\r\n"));
    }
}

TEST(UnixSocket, AStaleSocketLeftByAKilledServiceIsReplaced) {
    ServiceHome home;
    const std::string path = home.marketSocket();
    {
        ServiceProcess first({"--listen", "unix:" + path}, home);
        ASSERT_EQ(first.readLine(), "listening on unix:" + path);
        // SIGKILL leaves the service no chance to remove its socket file; no exit code is expected
        // for it.
        first.signal(SIGKILL);
        EXPECT_EQ(first.waitForExit(), std::nullopt);
    }
    ASSERT_TRUE(std::filesystem::is_socket(path)); // left behind
    ServiceProcess second({"--listen", "unix:" + path}, home);
    ASSERT_EQ(second.readLine(), "listening on unix:" + path) << second.readStderr();
    EXPECT_TRUE(getOver(path, tickerPath("GBP")).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(UnixSocket, ALiveServiceIsNeverTakenOver) {
    ServiceHome home;
    const std::string path = home.marketSocket();
    ServiceProcess first({"--listen", "unix:" + path}, home);
    ASSERT_EQ(first.readLine(), "listening on unix:" + path);

    // The second service must fail with status 1 and name the path, while the first keeps
    // answering.
    ServiceProcess second({"--listen", "unix:" + path}, home);
    EXPECT_EQ(second.waitForExit(), 1);
    expectOneErrorLine(second.readStderr(), path);
    EXPECT_TRUE(getOver(path, tickerPath("JPY")).starts_with("HTTP/1.1 200 OK\r\n"));
}

TEST(UnixSocket, APathThatIsNoFitSocketIsRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        // Lays out the folder or the path; answers what the error line must name.
        std::function<std::string(const std::string& folder, const std::string& path)> prepare;
    } const cases[] = {
        {"a file at the path",
         [](const std::string& folder, const std::string& path) {
             mkdir(folder.c_str(), 0700);
             std::ofstream(path) << "keep me";
             return path;
         }},
        {"a folder at the path",
         [](const std::string& folder, const std::string& path) {
             mkdir(folder.c_str(), 0700);
             mkdir(path.c_str(), 0700);
             return path;
         }},
        {"a folder others may write to",
         [](const std::string& folder, const std::string&) {
             mkdir(folder.c_str(), 0700);
             chmod(folder.c_str(), 0777);
             return folder;
         }},
        {"a folder of another user",
         [](const std::string& folder, const std::string&) {
             mkdir(folder.c_str(), 0700);
             // Only root can give the folder to uid 4242; if chown fails, the returned marker
             // cannot appear in the error line, so the case fails visibly.
             if (getuid() == 0 && chown(folder.c_str(), 4242, 4242) != 0)
                 return std::string("(chown failed)");
             return folder;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root this case is skipped rather than run with a folder the user still owns.
        if (std::string(c.name) == "a folder of another user" && getuid() != 0)
            continue; // giving a folder away takes root
        ServiceHome home;
        const std::string folder = home.runtimeDir() + "/marrowfin";
        const std::string path = folder + "/market.sock";
        const std::string naming = c.prepare(folder, path);
        // Recorded so the checks below can prove the service neither removed nor replaced what was
        // at the path.
        const auto before = std::filesystem::symlink_status(path).type();

        ServiceProcess service({"--listen", "unix:" + path}, home);
        // An empty line means no "listening" announcement was printed before the failure.
        EXPECT_EQ(service.readLine(), "");
        EXPECT_EQ(service.waitForExit(), 1);
        expectOneErrorLine(service.readStderr(), naming);
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), before);
        if (before == std::filesystem::file_type::regular) {
            std::ostringstream text;
            text << std::ifstream(path).rdbuf();
            EXPECT_EQ(text.str(), "keep me");
        }
    }
}

TEST(UnixSocket, ListenTakesOnlyUnixPaths) {
    // A bare path without "unix:", "unix:" with an empty path, and another scheme; each must end
    // with status 2 and an error line naming the option.
    for (const char* value : {"/tmp/x.sock", "unix:", "tcp:127.0.0.1:80"}) {
        SCOPED_TRACE(value);
        ServiceProcess service({"--listen", value});
        EXPECT_EQ(service.waitForExit(), 2);
        expectOneErrorLine(service.readStderr(), "--listen");
    }
}
