#pragma once

#include "HistoryFetch.h"
#include "MarketHealth.h"
#include "PanelMenu.h"
#include "PriceChart.h"
#include "URLOutcomes.h"
#include "WidgetSession.h"

#include <gtk/gtk.h>

// The notification panel as a desktop window: the widget's row drawn at the display's scale,
// redrawn when a view changes. Coming on screen opens the panel (view, then viewDidAppear);
// coming back after being minimised or hidden sends viewDidAppear again. A click is a tap;
// `r` taps refresh; q, Escape and Ctrl+W close; a right click or the menu key opens the menu.
// Its title says when the widget's last request failed ("Marrowfin (offline)") or the market
// answered without a ticker ("Marrowfin (no fresh data)"); the row's tooltip says why.
// Below the row, the chart of the last 24 hours (its own drawing area, drawn anew only when
// new points arrive); the pointer over it shows the time and price there.
class PanelWindow {
public:
    static constexpr int kRowWidth = 320;

    // `trace` prints "appear T" and "draw T" lines on stdout (T: the monotonic clock in
    // microseconds), for tests and benchmarks to follow the window; "chart T" each time the
    // chart is drawn anew, "hover T PRICE UNIXTIME" for the point the pointer shows.
    PanelWindow(WidgetSession& session, PanelMenu& menu, bool trace);
    ~PanelWindow();
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    void present();
    bool isOpen() const { return m_window != nullptr; }
    // Shows the widget anew, as the panel opening again does.
    void appearAgain();

private:
    static void draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    static void pressed(GtkGestureClick* gesture, int count, double x, double y, gpointer self);
    static void released(GtkGestureClick* gesture, int count, double x, double y, gpointer self);
    static gboolean keyPressed(GtkEventControllerKey* keys, guint keyval, guint keycode,
                               GdkModifierType state, gpointer self);
    static void drawChart(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer self);
    static void pointerMoved(GtkEventControllerMotion* motion, double x, double y, gpointer self);
    static void pointerLeft(GtkEventControllerMotion* motion, gpointer self);
    static void destroyed(GtkWidget* window, gpointer self);
    static void mapped(GtkWidget* window, gpointer self);
    static void surfaceChanged(GObject* surface, GParamSpec* property, gpointer self);

    void showMenuAt(double x, double y);
    void troubleChanged(const MarketHealth::Verdict& verdict);
    void visibilityMayHaveChanged();
    void report(const std::string& error) const;
    void trace(const char* event, const std::string& more = {}) const;
    void historyArrived(const HistoryFetch::History& history);
    void hoverAt(std::optional<HistoryFetch::Point> point);

    WidgetSession& m_session;
    PanelMenu& m_menu;
    bool m_trace;
    GtkWidget* m_window = nullptr;
    GtkWidget* m_area = nullptr;
    GtkWidget* m_chartArea = nullptr;
    GtkWidget* m_popover = nullptr;
    GdkSurface* m_surface = nullptr;
    bool m_onScreen = false;
    bool m_opened = false; // the panel has opened once (view, then viewDidAppear)
    PriceChart m_chart;
    std::optional<HistoryFetch::Point> m_hover;
    HistoryFetch::Fetcher m_history{
        [this](const HistoryFetch::History& history) { historyArrived(history); }};
    // After the fetcher: it goes before the fetcher does.
    URLOutcomes::Listening m_historyRequests{
        [this](const URLLoading::URLOutcome& outcome) { m_history.requestEnded(outcome); }};
    MarketHealth::Watch m_health{
        [this](const MarketHealth::Verdict& verdict) { troubleChanged(verdict); }};
};
