// marrowfin panel: the notification panel as a desktop window (GTK 4, X11 and Wayland).
#include "AlertWatch.h"
#include "MarketFigures.h"
#include "PanelMenu.h"
#include "PanelWindow.h"
#include "RunLoopSource.h"
#include "SettingsPane.h"
#include "WidgetSession.h"

#include "CommandLine.h"
#include "DeviceRootOption.h"
#include "UserMarket.h"
#include "WidgetStart.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/LineEscape.h>
#include <UIKit/UIApplication+Host.h>

#include <CLI/CLI.hpp>

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "marrowfin panel: %s\n", LineEscaped(message).c_str());
    return 1;
}

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The notification panel as a desktop window: shows the Marrowfin widget "
                 "installed in the device root. Click to tap, r to refresh, right click or the "
                 "menu key for the currencies and links, q or Escape to close.",
                 "marrowfin panel"};
    std::string deviceRoot;
    MarketOptions market;
    bool noBrowser = false;
    bool trace = false;
    addDeviceRootOption(app, deviceRoot);
    addMarketOptions(app, market);
    app.add_flag("--no-browser", noBrowser,
                 "The menu's links print their address, never start a browser");
    app.add_flag("--trace", trace,
                 "Print 'appear T' and 'draw T' lines on stdout (T: monotonic microseconds)");
    std::vector<PriceAlerts::Rule> alerts;
    addAlertOption(app, alerts);
    if (const auto status = parseCommandLine(app, argc, argv))
        return *status;

    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        return fail("no display: neither DISPLAY nor WAYLAND_DISPLAY is set (run it in an X11 "
                    "or Wayland session)");
    // The window's class and name, as the launcher entry gives them.
    g_set_prgname("marrowfin");
    g_set_application_name("Marrowfin");
    // The window is one small picture painted with cairo: GTK's cairo renderer draws it for
    // a fraction of the memory its GL renderer takes (software GL under a virtual X server),
    // and as sharp at any scale. A renderer the user chose still wins.
    if (!isSet("GSK_RENDERER"))
        g_setenv("GSK_RENDERER", "cairo", TRUE);
    if (!gtk_init_check())
        return fail("cannot open the display " + std::string(isSet("WAYLAND_DISPLAY")
                                                                 ? std::getenv("WAYLAND_DISPLAY")
                                                                 : std::getenv("DISPLAY")));

    DeviceRoot::set(deviceRoot);
    std::string error;
    Ref<BBWeeAppController> controller = startWidget("marrowfin panel", market, true, &error);
    if (!controller)
        return fail(error);
    // Without a pane the window still shows the widget; its menu is empty.
    Ref<PSListController> pane = openSettingsPane(&error);
    if (!pane)
        std::fprintf(stderr, "marrowfin panel: no currency menu: %s\n", error.c_str());

    WidgetSession session(std::move(controller), std::cout);
    // A market that was stopped or killed meanwhile is started again for the next request.
    session.setBeforeRequests([&market] { UserMarket::restartIfGone(market); });
    PanelWindow* window = nullptr;
    // A new currency shows at once: the panel opens again.
    PanelMenu menu(pane, [&window] {
        if (window)
            window->appearAgain();
    });
    PanelWindow panel(session, menu, trace);
    window = &panel;

    // Each ticker the widget receives is a price the alerts see (no history needed here).
    AlertWatch alertWatch(std::move(alerts), "marrowfin panel");
    MarketFigures::Feed figures(nullptr, false); // tickers only: the alerts need no day
    if (alertWatch.any())
        figures.onTicker([&alertWatch](const MarketFigures::Ticker& t) { alertWatch.see(t); });

    RunLoopSource::attach();
    panel.present();
    while (panel.isOpen())
        g_main_context_iteration(nullptr, TRUE);
    return 0;
}
