// `marrowfin widget`: the notification panel's command language, run as a user runs it.
#include "DeviceFixture.h"
#include "HttpPeer.h"
#include "Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// The ticker body the peer serves. Prices come from each display string but volume from the raw
// value: kLines shows 742.6 rounded to 743.
const std::string kReply =
    R"({"data":{"last":{"display":"$13.50"},"high":{"display":"$14.00"},"low":{"display":"$12.00"},)"
    R"("vol":{"value":"742.6"},"avg":{"display":"$13.10"}}})";
// What the five label lines read for kReply, each ended by a newline, in the order last, high,
// low, volume, average.
const std::string kLines = "Last price: $13.50 / BTC\nHigh: $14.00 / BTC\nLow: $12.00 / BTC\n"
                           "Volume: 743 BTC (24h)\nAverage: $13.10 / BTC\n";

// Each test gets its own device root and HTTP peer: bundles installed, currency set to USD, and
// the BTCUSD ticker path answering 200 with kReply, all before any widget process starts.
class WidgetHost : public ::testing::Test {
protected:
    WidgetHost() {
        device.installBundles();
        device.setCurrency("USD");
        peer.on("/api/2/BTCUSD/money/ticker", test::HttpPeer::reply(200, kReply));
    }

    // Runs the widget host against this fixture: the device root and --connect-to send its
    // requests to the local peer, and extra is appended after them, so flags like --once come
    // last. input is given to the process on stdin.
    test::ProcessResult widget(std::vector<std::string> extra, const std::string& input = {}) {
        std::vector<std::string> argv = {test::marrowfinProgram(), "widget",
                                         "--device-root",          device.root(),
                                         "--connect-to",           peer.connectTo()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return test::runProcess(argv, input);
    }

    test::DeviceFixture device;
    test::HttpPeer peer;
};

// With --once the label lines are printed after the reply has come in, so the output is kLines
// rather than the waiting text.
TEST_F(WidgetHost, OncePrintsTheFiveLines) {
    test::ProcessResult run = widget({"--once"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kLines);
    EXPECT_EQ(peer.requests().size(), 2u); // the first display makes two
}

// Without a wait, lines runs while the first request is still out, so the only label with text is
// the waiting one.
TEST_F(WidgetHost, LinesBeforeTheReplyShowTheWaitingText) {
    test::ProcessResult run = widget({}, "view\nlines\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Please wait\n");
}

// Each dump prints one JSON line, and the comment and the blank line print nothing. So exactly
// three lines come out: before view, with the first request pending, and after wait.
TEST_F(WidgetHost, DumpShowsTheTreeAndWhatIsInFlight) {
    test::ProcessResult run = widget({}, "dump\n# a comment\n\nview\ndump\nwait\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::istringstream lines(run.out);
    std::string before, pending, after;
    std::getline(lines, before);
    std::getline(lines, pending);
    std::getline(lines, after);

    auto empty = nlohmann::json::parse(before);
    // Before any view exists the height is already reported, while view is null.
    EXPECT_EQ(empty["height"], 110);
    EXPECT_EQ(empty["inFlight"], 0);
    EXPECT_TRUE(empty["view"].is_null());

    auto first = nlohmann::json::parse(pending);
    EXPECT_EQ(first["inFlight"], 1);
    // Eight subviews are expected. 0 is the background image, 4 is the waiting label with its
    // colours and alignment, and 7 is a button whose frame starts 4 left of its parent's and is 4
    // taller than the 110 height.
    auto view = first["view"];
    EXPECT_EQ(view["class"], "UIView");
    EXPECT_EQ(view["frame"], nlohmann::json::parse("[2,0,316,110]"));
    ASSERT_EQ(view["subviews"].size(), 8u);
    EXPECT_EQ(view["subviews"][0]["image"],
              "/System/Library/WeeAppPlugins/Marrowfin.bundle/Background.png");
    EXPECT_EQ(view["subviews"][4]["text"], "Please wait");
    EXPECT_EQ(view["subviews"][4]["textColor"], nlohmann::json::parse("[1,1,1,1]"));
    EXPECT_EQ(view["subviews"][4]["backgroundColor"], nlohmann::json::parse("[0,0,0,0]"));
    EXPECT_EQ(view["subviews"][4]["textAlignment"], 1);
    EXPECT_EQ(view["subviews"][7]["class"], "UIButton");
    EXPECT_EQ(view["subviews"][7]["frame"], nlohmann::json::parse("[-4,0,66,114]"));

    // Once the reply is in, the waiting label is hidden and label 1 carries the first line of
    // kLines.
    auto done = nlohmann::json::parse(after);
    EXPECT_EQ(done["inFlight"], 0);
    EXPECT_EQ(done["view"]["subviews"][4]["hidden"], true);
    EXPECT_EQ(done["view"]["subviews"][1]["text"], "Last price: $13.50 / BTC");
}

// show makes two requests, refresh makes one, and tap 10 10 makes one because it falls inside
// button 7's frame [-4,0,66,114], which spans x from -4 to 62. tap 300 50 lies outside it, so the
// count stays at 4.
TEST_F(WidgetHost, RefreshAndTapStartRequests) {
    test::ProcessResult run =
        widget({}, "show\nwait\nrefresh\nwait\ntap 10 10\nwait\ntap 300 50\nwait\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(peer.requests().size(), 4u); // show makes two; the tap at 300,50 hits no button
}

// release drops the view while a request is still out. wait then lets that request end, and dump
// shows no height, no view and nothing in flight.
TEST_F(WidgetHost, ReleaseMidRequestLetsTheRequestFinish) {
    test::ProcessResult run = widget({}, "show\nrelease\nwait\ndump\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "{\"height\":null,\"inFlight\":0,\"view\":null}\n");
}

// --script feeds the file's lines to the session as stdin would. quit ends the session, so only
// the first lines command prints.
TEST_F(WidgetHost, ScriptFileRunsLikeAPipe) {
    test::TempDir dir;
    test::writeFile(dir.path() / "session", "show\nwait 5\nlines\nquit\nlines\n");
    test::ProcessResult run = widget({"--script", (dir.path() / "session").string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, kLines); // nothing after quit
}

// Every command error ends the session with exit 2 and an empty stdout. Commands after the bad
// one, such as the lines after frobnicate, never print.
TEST_F(WidgetHost, BadCommandsEndAScriptedSession) {
    struct Case {
        const char* input;
        const char* message; // part of the one line on stderr
    };
    const Case cases[] = {
        {"frobnicate\nlines\n", "unknown command 'frobnicate'"},
        {"tap 1\n", "usage: tap X Y"},
        {"tap one two\n", "usage: tap X Y"},
        {"wait -1\n", "usage: wait [SECONDS]"},
        {"wait 1 2\n", "usage: wait [SECONDS]"},
        {"show now\n", "usage: show"},
        {"sleep\n", "usage: sleep SECONDS"},
        {"png\n", "usage: png FILE"},
        {"tap 1 1\n", "no view yet"},
        {"release\nshow\n", "released"},
        // A command is repeated escaped: a terminal escape in it would erase the line.
        {"frob\x1b[2Knicate\n", "unknown command 'frob\\x1b[2Knicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        test::ProcessResult run = widget({}, c.input);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // No carriage return may reach stderr, so the message cannot overwrite its own line.
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A damaged bundle gives exit 1 and one stderr line naming what is wrong. Each case damages its
// own fresh device, so the fixture's device stays intact for the script case at the end.
TEST_F(WidgetHost, MissingOrBrokenBundleIsOneLineAndExit1) {
    struct Case {
        const char* name;
        std::function<void(const test::DeviceFixture&)> damage;
        const char* message;
    };
    const std::string bundle = "/System/Library/WeeAppPlugins/Marrowfin.bundle";
    // A missing bundle is laid out by the host's first run; one of the installed version is
    // left as it is, broken or not.
    const Case cases[] = {
        {"no executable",
         [&](const test::DeviceFixture& d) {
             std::filesystem::remove(d.real(bundle + "/Marrowfin"));
         },
         "executable missing"},
        {"executable is not a library",
         [&](const test::DeviceFixture& d) {
             test::writeFile(d.real(bundle + "/Marrowfin"), "junk");
         },
         "Marrowfin"},
        {"Info.plist unreadable",
         [&](const test::DeviceFixture& d) {
             test::writeFile(d.real(bundle + "/Info.plist"), "junk");
         },
         "Info.plist"},
        {"principal class unknown",
         [&](const test::DeviceFixture& d) {
             // If the principal class string were absent, find would give npos and replace would
             // throw std::out_of_range, so the case would fail instead of testing anything.
             std::string info = test::readFile(d.real(bundle + "/Info.plist"));
             info.replace(info.find("<string>MarrowfinController</string>"),
                          std::string("<string>MarrowfinController</string>").size(),
                          "<string>NoSuchController</string>");
             test::writeFile(d.real(bundle + "/Info.plist"), info);
         },
         "NoSuchController"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::DeviceFixture fresh;
        fresh.installBundles();
        c.damage(fresh);
        test::ProcessResult run = test::runProcess(
            {test::marrowfinProgram(), "widget", "--device-root", fresh.root(), "--once"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    // A script that cannot be read is named escaped, on one line too.
    test::ProcessResult script =
        test::runProcess({test::marrowfinProgram(), "widget", "--device-root", device.root(),
                          "--script", "/no/such\nmarrowfin widget: forged"});
    // The newline in the script path is shown as \n, so stderr still holds a single line.
    EXPECT_EQ(script.exitCode, 1);
    EXPECT_EQ(std::count(script.err.begin(), script.err.end(), '\n'), 1) << script.err;
    EXPECT_NE(script.err.find("/no/such\\nmarrowfin widget: forged"), std::string::npos)
        << script.err;
}

// Every usage error exits 2, prints nothing on stdout and exactly one line on stderr. Ports must
// lie in 1 to 65535: 0 and 65536 are refused, while port 1 passes in the other tests.
TEST_F(WidgetHost, UsageErrorsAreOneLineAndExit2) {
    struct Case {
        std::vector<std::string> args; // after `marrowfin`
        const char* message;           // part of the one line on stderr
    };
    const std::string root = device.root();
    const Case cases[] = {
        {{}, "usage: marrowfin <command> [options] (see marrowfin --help)"},
        {{"frobnicate"}, "unknown command 'frobnicate'"},
        {{"help", "frobnicate"}, "unknown command 'frobnicate'"},
        // What is repeated is escaped, so a newline in it cannot forge a second line.
        {{"frob\nmarrowfin: forged"}, "unknown command 'frob\\nmarrowfin: forged'"},
        {{"widget", "--device-root", root, "--no-such\nmarrowfin widget: forged"},
         "--no-such\\nmarrowfin widget: forged"},
        {{"widget", "--device-root", root, "--no-such-flag"}, "--no-such-flag"},
        {{"widget", "--device-root", ""}, "the device root cannot be empty"},
        {{"widget", "--device-root", root, "--connect-to", "bad"}, "'bad' is not H1:P1:H2:P2"},
        {{"widget", "--device-root", root, "--connect-to", "x:y:z:w:v"},
         "'x:y:z:w:v' is not H1:P1:H2:P2"},
        {{"widget", "--device-root", root, "--connect-to", "::127.0.0.1:notaport"},
         "'notaport' is no port"},
        {{"widget", "--device-root", root, "--connect-to", "host:0:127.0.0.1:80"},
         "'0' is no port"},
        {{"widget", "--device-root", root, "--connect-to", "h:80:127.0.0.1:65536"},
         "'65536' is no port"},
        {{"widget", "--device-root", root, "--connect-to", "[::1:80:127.0.0.1:80"},
         "is not H1:P1:H2:P2"},
        {{"widget", "--device-root", root, "--connect-to", "a b:80:127.0.0.1:80"},
         "'a b' is no host name"},
        // One good value does not let a bad one after it pass.
        {{"widget", "--device-root", root, "--connect-to", "::127.0.0.1:1", "bad"},
         "'bad' is not H1:P1:H2:P2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::vector<std::string> argv = {test::marrowfinProgram()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::ProcessResult run = test::runProcess(argv);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Each value has four colon-separated fields, and empty ones are allowed: in ':::1', H1, P1 and H2
// are empty and P2 is 1. Brackets keep an IPv6 address's colons inside one field. Port 1 gets no
// answer, so only the waiting text prints.
TEST_F(WidgetHost, ConnectToTakesCurlsForms) {
    // A bracketed IPv6 address and empty fields; each run's request goes nowhere (port 1).
    for (const char* value :
         {"::127.0.0.1:1", "market.marrowfin.invalid:80:127.0.0.1:1", "[::1]:80:[::1]:1", ":::1"}) {
        SCOPED_TRACE(value);
        test::ProcessResult run =
            test::runProcess({test::marrowfinProgram(), "widget", "--device-root", device.root(),
                              "--connect-to", value, "--once"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Please wait\n");
    }
}

// widget --help must list each option, the default device root with its environment variable, and
// the session commands. help widget must print the same bytes, and install's help must name the
// variable too.
TEST_F(WidgetHost, HelpNamesTheOptionsAndTheDefaultDeviceRoot) {
    test::ProcessResult help = test::runProcess({test::marrowfinProgram(), "widget", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* part : {"--connect-to H1:P1:H2:P2", "--script FILE", "--device-root DIR",
                             "$MARROWFIN_DEVICE_ROOT", "/marrowfin/device", "tap X Y",
                             "wait [SECONDS]", "png FILE", "quit"})
        EXPECT_NE(help.out.find(part), std::string::npos) << part << " in " << help.out;

    // `marrowfin help widget` is the same text.
    test::ProcessResult viaHelp = test::runProcess({test::marrowfinProgram(), "help", "widget"});
    EXPECT_EQ(viaHelp.exitCode, 0);
    EXPECT_EQ(viaHelp.out, help.out);

    test::ProcessResult install = test::runProcess({test::marrowfinProgram(), "install", "--help"});
    EXPECT_EQ(install.exitCode, 0);
    EXPECT_NE(install.out.find("$MARROWFIN_DEVICE_ROOT"), std::string::npos) << install.out;
}

// A text with a NUL or a newline in it keeps its whole line in `lines` and in `dump`.
TEST_F(WidgetHost, TextsWithControlCharactersStayOnTheirLine) {
    // This test relies on this later registration answering in place of kReply. The body puts a
    // NUL, a newline and a backslash into two display strings.
    peer.on("/api/2/BTCUSD/money/ticker",
            test::HttpPeer::reply(
                200, R"({"data":{"last":{"display":"a\u0000b"},"high":{"display":"c\nd\\e"},)"
                     R"("low":{"display":"l"},"vol":{"value":"1"},"avg":{"display":"v"}}})"));
    test::ProcessResult run = widget({}, "show\nwait\nlines\ndump\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    // Five label lines plus one dump line; a raw newline in a text would have split one of them
    // into more.
    ASSERT_EQ(lines.size(), 6u) << run.out;
    // lines escapes these bytes: NUL as \x00, a newline as \n, and a backslash doubled.
    EXPECT_EQ(lines[0], "Last price: a\\x00b / BTC");
    EXPECT_EQ(lines[1], "High: c\\nd\\\\e / BTC");
    // dump keeps the texts raw inside JSON strings, so after parsing they hold the real NUL and
    // newline.
    auto dump = nlohmann::json::parse(lines[5]);
    std::vector<std::string> texts;
    for (const auto& view : dump["view"]["subviews"]) {
        if (view.contains("text") && view["text"].is_string())
            texts.push_back(view["text"]);
    }
    // The length 21 is given because the literal holds a NUL: 13 bytes of "Last price: a", the
    // NUL, "b", and the 6 bytes of " / BTC".
    EXPECT_NE(std::find(texts.begin(), texts.end(), std::string("Last price: a\0b / BTC", 21)),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "High: c\nd\\e / BTC"), texts.end());
}

// A failed connection is written to stderr as a log line. The run still exits 0 and shows the
// waiting text.
TEST_F(WidgetHost, FailedConnectionsAreLoggedNotFatal) {
    test::ProcessResult run =
        test::runProcess({test::marrowfinProgram(), "widget", "--device-root", device.root(),
                          "--connect-to", "::127.0.0.1:1", "--once"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Please wait\n");
    EXPECT_NE(run.err.find("Connection failed: "), std::string::npos) << run.err;
}

// Which shared objects the widget host loads, as the loader reports them (LD_DEBUG=files).
// Only the first process's lines count (each begins with its pid): a sanitized build's leak
// check may start a symbolizer, which logs its own loading.
std::vector<std::string> librariesLoaded(const std::string& loaderLog) {
    std::vector<std::string> names;
    std::istringstream lines(loaderLog);
    std::string first;
    for (std::string line; std::getline(lines, line);) {
        auto at = line.find("file=");
        if (at == std::string::npos)
            continue;
        // The pid is the text before the first colon. The first line with file= fixes which
        // process is followed.
        const std::string pid = line.substr(0, line.find(':'));
        if (first.empty())
            first = pid;
        if (pid == first)
            names.push_back(line.substr(at + 5, line.find_first_of(" \t[", at) - at - 5));
    }
    return names;
}

TEST_F(WidgetHost, OnlyDrawingLoadsTheDrawingLibraries) {
    // A one-shot run, and a session that draws: the first must leave cairo, pango, the drawing
    // module, the codecs module with libpng and libplist, and everything of the ticker service
    // (ICU) unloaded; the second shows the check sees them when they do load.
    test::TempDir out;
    const std::string picture = (out.path() / "widget.png").string();
    const struct {
        const char* name;
        std::vector<std::string> extra;
        std::string input;
        bool draws;
    } cases[] = {
        {"--once", {"--once"}, "", false},
        {"a session that draws", {}, "show\nwait\npng " + picture + "\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // env sets LD_DEBUG=files for the host only. The loader writes its log to stderr, which is
        // what librariesLoaded reads.
        std::vector<std::string> argv = {"/usr/bin/env", "LD_DEBUG=files", test::marrowfinProgram(),
                                         "widget",       "--device-root",  device.root(),
                                         "--connect-to", peer.connectTo()};
        argv.insert(argv.end(), c.extra.begin(), c.extra.end());
        test::ProcessResult run = test::runProcess(argv, c.input);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> loaded = librariesLoaded(run.err);
        // libcurl must show up, or the log was not parsed. Without this check, every absent heavy
        // library would pass without proving anything.
        ASSERT_NE(std::find_if(loaded.begin(), loaded.end(),
                               [](const std::string& name) {
                                   return name.find("libcurl") != std::string::npos;
                               }),
                  loaded.end())
            << "the loader's log is not where it was looked for:\n"
            << run.err;
        for (const char* heavy : {"libcairo", "libpango", "libMarrowfinDrawing", "libicu",
                                  "libMarrowfinCodecs", "libpng", "libplist"}) {
            const bool seen =
                std::find_if(loaded.begin(), loaded.end(), [&](const std::string& name) {
                    return name.find(heavy) != std::string::npos;
                }) != loaded.end();
            // libicu is expected in neither case, even when the session draws. Every other heavy
            // library is expected exactly when the session draws.
            const bool expected = c.draws && std::string(heavy) != "libicu";
            EXPECT_EQ(seen, expected) << heavy;
        }
    }
}

// install runs twice on one root. The second run must also succeed and leave every bundle file and
// the preferences folder in place.
TEST(Install, LaysTheBundlesOutAndIsIdempotent) {
    test::TempDir root;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        test::ProcessResult run =
            test::runProcess({test::marrowfinProgram(), "install", "--device-root", root.str()});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const char* path :
             {"System/Library/WeeAppPlugins/Marrowfin.bundle/Marrowfin",
              "System/Library/WeeAppPlugins/Marrowfin.bundle/Info.plist",
              "System/Library/WeeAppPlugins/Marrowfin.bundle/Background.png",
              "System/Library/WeeAppPlugins/Marrowfin.bundle/refresh@2x.png",
              "Library/PreferenceBundles/MarrowfinPrefs.bundle/MarrowfinPrefs",
              "Library/PreferenceBundles/MarrowfinPrefs.bundle/MarrowfinPrefs.plist",
              "Library/PreferenceLoader/Preferences/MarrowfinPrefs.plist"})
            EXPECT_TRUE(std::filesystem::is_regular_file(root.path() / path)) << path;
        EXPECT_TRUE(std::filesystem::is_directory(root.path() / "var/mobile/Library/Preferences"));
    }
}

TEST(Install, ReplacesAnExecutableByRenameAndLeavesSettingsAlone) {
    test::TempDir root;
    ASSERT_EQ(test::runProcess({test::marrowfinProgram(), "install", "--device-root", root.str()})
                  .exitCode,
              0);
    auto executable = root.path() / "System/Library/WeeAppPlugins/Marrowfin.bundle/Marrowfin";
    auto settings = root.path() / "var/mobile/Library/Preferences/org.marrowfin.prefs.plist";
    test::writeFile(settings, "user data");
    // A stale executable, as a running host might have it loaded: it is replaced by a new file,
    // not written over, so an open handle keeps seeing the old bytes.
    test::writeFile(executable, "old build");
    // The stream is opened before the reinstall. Because the file is replaced rather than
    // rewritten, this stream still reads the old bytes while the path now gives the new ones.
    std::ifstream held(executable, std::ios::binary);
    ASSERT_EQ(test::runProcess({test::marrowfinProgram(), "install", "--device-root", root.str()})
                  .exitCode,
              0);
    std::string seen((std::istreambuf_iterator<char>(held)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, "old build");
    EXPECT_NE(test::readFile(executable), "old build");
    // The user's preferences file is not among the files install lays out, and it must come
    // through untouched.
    EXPECT_EQ(test::readFile(settings), "user data");
}

} // namespace
