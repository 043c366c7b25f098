// `marrowfin bar`: the status-bar host, run as a bar runs it, against a scripted market.
#include "BarFormat.h"
#include "ChildProcess.h"
#include "DeviceFixture.h"
#include "Market.h"
#include "Process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <ctime>

namespace {

using namespace std::chrono_literals;

const std::string kFiveLines = "Last price: $13.00 / BTC\nHigh: $14.00 / BTC\nLow: $12.00 / BTC\n"
                               "Volume: 743 BTC (24h)\nAverage: $13.00 / BTC";

class Bar : public ::testing::Test {
protected:
    Bar() {
        device.installBundles();
        device.setCurrency("USD");
    }

    std::unique_ptr<test::ChildProcess> start(std::vector<std::string> extra) {
        std::vector<std::string> argv = {test::marrowfinProgram(), "bar",
                                         "--device-root",          device.root(),
                                         "--connect-to",           market.peer.connectTo()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<test::ChildProcess>(argv);
    }

    // The next waybar line, parsed; a null JSON value when none came.
    static nlohmann::json nextWaybar(test::ChildProcess& bar) {
        std::optional<std::string> line = bar.readLine();
        if (!line)
            return nullptr;
        return nlohmann::json::parse(*line);
    }

    test::DeviceFixture device;
    desktoptest::Market market;
};

TEST_F(Bar, EachFormatShowsTheWaitingTextThenTheTicker) {
    const struct {
        const char* format;
        std::vector<std::string> lines;
    } cases[] = {
        {"waybar",
         {R"({"text":"Please wait","tooltip":"Please wait","class":""})",
          nlohmann::json{
              {"text", "Last price: $13.00 / BTC"}, {"tooltip", kFiveLines}, {"class", ""}}
              .dump()}},
        {"i3bar",
         {R"({"version":1})", "[", R"([{"name":"marrowfin","full_text":"Please wait"}])",
          R"(,[{"name":"marrowfin","full_text":"Last price: $13.00 / BTC"}])"}},
        {"plain", {"Please wait", "Last price: $13.00 / BTC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto bar = start({"--format", c.format, "--every", "3600"});
        for (const std::string& expected : c.lines) {
            std::optional<std::string> line = bar->readLine();
            ASSERT_TRUE(line) << bar->stderrText();
            if (std::string(c.format) == "waybar") // key order is free in JSON
                EXPECT_EQ(nlohmann::json::parse(*line), nlohmann::json::parse(expected));
            else
                EXPECT_EQ(*line, expected);
        }
    }
}

TEST_F(Bar, StaleAfterThreePeriodsWithoutAChangeThenFreshAgain) {
    const double period = 0.3;
    auto bar = start({"--every", std::to_string(period)});
    EXPECT_EQ(nextWaybar(*bar)["text"], "Please wait");
    EXPECT_EQ(nextWaybar(*bar)["class"], "");
    const auto lastChange = std::chrono::steady_clock::now();

    nlohmann::json stale = nextWaybar(*bar);
    const std::chrono::duration<double> quiet = std::chrono::steady_clock::now() - lastChange;
    EXPECT_EQ(stale["class"], "stale");
    EXPECT_EQ(stale["text"], "Last price: $13.00 / BTC");
    // The widget appeared at the end of each period: two requests at the start, then one a
    // period, and the stale line came only once the third period had ended.
    EXPECT_GE(market.peer.requests().size(), 4u);
    EXPECT_GE(quiet.count(), 2 * period);

    market.price = 15;
    nlohmann::json fresh = nextWaybar(*bar);
    EXPECT_EQ(fresh["class"], "");
    EXPECT_EQ(fresh["text"], "Last price: $15.00 / BTC");
}

TEST_F(Bar, Usr1TapsRefresh) {
    auto bar = start({"--format", "plain", "--every", "3600"});
    EXPECT_EQ(bar->readLine(), "Please wait");
    EXPECT_EQ(bar->readLine(), "Last price: $13.00 / BTC");
    ASSERT_TRUE(market.waitForTickerRequests(2));
    market.price = 20;
    bar->signal(SIGUSR1);
    // One more ticker request (the panel's second one may still be answered at the new
    // price); the host's own history request is not the widget's.
    EXPECT_EQ(bar->readLine(), "Last price: $20.00 / BTC");
    EXPECT_EQ(market.requestsFor("USD"), 3u);
}

TEST_F(Bar, EndsCleanlyOnASignalOrWhenTheBarStopsReading) {
    const struct {
        const char* name;
        std::function<void(test::ChildProcess&)> end;
    } cases[] = {
        {"SIGTERM", [](test::ChildProcess& bar) { bar.signal(SIGTERM); }},
        {"SIGINT", [](test::ChildProcess& bar) { bar.signal(SIGINT); }},
        // Nothing more to write: the plain line stays the same for an hour.
        {"output closed, the line unchanged", [](test::ChildProcess& bar) { bar.closeOutput(); }},
        {"output closed",
         [this](test::ChildProcess& bar) {
             // The next line it writes finds no reader.
             bar.closeOutput();
             market.price = market.price + 1;
             bar.signal(SIGUSR1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = start({"--format", "plain", "--every", "3600"});
        ASSERT_EQ(bar->readLine(), "Please wait");
        ASSERT_TRUE(bar->readLine());
        c.end(*bar);
        EXPECT_EQ(bar->waitForExit(), 0);
        EXPECT_EQ(bar->stderrText().find("marrowfin bar:"), std::string::npos) << bar->stderrText();
    }
}

// The tooltip's lines, split at its newlines.
std::vector<std::string> tooltipLines(const nlohmann::json& line) {
    std::vector<std::string> lines;
    std::string tooltip = line.value("tooltip", "");
    for (std::size_t start = 0;;) {
        std::size_t end = tooltip.find('\n', start);
        lines.push_back(tooltip.substr(start, end - start));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

TEST_F(Bar, AFailingMarketMarksTheLineWithWhyUntilItComesBack) {
    const struct {
        const char* name;
        std::function<void(desktoptest::Market&)> fail;
        std::string reason; // the tooltip's last line (for a refusal: what it holds)
        bool textsStay;     // the widget keeps its texts (it shows "(null)" without figures)
    } cases[] = {
        {"refuses", [](auto& m) { m.refuse(); }, "Couldn't connect to server", true},
        {"no fresh data", [](auto& m) { m.answer(503, desktoptest::Market::noFreshDataReply()); },
         "no market data for USD younger than 600 s", true},
        {"no figures", [](auto& m) { m.answer(200, R"({"result":"success","data":{}})"); },
         "the market's reply holds no prices", false},
        {"a proxy's error page", [](auto& m) { m.answer(502, "<html>Bad Gateway</html>"); },
         "the market answered HTTP 502", true},
    };
    const std::vector<std::string> five = tooltipLines({{"tooltip", kFiveLines}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bar = start({"--every", "3600"});
        ASSERT_EQ(nextWaybar(*bar)["text"], "Please wait") << bar->stderrText();
        ASSERT_EQ(nextWaybar(*bar)["class"], "");
        ASSERT_TRUE(market.waitForTickerRequests(2)); // the panel's opening asked twice

        c.fail(market);
        bar->signal(SIGUSR1);
        nlohmann::json failing = nextWaybar(*bar);
        EXPECT_EQ(failing["class"], "error");
        std::vector<std::string> tooltip = tooltipLines(failing);
        ASSERT_EQ(tooltip.size(), five.size() + 1) << failing.dump();
        // Where the widget's texts stay as they were, only the class and the tooltip tell.
        if (c.textsStay) {
            EXPECT_EQ(failing["text"], "Last price: $13.00 / BTC");
            EXPECT_EQ(std::vector<std::string>(tooltip.begin(), tooltip.end() - 1), five);
        }
        if (std::string(c.name) == "refuses") {
            // A kept-alive connection to the market may be found closed before a new one is
            // refused: either is the HTTP client's word for a market that is gone.
            EXPECT_TRUE(tooltip.back().find(c.reason) != std::string::npos ||
                        tooltip.back().find("Empty reply from server") != std::string::npos)
                << tooltip.back();
        } else {
            EXPECT_EQ(tooltip.back(), c.reason);
        }

        market.recover();
        bar->signal(SIGUSR1);
        // A failure that was still on its way (the refused reconnection after the closed
        // connection) may come first.
        nlohmann::json back = nextWaybar(*bar);
        while (back.is_object() && back["class"] == "error")
            back = nextWaybar(*bar);
        EXPECT_EQ(back["class"], "");
        EXPECT_EQ(back["tooltip"], kFiveLines);
    }
}

TEST_F(Bar, AHostileReasonIsOneCleanLineOfTheTooltip) {
    const std::string longError(60000, 'x'); // inside what the platform keeps of a body
    const std::string hugeError(3 * 1024 * 1024, 'y');
    // In turn, each with a reason unlike the one before, so each makes a new line.
    const struct {
        const char* name;
        std::string body; // answered with status 503
        std::string reason;
    } cases[] = {
        {"a forged line and controls",
         R"({"result":"error","error":"down\n{\"text\":\"$1\",\"class\":\"\"}\u0007\u001b[2J\u202e!"})",
         R"(down {"text":"$1","class":""} [2J!)"},
        // Past what the platform keeps of a body: the reply cannot be read, the status tells.
        {"a 3 MB message", R"({"result":"error","error":")" + hugeError + R"("})",
         "the market answered HTTP 503"},
        {"a long message", R"({"result":"error","error":")" + longError + R"(\nforged"})",
         std::string(197, 'x') + "\u2026"},
        {"invalid UTF-8", "{\"result\":\"error\",\"error\":\"bad \xff\xfe\"}",
         "the market answered HTTP 503"},
    };
    auto bar = start({"--every", "3600"});
    ASSERT_EQ(nextWaybar(*bar)["text"], "Please wait") << bar->stderrText();
    ASSERT_EQ(nextWaybar(*bar)["class"], "");
    ASSERT_TRUE(market.waitForTickerRequests(2));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        market.answer(503, c.body);
        bar->signal(SIGUSR1);
        nlohmann::json failing = nextWaybar(*bar);
        EXPECT_EQ(failing["class"], "error");
        std::vector<std::string> tooltip = tooltipLines(failing);
        EXPECT_EQ(tooltip.back(), c.reason);
        EXPECT_LE(tooltip.back().size(), 200u);
    }
}

TEST_F(Bar, I3barMarksTheBlockUrgentWhileTheMarketFails) {
    auto bar = start({"--format", "i3bar", "--every", "3600"});
    for (int i = 0; i < 4; ++i) // the header, "[", "Please wait", the ticker
        ASSERT_TRUE(bar->readLine()) << bar->stderrText();
    market.answer(503, desktoptest::Market::noFreshDataReply());
    bar->signal(SIGUSR1);
    EXPECT_EQ(bar->readLine(),
              R"(,[{"name":"marrowfin","full_text":"Last price: $13.00 / BTC","urgent":true}])");
    market.recover();
    bar->signal(SIGUSR1);
    EXPECT_EQ(bar->readLine(), R"(,[{"name":"marrowfin","full_text":"Last price: $13.00 / BTC"}])");
}

TEST(BarCommandLine, UsageErrorsExit2AndAnUnusableDeviceRootExits1) {
    // A device root the first run cannot lay the bundles into.
    test::TempDir dir;
    const std::string notAFolder = (dir.path() / "file").string();
    test::writeFile(notAFolder, "");
    const struct {
        std::vector<std::string> args;
        int exit;
        std::string says = {}; // what the one line must hold
    } cases[] = {
        {{"--format", "xml"}, 2},
        {{"--every", "0"}, 2},
        {{"--every", "-5"}, 2},
        {{"--every", "soon"}, 2},
        {{"--bogus"}, 2},
        {{"--device-root", notAFolder}, 1},
        {{"--text", "{code} {price}"}, 2, "unknown placeholder {price}"},
        {{"--text", "{last"}, 2, "left open"},
        // A price as another currency or locale writes it is refused, with the plain form.
        {{"--alert", "above:100,000"}, 2, "above:100000"},
        {{"--alert", "above:\u20ac100000"}, 2, "above:100000"},
        {{"--alert", "below:1.000,50"}, 2, "below:99500.5"},
        {{"--alert", "below:-5"}, 2, "below:100000"},
        {{"--alert", "move:5"}, 2, "move:5/60"},
        {{"--alert", "move:5/0"}, 2, "move:5/60"},
        {{"--alert", "above:1", "--alert", "sideways:3"}, 2, "'sideways:3'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        std::vector<std::string> argv = {test::marrowfinProgram(), "bar"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        test::ProcessResult run = test::runProcess(argv, {}, 30);
        EXPECT_EQ(run.exitCode, c.exit);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    test::ProcessResult help = test::runProcess({test::marrowfinProgram(), "bar", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("SIGUSR1"), std::string::npos) << help.out;
}

// The number of characters (code points) in UTF-8 text.
std::size_t characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A day of prices from 100 to 147, two an hour, ending a minute ago.
std::vector<std::pair<int64_t, std::string>> risingDay() {
    const int64_t now = std::time(nullptr) - 60;
    std::vector<std::pair<int64_t, std::string>> points;
    for (int i = 0; i < 48; ++i)
        points.push_back({now - (47 - i) * 1800, std::to_string(100 + i) + ".00000"});
    return points;
}

TEST_F(Bar, TheTooltipTellsTheDayFromTheMarket) {
    // Each hour's last price (101, 103, ... 147) between the day's low (100) and high (147).
    const std::string rising =
        "\u2581\u2581\u2582\u2582\u2582\u2583\u2583\u2583\u2584\u2584\u2584\u2584"
        "\u2585\u2585\u2585\u2586\u2586\u2586\u2587\u2587\u2587\u2587\u2588\u2588";
    const struct {
        const char* name;
        std::optional<std::vector<std::string>> change;
        std::string changeLine; // none: no such line
        nlohmann::json cls;
    } cases[] = {
        {"up", std::vector<std::string>{"1.50000", "2.07", "+$1.50"}, "24h: +$1.50 (+2.07%)", "up"},
        {"down", std::vector<std::string>{"-0.40000", "-0.40", "-$0.40"}, "24h: -$0.40 (-0.40%)",
         "down"},
        {"history not a day long", std::nullopt, "", ""},
    };
    market.setHistory(risingDay());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        market.setChange(c.change);
        auto bar = start({"--every", "3600"});
        // The history comes after the ticker: the line that shows it is the last one.
        nlohmann::json line;
        for (;;) {
            line = nextWaybar(*bar);
            ASSERT_TRUE(line.is_object()) << bar->stderrText();
            if (tooltipLines(line).back() == rising)
                break;
        }
        std::vector<std::string> expected = tooltipLines({{"tooltip", kFiveLines}});
        if (!c.changeLine.empty())
            expected.push_back(c.changeLine);
        expected.push_back(rising);
        EXPECT_EQ(tooltipLines(line), expected);
        EXPECT_EQ(characters(expected.back()), 24u);
        EXPECT_EQ(line["class"], c.cls);
        EXPECT_EQ(line["text"], "Last price: $13.00 / BTC") << "the default text is unchanged";
    }
    // One history fetch for each bar: a ticker reply asks for one only when none came lately.
    EXPECT_EQ(market.historyRequests(), std::size(cases));
}

TEST_F(Bar, TextTemplateShapesTheBarsText) {
    market.setChange(std::vector<std::string>{"1.50000", "2.07", "+$1.50"});
    auto bar = start({"--every", "3600", "--text", "{code} {last} {percent} {{x}}"});
    EXPECT_EQ(nextWaybar(*bar)["text"], "Please wait") << "no ticker yet: the widget's line";
    EXPECT_EQ(nextWaybar(*bar)["text"], "USD $13.00 +2.07% {x}");
    market.price = 14;
    bar->signal(SIGUSR1);
    EXPECT_EQ(nextWaybar(*bar)["text"], "USD $14.00 +2.07% {x}");
}

TEST(BarFormat, ClassesAreAStringWhenOneAndAnArrayWhenMore) {
    const std::vector<std::string> lines = {"Last"};
    const auto cls = [&](bool stale, std::vector<std::string> added, std::string_view trouble) {
        BarFormat::Extras extras;
        extras.classes = std::move(added);
        return nlohmann::json::parse(BarFormat::statusLine(BarFormat::Kind::Waybar, lines, stale,
                                                           true, trouble, extras))["class"];
    };
    EXPECT_EQ(cls(false, {}, ""), "");
    EXPECT_EQ(cls(false, {"up"}, ""), "up");
    EXPECT_EQ(cls(true, {"down", "alert"}, ""), nlohmann::json({"stale", "down", "alert"}));
    EXPECT_EQ(cls(true, {"up", "alert"}, "down"), "error") << "old figures say no direction";
}

TEST(BarFormat, EveryLineIsOneLineOfItsFormat) {
    // Texts as a market could make them: a quote, a newline, a control character.
    const std::vector<std::string> lines = {"Last \"price\"\n$1\x01", "High: 2"};
    const std::string waybar = BarFormat::statusLine(BarFormat::Kind::Waybar, lines, true, true);
    const std::string i3bar = BarFormat::statusLine(BarFormat::Kind::I3bar, lines, true, false);
    const std::string plain = BarFormat::statusLine(BarFormat::Kind::Plain, lines, false, true);
    for (const std::string& line : {waybar, i3bar, plain}) {
        SCOPED_TRACE(line);
        ASSERT_TRUE(line.ends_with('\n'));
        EXPECT_EQ(line.find('\n'), line.size() - 1);
    }
    nlohmann::json parsed = nlohmann::json::parse(waybar);
    EXPECT_EQ(parsed["text"], lines[0]);
    EXPECT_EQ(parsed["tooltip"], lines[0] + "\n" + lines[1]);
    EXPECT_EQ(parsed["class"], "stale");
    parsed = nlohmann::json::parse(i3bar.substr(1)); // after the separating comma
    EXPECT_EQ(parsed[0]["full_text"], lines[0]);
    EXPECT_TRUE(parsed[0].contains("color")) << "a stale block is greyed";
    EXPECT_EQ(plain, "Last \"price\" $1 \n");
    // In trouble: the error wins over stale, the reason is the tooltip's one last line, and
    // plain output does not change.
    const std::string why = "down\n{\"text\":\"forged\"}";
    parsed = nlohmann::json::parse(
        BarFormat::statusLine(BarFormat::Kind::Waybar, lines, true, true, why));
    EXPECT_EQ(parsed["class"], "error");
    EXPECT_EQ(parsed["tooltip"], lines[0] + "\n" + lines[1] + "\ndown {\"text\":\"forged\"}");
    parsed = nlohmann::json::parse(
        BarFormat::statusLine(BarFormat::Kind::I3bar, lines, true, true, why));
    EXPECT_EQ(parsed[0]["urgent"], true);
    EXPECT_FALSE(parsed[0].contains("color"));
    EXPECT_EQ(BarFormat::statusLine(BarFormat::Kind::Plain, lines, false, true, why), plain);
    parsed =
        nlohmann::json::parse(BarFormat::statusLine(BarFormat::Kind::Waybar, {}, false, true, why));
    EXPECT_EQ(parsed["tooltip"], "down {\"text\":\"forged\"}");
    // No visible line at all: an empty text, never a crash.
    EXPECT_EQ(BarFormat::statusLine(BarFormat::Kind::Plain, {}, false, true), "\n");
}

} // namespace

// A private session bus for the test's programs, and on it (when asked) a notification
// service that prints each Notify call.
class Alerts : public Bar {
protected:
    void startBus(bool withService) {
        bus = std::make_unique<test::ChildProcess>(std::vector<std::string>{
            DBUS_DAEMON, "--session", "--nofork", "--nopidfile", "--print-address=1"});
        std::optional<std::string> address = bus->readLine();
        ASSERT_TRUE(address) << bus->stderrText();
        busAddress = *address;
        if (!withService)
            return;
        service = std::make_unique<test::ChildProcess>(std::vector<std::string>{FAKE_NOTIFICATIONS},
                                                       busEnvironment());
        ASSERT_EQ(service->readLine(), "ready") << service->stderrText();
    }
    std::map<std::string, std::string> busEnvironment() const {
        return {{"DBUS_SESSION_BUS_ADDRESS", busAddress}};
    }
    std::unique_ptr<test::ChildProcess> startOnBus(std::vector<std::string> extra) {
        std::vector<std::string> argv = {
            test::marrowfinProgram(), "bar",     "--device-root", device.root(), "--connect-to",
            market.peer.connectTo(),  "--every", "3600"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return std::make_unique<test::ChildProcess>(argv, busEnvironment());
    }
    // The next line of a waybar bar whose text is the price.
    static std::string nextText(test::ChildProcess& bar) {
        nlohmann::json line = nextWaybar(bar);
        return line.is_object() ? line["text"].get<std::string>() : std::string();
    }
    // The next price the bar shows, after the market moved to it.
    void moveTo(test::ChildProcess& bar, int price) {
        market.price = price;
        bar.signal(SIGUSR1);
        const std::string shown = "$" + std::to_string(price) + ".00";
        std::string text;
        do
            text = nextText(bar);
        while (!text.empty() && text != shown);
        ASSERT_EQ(text, shown) << bar.stderrText();
    }

    std::unique_ptr<test::ChildProcess> bus;
    std::unique_ptr<test::ChildProcess> service;
    std::string busAddress;
};

TEST_F(Alerts, ACrossingIsOneNotificationUntilThePriceComesBackAndCrossesAgain) {
    startBus(true);
    // The first price seen (13) is above 12.5 already.
    auto bar = startOnBus({"--text", "{last}", "--alert", "above:12.5", "--alert", "below:5"});
    EXPECT_EQ(nextText(*bar), "Please wait");
    nlohmann::json first = nextWaybar(*bar);
    EXPECT_EQ(first["text"], "$13.00");
    EXPECT_EQ(first["class"], "alert");
    std::optional<std::string> told = service->readLine();
    ASSERT_TRUE(told) << bar->stderrText();
    EXPECT_TRUE(told->starts_with("notify\tBTC above $12.50\tLast price $13.00 at ")) << *told;

    moveTo(*bar, 14); // still above: nothing
    moveTo(*bar, 12); // back by more than 0.5%: armed again
    moveTo(*bar, 13); // crossed again
    told = service->readLine();
    ASSERT_TRUE(told);
    // The next notification is this crossing's: none came for 14 or 12.
    EXPECT_TRUE(told->starts_with("notify\tBTC above $12.50\tLast price $13.00 at ")) << *told;
    EXPECT_EQ(bar->stderrText().find("marrowfin bar:"), std::string::npos) << bar->stderrText();
}

TEST_F(Alerts, WithoutANotificationServiceTheBarSaysSoOnceAndGoesOn) {
    const struct {
        const char* name;
        bool bus;
    } cases[] = {{"no session bus", false}, {"nobody owns the name", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bus)
            startBus(false);
        else
            busAddress = "unix:path=" + (device.root() + "/no-bus");
        auto bar = startOnBus({"--text", "{last}", "--alert", "above:12.5"});
        EXPECT_EQ(nextText(*bar), "Please wait");
        EXPECT_EQ(nextText(*bar), "$13.00");
        moveTo(*bar, 12);
        moveTo(*bar, 13); // crossed again: still one line said
        bar->signal(SIGTERM);
        EXPECT_EQ(bar->waitForExit(), 0);
        const std::string said = bar->stderrText();
        // One line of the host's own (the widget logs what it reads).
        const std::size_t at = said.find("marrowfin bar: no desktop notifications: ");
        EXPECT_NE(at, std::string::npos) << said;
        EXPECT_EQ(said.find("marrowfin bar:", at + 1), std::string::npos) << said;
    }
}
