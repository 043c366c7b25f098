/*
 * Hosts the widget in a fixed-width GTK window. A drawing area paints the session's container over
 * a dark grey, and a price chart below it marks the point under the pointer. Primary clicks become
 * session taps in the container's coordinates, a secondary click or the menu key opens a popover
 * built from PanelMenu, and keys close the window or refresh. The toplevel surface is watched: the
 * first time it is on screen the widget is shown, and each later return makes it appear again.
 * Every UIView change queues a redraw, and destroyed() nulls the widget pointers that later
 * callbacks test.
 */
#include "PanelWindow.h"

#include <Drawing/DrawingLoader.h>
#include <UIKit/UIView+Host.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr int kDefaultRowHeight = 110;

// The panel behind the row: the notification panel's near-black.
constexpr double kPanelGrey = 0.08;

} // namespace

PanelWindow::PanelWindow(WidgetSession& session, PanelMenu& menu, bool trace)
    : m_session(session), m_menu(menu), m_trace(trace) {
    int height = kDefaultRowHeight;
    // The session must hold a controller here. No height, or one below 1, keeps 110; otherwise the
    // height rounds to the nearest pixel, so 87.6 gives 88.
    if (std::optional<float> answer = session.controller()->viewHeight(); answer && *answer >= 1)
        height = static_cast<int>(*answer + 0.5f);

    m_window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(m_window), "Marrowfin");
    gtk_window_set_icon_name(GTK_WINDOW(m_window), "marrowfin");
    gtk_window_set_resizable(GTK_WINDOW(m_window), FALSE);

    m_area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(m_area), kRowWidth);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(m_area), height);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_area), draw, this, nullptr);
    m_chartArea = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(m_chartArea), PriceChart::kWidth);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(m_chartArea), PriceChart::kHeight);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(m_chartArea), drawChart, this, nullptr);
    GtkEventController* motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "enter", G_CALLBACK(pointerMoved), this);
    g_signal_connect(motion, "motion", G_CALLBACK(pointerMoved), this);
    g_signal_connect(motion, "leave", G_CALLBACK(pointerLeft), this);
    gtk_widget_add_controller(m_chartArea, motion);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(column), m_area);
    gtk_box_append(GTK_BOX(column), m_chartArea);
    gtk_window_set_child(GTK_WINDOW(m_window), column);

    GtkGesture* click = gtk_gesture_click_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0); // every button
    g_signal_connect(click, "pressed", G_CALLBACK(pressed), this);
    g_signal_connect(click, "released", G_CALLBACK(released), this);
    gtk_widget_add_controller(m_area, GTK_EVENT_CONTROLLER(click));

    // Ahead of the window's own key bindings (it takes the menu key for itself).
    GtkEventController* keys = gtk_event_controller_key_new();
    gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
    g_signal_connect(keys, "key-pressed", G_CALLBACK(keyPressed), this);
    gtk_widget_add_controller(m_window, keys);

    gtk_widget_insert_action_group(m_window, "panel", m_menu.actions());
    m_popover = gtk_popover_menu_new_from_model(m_menu.model());
    gtk_popover_set_has_arrow(GTK_POPOVER(m_popover), FALSE);
    gtk_widget_set_halign(m_popover, GTK_ALIGN_START);
    // The popover is parented to the row area, and showMenuAt positions it in that area's
    // coordinates.
    gtk_widget_set_parent(m_popover, m_area);

    // The menu hangs on the drawing area: it must go before the area does.
    g_signal_connect(m_area, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* self = static_cast<PanelWindow*>(data);
                         if (self->m_popover)
                             gtk_widget_unparent(std::exchange(self->m_popover, nullptr));
                     }),
                     this);
    g_signal_connect(m_window, "map", G_CALLBACK(mapped), this);
    g_signal_connect(m_window, "destroy", G_CALLBACK(destroyed), this);

    // Every change to a view redraws the window at its next frame; nothing else does.
    GtkWidget* area = m_area;
    // The lambda holds the area pointer itself; the destructor and destroyed() clear the observer,
    // so it stops drawing once the area is destroyed.
    UIKitHost::setChangeObserver([area](const UIView*) { gtk_widget_queue_draw(area); });
}

PanelWindow::~PanelWindow() {
    UIKitHost::setChangeObserver(nullptr);
    // m_window is null once the window has been destroyed, by closing it say, so it is destroyed
    // here only while still open.
    if (m_window)
        gtk_window_destroy(GTK_WINDOW(m_window));
}

void PanelWindow::present() {
    gtk_window_present(GTK_WINDOW(m_window));
}

void PanelWindow::trace(const char* event, const std::string& more) const {
    if (!m_trace)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Microseconds of the monotonic clock: 12 s and 345678000 ns print as 12345678. The flush lets
    // a reader on a pipe follow each event.
    std::printf("%s %lld%s%s\n", event,
                static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000,
                more.empty() ? "" : " ", more.c_str());
    std::fflush(stdout);
}

void PanelWindow::report(const std::string& error) const {
    std::fprintf(stderr, "marrowfin panel: %s\n", error.c_str());
}

void PanelWindow::draw(GtkDrawingArea* area, cairo_t* cr, int, int, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    cairo_set_source_rgb(cr, kPanelGrey, kPanelGrey, kPanelGrey);
    cairo_paint(cr);
    if (UIView* container = self->m_session.container()) {
        // The container at its own place in the row; the painter works in points and the
        // surface is already at the display's scale, so @2x pictures come out sharp.
        CGRect frame = container->frame();
        cairo_translate(cr, frame.origin.x, frame.origin.y);
        std::string error;
        if (!Drawing::paintView(container, cr, gtk_widget_get_scale_factor(GTK_WIDGET(area)),
                                &error)) {
            // Only the first painting failure in the process is reported; otherwise a failing
            // paint would repeat the report at every frame.
            static bool reported = false;
            if (!std::exchange(reported, true))
                self->report(error);
        }
    }
    self->trace("draw");
}

void PanelWindow::drawChart(GtkDrawingArea* area, cairo_t* cr, int, int, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
    // The chart is traced only when paint answers true; the hover mark is drawn over it at every
    // frame.
    if (self->m_chart.paint(cr, scale))
        self->trace("chart");
    if (self->m_hover)
        self->m_chart.paintHover(cr, scale, *self->m_hover);
}

void PanelWindow::historyArrived(const HistoryFetch::History& history) {
    // Nothing happens when setHistory answers false, or when destroyed() has already nulled the
    // chart area.
    if (!m_chart.setHistory(history) || !m_chartArea)
        return;
    m_hover.reset(); // the point under the pointer may be gone
    gtk_widget_queue_draw(m_chartArea);
}

void PanelWindow::pointerMoved(GtkEventControllerMotion*, double x, double, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    self->hoverAt(self->m_chart.pointAt(x));
}

void PanelWindow::pointerLeft(GtkEventControllerMotion*, gpointer data) {
    static_cast<PanelWindow*>(data)->hoverAt(std::nullopt);
}

void PanelWindow::hoverAt(std::optional<HistoryFetch::Point> point) {
    // An unchanged point, compared as optionals, costs no redraw and no trace.
    if (point == m_hover || !m_chartArea)
        return;
    m_hover = point;
    gtk_widget_queue_draw(m_chartArea);
    if (point) {
        char price[64];
        // The price goes to two decimals, followed by the time as a whole number.
        std::snprintf(price, sizeof price, "%.2f %lld", point->price,
                      static_cast<long long>(point->time));
        trace("hover", price);
    }
}

void PanelWindow::pressed(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    // Secondary presses open the menu at once; primary ones act on release.
    if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) == GDK_BUTTON_SECONDARY)
        self->showMenuAt(x, y);
}

void PanelWindow::released(GtkGestureClick* gesture, int, double x, double y, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    if (gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) != GDK_BUTTON_PRIMARY)
        return;
    UIView* container = self->m_session.container();
    if (!container)
        return;
    // From the row's coordinates into the container's, where `tap` takes its point.
    CGRect frame = container->frame();
    std::string error;
    // A release at (50, 30) over a container framed at (0, 10) taps (50, 20).
    if (self->m_session.tap(static_cast<float>(x - frame.origin.x),
                            static_cast<float>(y - frame.origin.y),
                            &error) == WidgetSession::Outcome::Error)
        self->report(error);
}

gboolean PanelWindow::keyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                                 gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    const bool control = (state & GDK_CONTROL_MASK) != 0;
    switch (keyval) {
    // q and Escape close outright; w closes only with Control held, and otherwise goes on to other
    // handlers.
    case GDK_KEY_q:
    case GDK_KEY_Escape:
        gtk_window_close(GTK_WINDOW(self->m_window));
        return TRUE;
    case GDK_KEY_w:
        if (!control)
            return FALSE;
        gtk_window_close(GTK_WINDOW(self->m_window));
        return TRUE;
    // r is consumed even when the refresh fails; the failure is only reported.
    case GDK_KEY_r: {
        std::string error;
        if (self->m_session.refresh(&error) == WidgetSession::Outcome::Error)
            self->report(error);
        return TRUE;
    }
    case GDK_KEY_Menu:
        // The menu key opens the menu at the top centre of the row.
        self->showMenuAt(PanelWindow::kRowWidth / 2.0, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

void PanelWindow::showMenuAt(double x, double y) {
    // The radio is read from the pane again first, so it shows the value stored now.
    m_menu.refreshChoice();
    GdkRectangle at = {static_cast<int>(x), static_cast<int>(y), 1, 1};
    gtk_popover_set_pointing_to(GTK_POPOVER(m_popover), &at);
    gtk_popover_popup(GTK_POPOVER(m_popover));
}

void PanelWindow::troubleChanged(const MarketHealth::Verdict& verdict) {
    if (!m_window)
        return;
    // Any other trouble keeps the plain title.
    const char* title = "Marrowfin";
    if (verdict.trouble == MarketHealth::Trouble::Offline)
        title = "Marrowfin (offline)";
    else if (verdict.trouble == MarketHealth::Trouble::NoTicker)
        title = "Marrowfin (no fresh data)";
    gtk_window_set_title(GTK_WINDOW(m_window), title);
    // An empty reason removes the tooltip.
    gtk_widget_set_tooltip_text(m_area, verdict.reason.empty() ? nullptr : verdict.reason.c_str());
}

void PanelWindow::appearAgain() {
    // The history is told of each opening before the controller hears viewDidAppear.
    m_history.panelOpened();
    std::string error;
    if (m_session.appear(&error) == WidgetSession::Outcome::Error)
        report(error);
    trace("appear");
}

void PanelWindow::mapped(GtkWidget* window, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    // Connected once per window, because map can fire again after the window is hidden and shown.
    if (!self->m_surface) {
        // The toplevel's surface tells when it is minimised or hidden and back.
        self->m_surface = gtk_native_get_surface(GTK_NATIVE(window));
        g_signal_connect(self->m_surface, "notify::mapped", G_CALLBACK(surfaceChanged), self);
        g_signal_connect(self->m_surface, "notify::state", G_CALLBACK(surfaceChanged), self);
    }
    self->visibilityMayHaveChanged();
}

void PanelWindow::surfaceChanged(GObject*, GParamSpec*, gpointer data) {
    static_cast<PanelWindow*>(data)->visibilityMayHaveChanged();
}

void PanelWindow::visibilityMayHaveChanged() {
    if (!m_surface)
        return;
    // Only a toplevel surface has a state; any other surface counts as not minimised.
    const bool minimised =
        GDK_IS_TOPLEVEL(m_surface) &&
        (gdk_toplevel_get_state(GDK_TOPLEVEL(m_surface)) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
    const bool onScreen = gdk_surface_get_mapped(m_surface) && !minimised;
    // Only changes act: leaving the screen just records it, and each return counts as another
    // opening.
    if (onScreen == m_onScreen)
        return;
    m_onScreen = onScreen;
    if (!onScreen)
        return;
    if (m_opened) {
        appearAgain();
        return;
    }
    // The panel opens: the controller's view goes into the row, then it appears.
    m_opened = true;
    m_history.panelOpened();
    std::string error;
    if (m_session.show(&error) == WidgetSession::Outcome::Error)
        report(error);
    // The row is redrawn because its container has just been placed.
    gtk_widget_queue_draw(m_area);
    trace("appear");
}

void PanelWindow::destroyed(GtkWidget*, gpointer data) {
    auto* self = static_cast<PanelWindow*>(data);
    UIKitHost::setChangeObserver(nullptr);
    // Handlers on the surface carry this window as their data; disconnecting them stops them from
    // reaching it after destroy. Nulling the widget pointers makes the destructor and later
    // callbacks skip the destroyed widgets.
    if (self->m_surface)
        g_signal_handlers_disconnect_by_data(self->m_surface, self);
    self->m_surface = nullptr;
    self->m_area = nullptr;
    self->m_chartArea = nullptr;
    self->m_window = nullptr;
}
