#pragma once

// The --alert rules of a desktop host, told as desktop notifications: each ticker the widget
// receives is a price seen.
#include "DesktopNotifier.h"
#include "MarketFigures.h"
#include "PriceAlerts.h"

#include <functional>
#include <string>
#include <vector>

class AlertWatch {
public:
    // `fired` runs after a notification was sent (or tried) for a crossing.
    AlertWatch(std::vector<PriceAlerts::Rule> rules, std::string program,
               std::function<void()> fired = {});

    void see(const MarketFigures::Ticker& ticker);
    bool any() const { return !m_watcher.rules().empty(); }

private:
    PriceAlerts::Watcher m_watcher;
    DesktopNotifier m_notifier;
    std::function<void()> m_fired;
};

// Adds `--alert RULE` (repeatable) to a host's command line: each value read into `rules`, a
// malformed one a usage error naming it. Needs <CLI/CLI.hpp>, which the host includes.
template <typename App>
void addAlertOption(App& app, std::vector<PriceAlerts::Rule>& rules) {
    app.template add_option_function<std::vector<std::string>>(
           "--alert",
           [&rules](const std::vector<std::string>& values) {
               for (const std::string& value : values)
                   rules.push_back(*PriceAlerts::parse(value, nullptr));
           },
           "A desktop notification when the price crosses: above:PRICE, below:PRICE (a plain "
           "decimal in the widget's currency, such as 100000 or 99500.5) or "
           "move:PERCENT/MINUTES (such as move:5/60); repeatable")
        ->check([](const std::string& value) {
            std::string error;
            return PriceAlerts::parse(value, &error) ? std::string() : error;
        });
}
