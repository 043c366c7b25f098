// marrowfin bar: the widget's lines for a status bar (waybar, i3bar, or any that reads lines).
#include "AlertWatch.h"
#include "BarFormat.h"
#include "StatusBar.h"
#include "WidgetSession.h"

#include "CommandLine.h"
#include "DeviceRootOption.h"
#include "UserMarket.h"
#include "WidgetStart.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/LineEscape.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// Every failure after parsing ends here: the program's name and the escaped message on stderr,
// exit status 1.
int fail(const std::string& message) {
    std::fprintf(stderr, "marrowfin bar: %s\n", LineEscaped(message).c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The widget in a status bar: prints a line each time its text changes (the "
                 "widget appears every period, as a bar is always on screen); SIGUSR1 taps "
                 "refresh.",
                 "marrowfin bar"};
    std::string deviceRoot;
    MarketOptions market;
    double every = 60;
    std::string formatName = "waybar";
    addDeviceRootOption(app, deviceRoot);
    addMarketOptions(app, market);
    // The bar's timer later rounds the period to at least one millisecond.
    app.add_option("--every", every, "Seconds between appearances (decimals allowed)")
        ->capture_default_str()
        ->check(CLI::Range(0.001, 86400.0 * 365));
    app.add_option("--format", formatName,
                   "waybar (JSON: text, tooltip, class), i3bar (its protocol) or plain (the "
                   "first line)")
        ->capture_default_str()
        ->check(CLI::IsMember({"waybar", "i3bar", "plain"}));
    std::optional<BarFormat::TextTemplate> text;
    app.add_option_function<std::string>(
           "--text",
           [&text](const std::string& value) {
               // The check below parses the same value with an error message and refuses a bad
               // template, so here no message is needed.
               text = BarFormat::TextTemplate::parse(value, nullptr);
           },
           "The bar's text once a ticker is in, from {last} (the last price), {change} and "
           "{percent} (over 24 hours), {spark} (the day's prices as blocks) and {code}; "
           "without it, the widget's first line")
        ->check([](const std::string& value) {
            std::string error;
            return BarFormat::TextTemplate::parse(value, &error) ? std::string() : error;
        });
    std::vector<PriceAlerts::Rule> alerts;
    addAlertOption(app, alerts);
    // A status from parsing, such as after help or a bad option, ends the program with it.
    if (const auto status = parseCommandLine(app, argc, argv))
        return *status;

    DeviceRoot::set(deviceRoot);
    std::string error;
    Ref<BBWeeAppController> controller = startWidget("marrowfin bar", market, true, &error);
    if (!controller)
        return fail(error);
    // From here the session holds the controller.
    WidgetSession session(std::move(controller), std::cout);
    // A market that was stopped or killed meanwhile is started again for the next request.
    session.setBeforeRequests([&market] { UserMarket::restartIfGone(market); });
    // Dereferencing is sound: the --format check admits only the three names parse knows.
    StatusBar bar(session, *BarFormat::parse(formatName), every, STDOUT_FILENO, std::move(text),
                  std::move(alerts));
    // run fails only when writing failed for another cause than the reader going away; a signal or
    // a closed output ends with status 0.
    if (!bar.run(&error))
        return fail(error);
    return 0;
}
