#pragma once

#include "AlertWatch.h"
#include "BarFormat.h"
#include "MarketFigures.h"
#include "MarketHealth.h"
#include "WidgetSession.h"

#include <optional>
#include <string>
#include <vector>

typedef struct uv_timer_s uv_timer_t;

// The widget in a status bar: always on screen, so it appears every period; SIGUSR1 taps its
// refresh button; a status line goes out each time what it shows changes, and once more
// when nothing has changed for three periods (stale). Runs until SIGTERM or SIGINT, or until
// the bar stops reading (the output closes). While the widget's last request failed or its
// reply was not a ticker, the line says so (and why), and a change of that alone is a new line.
// From the market's figures, the waybar tooltip adds the 24-hour change and the day's prices,
// its class "up" or "down"; `text` (a --text template) shapes the bar's text once a ticker is
// in (before, and without one, the text is the widget's first visible line). Each alert rule
// crossed is one desktop notification, and the class adds "alert" for a minute.
class StatusBar {
public:
    StatusBar(WidgetSession& session, BarFormat::Kind format, double periodSeconds, int outputFd,
              std::optional<BarFormat::TextTemplate> text = std::nullopt,
              std::vector<PriceAlerts::Rule> alerts = {});

    // Opens the panel and runs until told to stop; answers false with the reason when the
    // output failed for another cause than the reader going away.
    bool run(std::string* error);

private:
    void periodEnded();
    void viewsChanged();
    void emitIfDifferent();
    void troubleChanged();
    bool write(const std::string& text);
    BarFormat::Extras extras() const;
    void alertFired();

    // How long the class says "alert" after a notification.
    static constexpr double kAlertSeconds = 60;

    WidgetSession& m_session;
    BarFormat::Kind m_format;
    double m_period;
    int m_output;
    bool m_stopping = false;
    bool m_checkQueued = false;
    bool m_stale = false;
    bool m_anyLine = false;
    int m_periodsWithoutChange = 0;
    std::vector<std::string> m_lines; // the visible lines last seen
    std::string m_lastLine;           // the status line last written
    std::string m_writeError;
    std::optional<BarFormat::TextTemplate> m_text;
    bool m_alertShown = false;
    uv_timer_t* m_alertTimer = nullptr; // made with the first alert; lives with the loop
    MarketHealth::Watch m_health{[this](const MarketHealth::Verdict&) { troubleChanged(); }};
    MarketFigures::Feed m_figures{[this] { viewsChanged(); }};
    AlertWatch m_alerts;
};
