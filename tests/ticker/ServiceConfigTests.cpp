// The service's config file, and the defaults of --on-demand that it and the command line
// override.

#include "RawConnection.h"
#include "ServiceProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using tickertest::getOverUnixSocket;
using tickertest::ServiceHome;
using tickertest::ServiceProcess;
using namespace std::chrono_literals;

namespace {

// The four live sources at an address nothing answers on, under `prefix`: the service never
// fetches until asked for a ticker, and /status shows the URLs it would fetch.
std::string upstreamList(const std::string& prefix) {
    std::string list;
    for (const char* name : {"kraken", "bitstamp", "ecb", "cbr"})
        list += std::string(list.empty() ? "" : ", ") + "\"" + name + "=http://127.0.0.1:9/" +
                prefix + "\"";
    return "[" + list + "]";
}

std::vector<std::string> upstreamArgs(const std::string& prefix) {
    // The same four sources as repeated --upstream flags, each followed by its name=URL value.
    std::vector<std::string> args;
    for (const char* name : {"kraken", "bitstamp", "ecb", "cbr"}) {
        args.push_back("--upstream");
        args.push_back(std::string(name) + "=http://127.0.0.1:9/" + prefix);
    }
    return args;
}

// The left list is taken by value and the right one is appended to that copy, so the caller's
// lists stay unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

void expectOneErrorLine(const std::string& error, const std::vector<std::string>& naming) {
    // Each error must carry the program's prefix, hold exactly one newline and contain every given
    // name.
    EXPECT_TRUE(error.starts_with("marrowfin ticker-service: ")) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    for (const std::string& name : naming)
        EXPECT_NE(error.find(name), std::string::npos) << name << " in " << error;
}

} // namespace

TEST(ServiceConfig, TheFileSetsOptionsAndTheCommandLineWins) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> args;
        std::string statusNames; // in /status; empty: the service must refuse to start
    } const cases[] = {
        {"upstreams from the file",
         "market = \"live\"\nupstream = " + upstreamList("fromfile") + "\n",
         {},
         "/fromfile/"},
        {"upstreams from the command line",
         "market = \"live\"\nupstream = " + upstreamList("fromfile") + "\n",
         upstreamArgs("fromcli"), "/fromcli/"},
        // With the default stale of 600, a fresh of 700 is refused...
        {"fresh from the file",
         "market = \"live\"\nfresh = 700\nupstream = " + upstreamList("x") + "\n",
         {},
         ""},
        // ...unless the command line says otherwise.
        {"fresh from the command line",
         "market = \"live\"\nfresh = 700\nupstream = " + upstreamList("x") + "\n",
         {"--fresh", "30"},
         "/x/"},
        {"stale from the file too",
         "market = \"live\"\nfresh = 700\nstale = 800\nupstream = " + upstreamList("x") + "\n",
         {},
         "/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh home for each case, so one case's config file and socket never reach the next.
        ServiceHome home;
        home.writeConfig(c.file);
        const std::string path = home.path() + "/market.sock";
        // The config file in the home is found without --config. The case's arguments follow
        // --listen, so they are read after the file.
        ServiceProcess service(std::vector<std::string>{"--listen", "unix:" + path} + c.args, home);
        if (c.statusNames.empty()) {
            EXPECT_EQ(service.waitForExit(), 2);
            // A refused start must exit with status 2 and name the fresh and stale conflict.
            expectOneErrorLine(service.readStderr(), {"--stale must be at least --fresh"});
            continue;
        }
        // The first stdout line announces the socket; stderr is shown only when it differs.
        ASSERT_EQ(service.readLine(), "listening on unix:" + path) << service.readStderr();
        const std::string status = getOverUnixSocket(path, "/status");
        EXPECT_TRUE(status.starts_with("HTTP/1.1 200 OK\r\n")) << status;
        // /status lists the URLs the service would fetch, so the prefix shows which source of
        // options won.
        EXPECT_NE(status.find(c.statusNames), std::string::npos) << status;
    }
}

TEST(ServiceConfig, AnUnknownKeyOrABadValueIsOneLineNamingItAndTheFile) {
    struct Case {
        const char* file;
        const char* key;
    } const cases[] = {
        {"fresh2 = 3\n", "fresh2"},
        {"fresh = 0\n", "fresh"},
        {"fresh = \"soon\"\n", "fresh"},
        {"market = \"moon\"\n", "market"},
        {"upstream = [\"nobody=http://127.0.0.1:9/\"]\n", "upstream"},
        {"port = 0\nexit-idle = -1\n", "exit-idle"},
        {"[section]\nfresh = 3\n", "[section]"},
    };
    for (const Case& c : cases) {
        // Each bad file is tried both where the service looks by default and under a name given
        // with --config. The error must name whichever path was read.
        for (const bool named : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (named ? " (--config)" : " (found)"));
            ServiceHome home;
            std::string file = home.configFile();
            std::vector<std::string> args;
            if (named) {
                file = home.path() + "/elsewhere.conf";
                args = {"--config", file};
                std::FILE* out = std::fopen(file.c_str(), "w");
                ASSERT_TRUE(out);
                std::fputs(c.file, out);
                std::fclose(out);
            } else {
                home.writeConfig(c.file);
            }
            ServiceProcess service(args, home);
            // Nothing on stdout: the service stops before it would announce a socket.
            EXPECT_EQ(service.readLine(), "");
            EXPECT_EQ(service.waitForExit(), 2);
            expectOneErrorLine(service.readStderr(), {file, c.key});
        }
    }
}

TEST(ServiceConfig, ANamedFileMustExist) {
    ServiceHome home;
    const std::string file = home.path() + "/missing.conf";
    ServiceProcess service({"--config", file}, home);
    // A --config path that does not exist ends the start with status 2 and an error naming it.
    EXPECT_EQ(service.waitForExit(), 2);
    expectOneErrorLine(service.readStderr(), {file});
}

TEST(ServiceConfig, OnDemandDefaultsGiveWayToTheFileAndTheCommandLine) {
    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> args;
        bool live;          // /status answers only on the live market
        bool userSocket;    // on the user's market socket, else on other.sock
        bool exitsByItself; // within a few seconds, where 600 s is the default
    } const cases[] = {
        {"the defaults", "", upstreamArgs("x"), true, true, false},
        {"the file's market and exit-idle",
         "market = \"simulated\"\nexit-idle = 1\n",
         {},
         false,
         true,
         true},
        {"the file's listen", "listen = \"unix:@OTHER@\"\n", upstreamArgs("x"), true, false, false},
        {"the command line's",
         "",
         {"--market", "simulated", "--listen", "unix:@OTHER@", "--exit-idle", "1"},
         false,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceHome home;
        const std::string other = home.path() + "/other.sock";
        auto placed = [&](std::string text) {
            // Replaces the @OTHER@ marker, seven characters long, with this case's other.sock
            // path, in the file text and the arguments alike.
            if (const size_t at = text.find("@OTHER@"); at != std::string::npos)
                text.replace(at, 7, other);
            return text;
        };
        if (!c.file.empty())
            home.writeConfig(placed(c.file));
        // --on-demand comes first in every case, so only the file and the later arguments can
        // override its defaults.
        std::vector<std::string> args = {"--on-demand"};
        for (const std::string& arg : c.args)
            args.push_back(placed(arg));
        ServiceProcess service(args, home);
        // Without a listen setting, the service takes the user's market socket from the home.
        const std::string path = c.userSocket ? home.marketSocket() : other;
        ASSERT_EQ(service.readLine(), "listening on unix:" + path) << service.readStderr();
        const std::string status = getOverUnixSocket(path, "/status");
        // Both markets have a status page (the history's state); only the live one has sources.
        EXPECT_TRUE(status.starts_with("HTTP/1.1 200 ")) << status;
        // Only the live market's status has a sources member, which shows which market the options
        // chose.
        EXPECT_EQ(status.find("\"sources\":") != std::string::npos, c.live) << status;
        // With exit-idle 1 and the status connection closed, the service must end with status 0
        // within five seconds. Otherwise it must still be running after 1.5 s.
        if (c.exitsByItself)
            EXPECT_EQ(service.waitForExit(5s), 0);
        else
            EXPECT_EQ(service.waitForExit(1500ms), std::nullopt);
    }
}
