// `marrowfin panel` as a person uses it, in a virtual X server started by the test: what the
// window shows, clicks and keys from xdotool, screenshots from import.
#include "ChildProcess.h"
#include "DeviceFixture.h"
#include "Market.h"
#include "Picture.h"
#include "Process.h"
#include "XServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

namespace {

using namespace std::chrono_literals;
using desktoptest::eventually;

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

class Panel : public ::testing::Test {
protected:
    Panel() {
        device.installBundles();
        device.setCurrency("USD");
    }

    // Starts the panel at the given scale and waits until its window is on screen and has
    // asked for the ticker twice (the panel opening: view, then viewDidAppear).
    void start(int scale = 1, const std::map<std::string, std::string>& more = {}) {
        ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
        std::map<std::string, std::string> environment = x.environment();
        environment["GDK_SCALE"] = std::to_string(scale);
        for (const auto& [name, value] : more)
            environment[name] = value;
        panel = std::make_unique<test::ChildProcess>(
            std::vector<std::string>{test::marrowfinProgram(), "panel", "--device-root",
                                     device.root(), "--connect-to", market.peer.connectTo(),
                                     "--no-browser", "--trace"},
            environment);
        ASSERT_TRUE(waitForTrace("appear")) << panel->stderrText();
        test::ProcessResult search =
            x.xdotool({"search", "--sync", "--onlyvisible", "--name", "^Marrowfin$"});
        ASSERT_EQ(search.exitCode, 0) << search.err;
        window = search.out.substr(0, search.out.find('\n'));
        ASSERT_TRUE(market.waitForTickerRequests(2));
    }

    // Reads the trace until a line of that event; false at the deadline.
    bool waitForTrace(const std::string& event) { return static_cast<bool>(traceLine(event)); }

    // Reads the trace until a line of that event and answers it; nothing at the deadline.
    // Every line read on the way counts in `traced`.
    std::optional<std::string> traceLine(const std::string& event) {
        while (std::optional<std::string> line = panel->readLine(30s)) {
            output += *line + "\n";
            ++traced[line->substr(0, line->find(' '))];
            if (line->rfind(event + " ", 0) == 0)
                return line;
        }
        return std::nullopt;
    }

    Geometry geometry() {
        Geometry g;
        test::ProcessResult run = x.xdotool({"getwindowgeometry", "--shell", window});
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            auto value = [&](const char* name) {
                return std::atoi(line.c_str() + std::strlen(name));
            };
            if (line.rfind("X=", 0) == 0)
                g.x = value("X=");
            else if (line.rfind("Y=", 0) == 0)
                g.y = value("Y=");
            else if (line.rfind("WIDTH=", 0) == 0)
                g.width = value("WIDTH=");
            else if (line.rfind("HEIGHT=", 0) == 0)
                g.height = value("HEIGHT=");
        }
        return g;
    }

    // The window as the screen shows it now.
    std::optional<test::Picture> windowPicture() {
        const std::filesystem::path file = dir.path() / "screen.png";
        if (!x.screenshot(file))
            return std::nullopt;
        std::optional<test::Picture> screen = test::Picture::read(file);
        if (!screen)
            return std::nullopt;
        return screen;
    }

    // The widget as `marrowfin widget` draws it (twice its size) for the market as it is now.
    std::optional<test::Picture> widgetDrawing() {
        const std::filesystem::path file = dir.path() / "widget.png";
        test::ProcessResult run =
            test::runProcess({test::marrowfinProgram(), "widget", "--device-root", device.root(),
                              "--connect-to", market.peer.connectTo()},
                             "show\nwait\npng " + file.string() + "\n");
        if (run.exitCode != 0)
            return std::nullopt;
        return test::Picture::read(file);
    }

    // Pixels of the drawing (opaque ones) that the screen shows differently, placed at
    // (left, top) of the window.
    static int differences(const test::Picture& screen, Geometry at, const test::Picture& drawing,
                           int left) {
        int count = 0;
        for (int y = 0; y < drawing.height(); ++y) {
            for (int x = 0; x < drawing.width(); ++x) {
                test::Pixel want = drawing.at(x, y);
                if (want.alpha < 255)
                    continue;
                test::Pixel got = screen.at(at.x + left + x, at.y + y);
                if (std::abs(got.red - want.red) > 8 || std::abs(got.green - want.green) > 8 ||
                    std::abs(got.blue - want.blue) > 8)
                    ++count;
            }
        }
        return count;
    }

    void click(int px, int py, const char* button = "1") {
        test::ProcessResult run = x.xdotool({"mousemove", "--window", window, std::to_string(px),
                                             std::to_string(py), "click", button});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Keys typed on the keyboard, with the window focused (with no window manager nothing
    // gives it the focus, and GTK takes no keys sent to a window that has none).
    void key(const std::vector<std::string>& keys) {
        ASSERT_EQ(x.xdotool({"windowfocus", "--sync", window}).exitCode, 0);
        std::vector<std::string> args = {"key"};
        args.insert(args.end(), keys.begin(), keys.end());
        test::ProcessResult run = x.xdotool(args);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    desktoptest::XServer x;
    test::DeviceFixture device;
    desktoptest::Market market;
    test::TempDir dir;
    std::unique_ptr<test::ChildProcess> panel;
    std::string output; // what the panels printed on stdout, as far as read
    std::string window;
    std::map<std::string, int> traced; // trace lines read, by event
};

TEST_F(Panel, ShowsTheWidgetAsItsDrawingAtTheDisplaysScale) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        start(scale);
        Geometry at = geometry();
        EXPECT_EQ(at.width, 320 * scale);
        EXPECT_EQ(at.height, (110 + 120) * scale); // the row, then the chart
        if (scale == 2) {
            // Pixel for pixel what the widget host draws at twice the size (the @2x
            // pictures, the text at twice the size), with the container at its x of 2.
            std::optional<test::Picture> drawing = widgetDrawing();
            ASSERT_TRUE(drawing);
            int wrong = -1;
            EXPECT_TRUE(eventually([&] {
                std::optional<test::Picture> screen = windowPicture();
                wrong = screen ? differences(*screen, at, *drawing, 2 * scale) : -1;
                return wrong == 0;
            })) << wrong
                << " pixels differ";
        } else {
            // The five lines in white where the labels are (the first at the top).
            EXPECT_TRUE(eventually([&] {
                std::optional<test::Picture> screen = windowPicture();
                if (!screen)
                    return false;
                // The tops of the five labels in the widget's view; each is 21 points tall.
                for (int labelTop : {7, 25, 43, 61, 81}) {
                    int top = at.y + labelTop, bottom = top + 21, white = 0;
                    for (int y = top; y < bottom; ++y)
                        for (int x = at.x + 70; x < at.x + 310; ++x) {
                            test::Pixel p = screen->at(x, y);
                            white += p.red > 220 && p.green > 220 && p.blue > 220;
                        }
                    if (white < 30)
                        return false;
                }
                return true;
            }));
        }
        key({"q"});
        EXPECT_EQ(panel->waitForExit(), 0) << panel->stderrText();
    }
}

// The panel's peak resident memory so far, in KiB (0 when it cannot be read).
long peakKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// GTK's GL renderer (software GL under Xvfb) takes some 60 MiB more than its cairo one for
// this one small picture: the panel chooses cairo itself, yet a renderer the user names wins.
TEST_F(Panel, DrawsWithCairoUnlessTheUserChoosesARenderer) {
    auto peakAfterARedraw = [&](const char* renderer) {
        start(1, {{"GSK_RENDERER", renderer}});
        key({"r"});
        EXPECT_TRUE(waitForTrace("draw"));
        const long kib = peakKiB(panel->pid());
        key({"q"});
        EXPECT_EQ(panel->waitForExit(), 0) << panel->stderrText();
        return kib;
    };
    const long chosen = peakAfterARedraw(""); // none set: the panel's own choice
    const long cairo = peakAfterARedraw("cairo");
    ASSERT_GT(chosen, 0);
    ASSERT_GT(cairo, 0);
    EXPECT_LT(std::abs(chosen - cairo), cairo / 10) << chosen << " KiB against " << cairo;

    // GTK reads the user's choice: "help" makes it list the renderers on stdout (and then
    // fall back to its default, GL, too slow in a sanitized build to wait for its exit).
    output.clear();
    start(1, {{"GSK_RENDERER", "help"}});
    EXPECT_NE(output.find("Supported arguments for GSK_RENDERER"), std::string::npos) << output;
    panel.reset();
}

// The label of the last price, as the window shows it: its row of pixels.
std::vector<uint32_t> lastPriceRow(const test::Picture& screen, Geometry at) {
    std::vector<uint32_t> pixels;
    for (int y = at.y + 7; y < at.y + 28; ++y)
        for (int x = at.x + 70; x < at.x + 310; ++x) {
            test::Pixel p = screen.at(x, y);
            pixels.push_back(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | uint32_t(p.blue));
        }
    return pixels;
}

TEST_F(Panel, ClickingRefreshAsksAgainAndTheWindowShowsTheNewPrice) {
    start();
    Geometry at = geometry();
    std::vector<uint32_t> before;
    ASSERT_TRUE(eventually([&] {
        std::optional<test::Picture> screen = windowPicture();
        before = screen ? lastPriceRow(*screen, at) : std::vector<uint32_t>{};
        return !before.empty();
    }));
    // Let the first drawing settle: the row no longer changes between two screenshots.
    ASSERT_TRUE(eventually([&] {
        std::optional<test::Picture> screen = windowPicture();
        std::vector<uint32_t> now = screen ? lastPriceRow(*screen, at) : before;
        return std::exchange(before, now) == now;
    }));

    market.price = 99;
    // The refresh button's centre: (29, 57) in the container, which sits at x 2.
    click(31, 57);
    ASSERT_TRUE(market.waitForTickerRequests(3));
    EXPECT_EQ(market.tickerRequests().size(), 3u);
    EXPECT_TRUE(eventually([&] {
        std::optional<test::Picture> screen = windowPicture();
        return screen && lastPriceRow(*screen, at) != before;
    })) << "the window still shows the old price";

    // A click on a label is a tap that nothing takes: no request.
    click(200, 90);
    key({"r"});
    ASSERT_TRUE(market.waitForTickerRequests(4));
    EXPECT_EQ(market.tickerRequests().size(), 4u);
}

TEST_F(Panel, ComingBackOnScreenAppearsAgainOnce) {
    start();
    // With no window manager, a window unmapped from outside counts as minimised.
    ASSERT_EQ(x.xdotool({"windowunmap", "--sync", window}).exitCode, 0);
    ASSERT_EQ(x.xdotool({"windowmap", "--sync", window}).exitCode, 0);
    ASSERT_TRUE(waitForTrace("appear")) << panel->stderrText();
    ASSERT_TRUE(market.waitForTickerRequests(3));
    // A redraw of the window is no appearance: a key that does nothing, then a known event.
    key({"x"});
    key({"r"});
    ASSERT_TRUE(market.waitForTickerRequests(4));
    EXPECT_EQ(market.tickerRequests().size(), 4u);
}

TEST_F(Panel, TheTitleSaysWhenTheMarketFailsUntilItComesBack) {
    start();
    auto title = [&] {
        test::ProcessResult run = x.xdotool({"getwindowname", window});
        return run.out.substr(0, run.out.find('\n'));
    };
    std::string seen;
    auto titleBecomes = [&](const std::string& expected) {
        return eventually([&] { return (seen = title()) == expected; });
    };
    const struct {
        const char* name;
        std::function<void(desktoptest::Market&)> fail;
        std::string title;
    } cases[] = {
        {"refuses", [](auto& m) { m.refuse(); }, "Marrowfin (offline)"},
        {"no fresh data", [](auto& m) { m.answer(503, desktoptest::Market::noFreshDataReply()); },
         "Marrowfin (no fresh data)"},
        {"no figures", [](auto& m) { m.answer(200, R"({"result":"success","data":{}})"); },
         "Marrowfin (no fresh data)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fail(market);
        key({"r"});
        EXPECT_TRUE(titleBecomes(c.title)) << seen;
        market.recover();
        key({"r"});
        EXPECT_TRUE(titleBecomes("Marrowfin")) << seen;
    }
    key({"q"});
    EXPECT_EQ(panel->waitForExit(), 0) << panel->stderrText();
}

// What a clean end looks like: no toolkit warning, no failed assertion.
void expectQuietEnd(test::ChildProcess& panel) {
    EXPECT_EQ(panel.waitForExit(), 0);
    const std::string err = panel.stderrText();
    for (const char* trouble : {"WARNING", "CRITICAL", "Assertion", "ERROR"})
        EXPECT_EQ(err.find(trouble), std::string::npos) << err;
}

TEST_F(Panel, TheMenuChoosesACurrencyThroughThePaneAndOpensItsLinks) {
    start();
    auto openMenu = [&] {
        key({"Menu"});
        // The menu opens as a window of its own.
        ASSERT_TRUE(eventually([&] {
            test::ProcessResult shown =
                x.xdotool({"search", "--onlyvisible", "--pid", std::to_string(panel->pid())});
            return std::count(shown.out.begin(), shown.out.end(), '\n') >= 2;
        }));
    };
    openMenu();
    // The sixteen currencies in the pane's order, USD first and focused: JPY is the tenth.
    key({"Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(market.waitForTickerRequests(3));
    EXPECT_EQ(market.tickerRequests().back().path, desktoptest::Market::tickerPath("JPY"));
    test::ProcessResult stored = test::runProcess(
        {test::marrowfinProgram(), "settings", "--device-root", device.root(), "get", "currency"});
    EXPECT_EQ(stored.out, "JPY\n");

    // After the currencies, the pane's links: the first follows on Twitter.
    openMenu();
    key(std::vector<std::string>(16, "Down"));
    key({"Return"});
    std::optional<std::string> line;
    while ((line = panel->readLine()) && line->rfind("open ", 0) != 0) {
    }
    EXPECT_EQ(line, "open https://twitter.com/marrowfin");

    // The menu has closed before the window takes its keys again (a slow build may still be
    // closing it when the link's line comes).
    ASSERT_TRUE(eventually([&] {
        test::ProcessResult shown =
            x.xdotool({"search", "--onlyvisible", "--pid", std::to_string(panel->pid())});
        return std::count(shown.out.begin(), shown.out.end(), '\n') == 1;
    }));
    key({"q"});
    expectQuietEnd(*panel);
}

// The chart's colours, as the panel draws them: the line, the dots at the high and the low,
// the hover's guide.
bool near(test::Pixel p, int red, int green, int blue) {
    return std::abs(p.red - red) <= 24 && std::abs(p.green - green) <= 24 &&
           std::abs(p.blue - blue) <= 24;
}
bool isLine(test::Pixel p) {
    return near(p, 247, 148, 26);
}
bool isHigh(test::Pixel p) {
    return near(p, 64, 204, 89);
}
bool isLow(test::Pixel p) {
    return near(p, 230, 64, 64);
}
bool isGuide(test::Pixel p) {
    return near(p, 230, 230, 230);
}

struct Found {
    int count = 0;
    double x = 0, y = 0; // the centre of what was found, in points from the chart's top-left
};

// The pixels of the chart (320 x 120 points below the 110 of the row) that `is` picks.
Found findInChart(const test::Picture& screen, Geometry at, int scale,
                  const std::function<bool(test::Pixel)>& is) {
    Found found;
    for (int y = 0; y < 120 * scale; ++y)
        for (int x = 0; x < 320 * scale; ++x)
            if (is(screen.at(at.x + x, at.y + 110 * scale + y))) {
                ++found.count;
                found.x += x, found.y += y;
            }
    if (found.count) {
        found.x /= found.count * scale;
        found.y /= found.count * scale;
    }
    return found;
}

// The day as a V: from 200 down to 100 at noon, back up to 150; a point every half hour.
std::string dayAsAV(std::time_t end) {
    std::string points;
    for (int i = 0; i <= 48; ++i) {
        const int price = i <= 24 ? 200 - 100 * i / 24 : 100 + 50 * (i - 24) / 24;
        points += (i ? "," : "") + std::string("[") + std::to_string(end - 86400 + i * 1800) +
                  ",\"" + std::to_string(price) + ".00000\"]";
    }
    return R"({"result":"success","data":{"currency":"USD","points":[)" + points + "]}}";
}

TEST_F(Panel, ChartsTheDayBelowTheRowAndShowsThePriceUnderThePointer) {
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        traced.clear();
        market.serveHistory(R"({"result":"error","error":"unknown"})");
        start(scale);
        Geometry at = geometry();
        // A market without the history: the chart says so, and draws no line.
        ASSERT_TRUE(market.waitForHistoryRequests(1));
        for (const test::HttpRequest& request : market.peer.requests()) {
            if (request.path.find("/history") != std::string::npos) {
                EXPECT_EQ(request.path, "/api/2/BTCUSD/money/history?hours=24");
            }
        }
        EXPECT_TRUE(eventually([&] {
            std::optional<test::Picture> screen = windowPicture();
            return screen && findInChart(*screen, at, scale, [](test::Pixel p) {
                                 return p.red > 150 && p.green > 150 && p.blue > 150;
                             }).count > 20;
        }));
        std::optional<test::Picture> screen = windowPicture();
        ASSERT_TRUE(screen);
        EXPECT_EQ(findInChart(*screen, at, scale, isLine).count, 0);

        // The history comes: the panel opening again fetches it.
        market.serveHistory(dayAsAV(std::time(nullptr)));
        ASSERT_EQ(x.xdotool({"windowunmap", "--sync", window}).exitCode, 0);
        ASSERT_EQ(x.xdotool({"windowmap", "--sync", window}).exitCode, 0);
        ASSERT_TRUE(market.waitForHistoryRequests(2));
        Found line, high, low;
        EXPECT_TRUE(eventually([&] {
            screen = windowPicture();
            if (!screen)
                return false;
            line = findInChart(*screen, at, scale, isLine);
            high = findInChart(*screen, at, scale, isHigh);
            low = findInChart(*screen, at, scale, isLow);
            return line.count > 200 * scale && high.count > 0 && low.count > 0;
        })) << line.count
            << " pixels of the line";
        // The high at the day's start (the left), above the low at noon (the middle).
        EXPECT_LT(high.x, 30) << high.x;
        EXPECT_NEAR(low.x, 160, 10);
        EXPECT_LT(high.y, low.y - 40) << high.y << " " << low.y;
        // The history's reply is no verdict on the widget's ticker.
        test::ProcessResult title = x.xdotool({"getwindowname", window});
        EXPECT_EQ(title.out, "Marrowfin\n");

        // A new ticker redraws the row, never the chart.
        market.price = 77;
        key({"r"});
        ASSERT_TRUE(market.waitForTickerRequests(4));
        ASSERT_TRUE(waitForTrace("draw"));

        // The pointer at noon: the guide down through the low, and its price.
        ASSERT_EQ(x.xdotool({"mousemove", "--window", window, std::to_string(160 * scale),
                             std::to_string((110 + 50) * scale)})
                      .exitCode,
                  0);
        std::optional<std::string> hover = traceLine("hover");
        ASSERT_TRUE(hover);
        std::istringstream fields(*hover);
        std::string event, when, price;
        fields >> event >> when >> price;
        EXPECT_EQ(price, "100.00");
        Found guide;
        EXPECT_TRUE(eventually([&] {
            screen = windowPicture();
            guide = screen ? findInChart(*screen, at, scale, isGuide) : Found{};
            return guide.count >= 50 * scale;
        })) << guide.count;
        EXPECT_NEAR(guide.x, 160, 4);

        key({"q"});
        EXPECT_EQ(panel->waitForExit(), 0) << panel->stderrText();
        while (traceLine("end")) {
        }
        // Drawn twice: with no history, then with the day; not for the row's changes, nor
        // for the hover.
        EXPECT_EQ(traced["chart"], 2);
    }
}

TEST_F(Panel, EachClosingKeyEndsIt) {
    for (std::string closing : {"q", "Escape", "ctrl+w"}) {
        SCOPED_TRACE(closing);
        start();
        key({closing});
        expectQuietEnd(*panel);
    }
}

TEST(PanelWithoutADisplay, SaysSoInOneLineAndExits1) {
    test::DeviceFixture device;
    device.installBundles();
    const struct {
        const char* name;
        std::map<std::string, std::string> environment;
    } cases[] = {
        {"no session", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}},
        {"a display that is not there",
         {{"DISPLAY", ":4093"}, {"WAYLAND_DISPLAY", ""}, {"GDK_BACKEND", "x11"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ChildProcess panel(
            {test::marrowfinProgram(), "panel", "--device-root", device.root()}, c.environment);
        EXPECT_EQ(panel.waitForExit(), 1);
        const std::string err = panel.stderrText();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_EQ(err.rfind("marrowfin panel: ", 0), 0u) << err;
    }
    test::ProcessResult help = test::runProcess({test::marrowfinProgram(), "panel", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("--device-root"), std::string::npos);
}

} // namespace
