// The user's market as a new user meets it: hosts started with no options find the market's
// socket, start the service when nothing answers there, and show the price in the currency of
// the user's locale. The service's sources are loopback fakes, named in its config file.
#include "ChildProcess.h"
#include "FakeUpstream.h"
#include "LiveFixtures.h"
#include "Process.h"
#include "XServer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>

namespace {

using namespace std::chrono_literals;
using desktoptest::eventually;

// A user of their own: HOME, the XDG folders and the locale, all in a temporary folder; the
// market's sources are the fakes, set in the service's config file.
class UserMarket : public ::testing::Test {
protected:
    // The members prefix, home and upstream are built before this body runs, so writeConfig can
    // already read the fake's arguments, and each test gets a fresh install, home and fake.
    UserMarket() {
        // Installed as a user would install it, into a prefix of the test's own.
        const test::ProcessResult install = test::runProcess(
            {CMAKE_COMMAND, "--install", test::buildDir().string(), "--prefix", prefix.str()});
        EXPECT_EQ(install.exitCode, 0) << install.err;
        // The runtime folder is made private to the owner, as the XDG base directory spec requires
        // of XDG_RUNTIME_DIR.
        std::filesystem::create_directories(home.path() / "run");
        ::chmod((home.path() / "run").c_str(), 0700);
        // The default keeps an idle service alive for ten minutes; tests that need it to quit
        // quickly call writeConfig again, which overwrites the whole file.
        writeConfig("exit-idle = 600\n");
    }

    // Only the fake's non-flag arguments go into the list: for arguments {"--flag", "a", "b"} the
    // file reads upstream = ["a", "b"] followed by extra.
    void writeConfig(const std::string& extra) const {
        std::string conf = "upstream = [";
        bool first = true;
        for (const std::string& arg : upstream.upstreamArgs()) {
            // rfind with position 0 is a starts-with test.
            if (arg.rfind("--", 0) == 0)
                continue;
            conf += std::string(first ? "" : ", ") + "\"" + arg + "\"";
            first = false;
        }
        conf += "]\n" + extra;
        test::writeFile(home.path() / "config/marrowfin/ticker-service.conf", conf);
    }

    // LC_ALL and LC_MONETARY are emptied because either would override LANG for monetary
    // formatting; empty values count as unset, so de_DE decides the currency.
    std::map<std::string, std::string> environment() const {
        return {{"HOME", home.str()},
                {"XDG_RUNTIME_DIR", (home.path() / "run").string()},
                {"XDG_CONFIG_HOME", (home.path() / "config").string()},
                {"XDG_STATE_HOME", (home.path() / "state").string()},
                {"XDG_DATA_HOME", (home.path() / "data").string()},
                {"LC_ALL", ""},
                {"LC_MONETARY", ""},
                {"LANG", "de_DE.UTF-8"}};
    }

    // The path a host started with no options is expected to use, under this user's runtime
    // folder.
    std::string socket() const { return (home.path() / "run/marrowfin/market.sock").string(); }

    // The ticker services running for this user (started by a host, or by hand), by pid.
    std::set<pid_t> services() const {
        std::set<pid_t> found;
        // The trailing NUL ends the match at the variable's end, so a runtime folder whose path
        // merely starts with this one is not counted.
        const std::string runtime = "XDG_RUNTIME_DIR=" + (home.path() / "run").string() + '\0';
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            // Only numeric /proc entries are processes.
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            auto read = [&entry](const char* file) {
                std::ifstream in(entry.path() / file, std::ios::binary);
                return std::string((std::istreambuf_iterator<char>(in)), {});
            };
            const std::string stat = read("stat");
            // A killed service stays in /proc as a zombie until reaped; the state letter follows
            // the closing parenthesis of the command name in stat, so zombies are left out.
            const bool zombie = stat.find(") Z") != std::string::npos;
            // The leading NUL put before environ lets the search match the variable only at the
            // start of an entry, so only services whose environment names this test's runtime
            // folder are found.
            if (!zombie && read("cmdline").find("ticker-service") != std::string::npos &&
                (std::string(1, '\0') + read("environ")).find('\0' + runtime) != std::string::npos)
                found.insert(std::stoi(name));
        }
        return found;
    }

    // The installed binary becomes argv[0]; the extra entries replace the user's environment
    // values of the same name.
    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> args,
                                              std::map<std::string, std::string> extra = {}) {
        std::map<std::string, std::string> env = environment();
        for (auto& [name, value] : extra)
            env[name] = value;
        args.insert(args.begin(), (prefix.path() / "bin/marrowfin").string());
        return std::make_unique<test::ChildProcess>(args, env);
    }

    // The next waybar line whose text is a price; null when none came in time.
    static nlohmann::json nextPrice(test::ChildProcess& bar) {
        // Each line is parsed as JSON and lines whose text is not a price are skipped; the loop
        // ends when no line arrives within 20 seconds.
        while (std::optional<std::string> line = bar.readLine(20s)) {
            nlohmann::json status = nlohmann::json::parse(*line);
            if (status["text"].get<std::string>().rfind("Last price:", 0) == 0)
                return status;
        }
        return nullptr;
    }

    // Every service still running for this home is killed before the temporary folders are
    // removed, so none outlives its test.
    ~UserMarket() override {
        for (pid_t pid : services())
            ::kill(pid, SIGKILL);
    }

    test::TempDir prefix;
    test::TempDir home;
    tickertest::FakeUpstream upstream;
};

TEST_F(UserMarket, TheBarWithNoOptionsShowsThePriceInTheLocalesCurrency) {
    // A descriptor the bar inherits from whatever started it (its reader's pipe, say): the
    // service the bar starts must not keep it open.
    const std::filesystem::path inherited = home.path() / "inherited";
    // Opened without close-on-exec, so the bar started next inherits it; the parent's copy is
    // closed once the bar is running.
    const int held = ::open(inherited.c_str(), O_WRONLY | O_CREAT, 0600);
    auto bar = start({"bar", "--every", "3600"});
    ::close(held);
    nlohmann::json status = nextPrice(*bar);
    ASSERT_FALSE(status.is_null()) << bar->stderrText();
    // The euro sign comes only from the de_DE locale, since no currency was set.
    EXPECT_NE(status["text"].get<std::string>().find("€"), std::string::npos) << status;
    const std::string err = bar->stderrText();
    EXPECT_NE(err.find("marrowfin bar: laid Marrowfin and MarrowfinPrefs into "), std::string::npos)
        << err;
    EXPECT_NE(err.find("showing EUR"), std::string::npos) << err;
    // Exactly one service must exist, so its pid can be taken from the set.
    ASSERT_EQ(services().size(), 1u);
    const std::string fds = "/proc/" + std::to_string(*services().begin()) + "/fd";
    // Each open descriptor of the service is a symlink in /proc; none may point at the inherited
    // file.
    for (const auto& fd : std::filesystem::directory_iterator(fds))
        EXPECT_NE(std::filesystem::read_symlink(fd.path()), inherited) << fd.path();
    struct stat info {};
    ASSERT_EQ(::stat(socket().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));

    // The currency stays the user's from now on: a second host chooses nothing.
    auto again = start({"bar", "--every", "3600"});
    ASSERT_FALSE(nextPrice(*again).is_null()) << again->stderrText();
    // The first bar saved the currency, so this bar prints no line choosing one.
    EXPECT_EQ(again->stderrText().find("showing"), std::string::npos) << again->stderrText();
    EXPECT_EQ(services().size(), 1u);
}

// Two bars and a directly started service race for the same socket.
TEST_F(UserMarket, HostsAndAServiceStartedTogetherMakeOneService) {
    std::vector<std::unique_ptr<test::ChildProcess>> bars;
    bars.push_back(start({"bar", "--every", "3600"}));
    bars.push_back(start({"bar", "--every", "3600"}));
    auto third = start({"ticker-service", "--on-demand"});
    for (auto& bar : bars)
        ASSERT_FALSE(nextPrice(*bar).is_null()) << bar->stderrText();
    // One serves; any other that started finds it listening and ends at once (a duplicate
    // would idle for ten minutes).
    EXPECT_TRUE(eventually([&] { return services().size() == 1; }, 10))
        << services().size() << " services";
}

TEST_F(UserMarket, AKilledServiceIsStartedAgainForTheNextRefresh) {
    // A 0.3 second refresh makes the bar reach the dead service almost at once.
    auto bar = start({"bar", "--every", "0.3"});
    ASSERT_FALSE(nextPrice(*bar).is_null()) << bar->stderrText();
    std::set<pid_t> first = services();
    ASSERT_EQ(first.size(), 1u);
    ::kill(*first.begin(), SIGKILL);
    ASSERT_TRUE(eventually([&] {
        std::set<pid_t> now = services();
        // A single service with a different pid shows it was started again rather than surviving.
        return now.size() == 1 && now != first;
    })) << bar->stderrText();
    ASSERT_FALSE(nextPrice(*bar).is_null()) << bar->stderrText();
}

TEST_F(UserMarket, TheServiceExitsOnceItsHostsAreGone) {
    // A one-second idle limit lets the service exit soon after its last host goes.
    writeConfig("exit-idle = 1\n");
    desktoptest::XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    std::map<std::string, std::string> display = x.environment();
    // HOME is dropped from the X environment so the user's HOME from environment() stays in force.
    display.erase("HOME");
    auto panel = start({"panel", "--trace"}, display);
    auto bar = start({"bar", "--every", "3600"});
    ASSERT_FALSE(nextPrice(*bar).is_null()) << bar->stderrText();
    // The panel's title is its price's currency's: the window shows.
    ASSERT_TRUE(eventually([&] {
        // The anchored name matches a window titled exactly Marrowfin; xdotool exits 0 only when
        // one is found.
        return x.xdotool({"search", "--name", "^Marrowfin$"}).exitCode == 0;
    })) << panel->stderrText();
    EXPECT_EQ(services().size(), 1u);

    // Both hosts are ended and reaped first, so the idle timer can only start after they are gone.
    panel->signal(SIGTERM);
    bar->signal(SIGTERM);
    panel->waitForExit();
    bar->waitForExit();
    EXPECT_TRUE(eventually([&] { return services().empty(); }, 10)) << "still serving";
}

TEST_F(UserMarket, AnUnfitSocketIsOneLineAndExit1) {
    const std::filesystem::path open = home.path() / "open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0777);
    // Another user's folder (only root can make one here).
    const std::filesystem::path theirs = home.path() / "theirs";
    std::filesystem::create_directories(theirs);
    ::chmod(theirs.c_str(), 0700);
    // Giving the folder to uid 65534 needs root; otherwise asRoot is false and that case is
    // skipped below.
    const bool asRoot = ::getuid() == 0 && ::chown(theirs.c_str(), 65534, 65534) == 0;
    const std::filesystem::path file = home.path() / "file";
    test::writeFile(file, "not a socket");
    const struct {
        const char* name;
        std::string socket;
        const char* said;
    } cases[] = {
        {"a folder others may write to", (open / "market.sock").string(), "has mode 0777"},
        {"a file that is no socket", file.string(), "is not a socket"},
        {"another user's folder", (theirs / "market.sock").string(), "belongs to another user"},
    };
    // The install run must succeed before any widget is started.
    ASSERT_EQ(start({"install"})->waitForExit(), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without root the folder is still this user's, so its case cannot show a foreign owner.
        if (!asRoot && c.socket.starts_with(theirs.string()))
            continue;
        auto widget = start({"widget", "--market-socket", c.socket, "--once"});
        EXPECT_EQ(widget->waitForExit(), 1);
        const std::string err = widget->stderrText();
        // Exactly one newline: the whole complaint is a single line.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
    }
    // Pointing the widget at the plain file must leave its contents untouched.
    EXPECT_EQ(test::readFile(file), "not a socket");
}

TEST_F(UserMarket, AServiceThatCannotStartIsOneLineAndTheWidgetShows) {
    // With this setting the service does not start, and the widget's error must name it.
    writeConfig("fresh = \"soon\"\n");
    // The install run and a saved currency come first, so the widget's only problem is the
    // service.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"install"}, {"settings", "set", "currency", "EUR"}})
        ASSERT_EQ(start(args)->waitForExit(), 0);
    auto widget = start({"widget", "--once"});
    EXPECT_EQ(widget->waitForExit(), 0);
    // The widget still exits 0 and prints a placeholder instead of a price.
    EXPECT_EQ(widget->readLine(), "Please wait");
    const std::string err = widget->stderrText();
    EXPECT_NE(err.find("marrowfin widget: the market service stopped: "), std::string::npos) << err;
    EXPECT_NE(err.find("fresh"), std::string::npos) << err;
    EXPECT_NE(err.find("Connection failed: "), std::string::npos) << err;
}

TEST_F(UserMarket, AServiceThatNeverAnswersIsGivenUpAfter5Seconds) {
    // A service that starts and then never listens.
    const std::filesystem::path service =
        prefix.path() / "libexec/marrowfin/marrowfin-ticker-service";
    // The fake service never opens the socket; its process name still contains ticker-service, so
    // services() finds it and the destructor kills it.
    test::writeFile(service, "#!/bin/bash\nexec -a marrowfin-ticker-service-stuck sleep 60\n");
    // owner_all makes the script executable for its owner.
    std::filesystem::permissions(service, std::filesystem::perms::owner_all);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"install"}, {"settings", "set", "currency", "EUR"}})
        ASSERT_EQ(start(args)->waitForExit(), 0);

    const auto began = std::chrono::steady_clock::now();
    auto widget = start({"widget", "--once"});
    EXPECT_EQ(widget->waitForExit(), 0);
    const auto waited = std::chrono::steady_clock::now() - began;
    // The widget must wait out its 5 second limit, and the 15 second ceiling shows it does not
    // wait much longer.
    EXPECT_GE(waited, 5s);
    EXPECT_LT(waited, 15s);
    EXPECT_EQ(widget->readLine(), "Please wait");
    const std::string err = widget->stderrText();
    EXPECT_NE(
        err.find("marrowfin widget: the market at " + socket() + " did not answer within 5 s"),
        std::string::npos)
        << err;
    EXPECT_NE(err.find("Connection failed: "), std::string::npos) << err;
}

} // namespace
