/*
 * Turns each ticker into desktop notifications: the watcher reports crossings of the last price
 * against the rules, each crossing becomes one notification stamped with the local time, and the
 * owner's callback runs once per crossing. The watcher is given steady-clock seconds, which
 * wall-clock changes cannot move.
 */
#include "AlertWatch.h"

#include <chrono>
#include <ctime>

namespace {

double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// "14:05:09", local time.
std::string clockTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Sixteen bytes hold the eight characters of "HH:MM:SS" and the terminating NUL.
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

} // namespace

AlertWatch::AlertWatch(std::vector<PriceAlerts::Rule> rules, std::string program,
                       std::function<void()> fired)
    : m_watcher(std::move(rules)), m_notifier(std::move(program)), m_fired(std::move(fired)) {}

void AlertWatch::see(const MarketFigures::Ticker& ticker) {
    if (!any())
        return;
    for (const PriceAlerts::Crossing& crossing : m_watcher.see(ticker.last, monotonicSeconds())) {
        const PriceAlerts::Rule& rule = m_watcher.rules()[crossing.rule];
        m_notifier.notify(PriceAlerts::summary(rule, crossing, ticker.lastDisplay),
                          "Last price " + ticker.lastDisplay + " at " + clockTime());
        if (m_fired)
            m_fired();
    }
}
