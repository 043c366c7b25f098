/*
 * Draws the 24-hour price chart into an off-screen cairo image at the device scale and keeps that
 * image until the history or the scale changes. setHistory only marks the picture stale; paint
 * renders it when stale and then copies it to the target pixel for pixel. render fills the
 * background, draws the axis through renderAxis, then the line and the high and low dots. pointAt
 * and paintHover use the same span and the same xOf and yOf as render, so the hover guide lands on
 * the drawn line.
 */
#include "PriceChart.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <tuple>

namespace {

using HistoryFetch::Point;

// Seconds in a day; span() widens the plot so it always covers at least this long before the last
// point.
constexpr int64_t kDay = 24 * 60 * 60;

// Where things go, in points from the chart's top-left.
constexpr double kPlotLeft = 12, kPlotRight = 308;
constexpr double kPlotTop = 20, kPlotBottom = 78;
constexpr double kAxis = 96;      // the time axis
constexpr double kTick = 3;       // an hour's tick below it
constexpr double kLongTick = 5;   // every six hours
constexpr double kAxisText = 102; // the top of its labels
constexpr double kDotRadius = 3;
constexpr double kFontSize = 10;
constexpr const char* kFontFamily = "Liberation Sans";

struct Colour {
    double red, green, blue;
};
constexpr Colour kBackground{0.08, 0.08, 0.08}; // the panel's near-black, as behind the row
constexpr Colour kLine{0.97, 0.58, 0.10};
constexpr Colour kHigh{0.25, 0.80, 0.35};
constexpr Colour kLow{0.90, 0.25, 0.25};
constexpr Colour kAxisLine{0.40, 0.40, 0.40};
constexpr Colour kText{0.78, 0.78, 0.78};
constexpr Colour kGuide{0.90, 0.90, 0.90};
constexpr Colour kLabelBox{0.22, 0.22, 0.22};

void setColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.red, c.green, c.blue);
}

// The middle of the device pixel the coordinate falls in: a line one pixel wide there covers
// that pixel whole.
double onPixel(double points, int scale) {
    // Example: 12.3 points at scale 2 is device 24.6, floor 24, plus 0.5 gives 24.5, back to 12.25
    // points, so a one-pixel line there fills pixel 24 exactly.
    return (std::floor(points * scale) + 0.5) / scale;
}

// Text in the chart's font, laid out at (x, y) for its top-left; x is clamped so the text
// stays inside the chart.
class Text {
public:
    Text(cairo_t* cr, const std::string& text) : m_cr(cr) {
        m_layout = pango_cairo_create_layout(cr);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        pango_cairo_context_set_font_options(pango_layout_get_context(m_layout), options);
        cairo_font_options_destroy(options);
        // Needed after changing the context's font options, so the layout measures with them
        // rather than with cached metrics.
        pango_layout_context_changed(m_layout);
        PangoFontDescription* font = pango_font_description_new();
        pango_font_description_set_family(font, kFontFamily);
        // Absolute size: 10 user-space units tall, whatever the display resolution.
        pango_font_description_set_absolute_size(font, kFontSize * PANGO_SCALE);
        pango_layout_set_font_description(m_layout, font);
        pango_font_description_free(font);
        pango_layout_set_text(m_layout, text.c_str(), -1);
        int width = 0, height = 0;
        pango_layout_get_size(m_layout, &width, &height);
        m_width = static_cast<double>(width) / PANGO_SCALE;
        m_height = static_cast<double>(height) / PANGO_SCALE;
    }
    ~Text() { g_object_unref(m_layout); }
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    double width() const { return m_width; }
    double height() const { return m_height; }
    // The left edge that keeps the text whole inside the chart when centred on `x`.
    double leftCentredOn(double x) const {
        // Example: width 40 centred on x 10 gives -10, clamped to 2.
        return std::clamp(x - m_width / 2, 2.0, PriceChart::kWidth - 2 - m_width);
    }
    void show(double left, double top) const {
        cairo_move_to(m_cr, left, top);
        pango_cairo_show_layout(m_cr, m_layout);
    }

private:
    cairo_t* m_cr;
    PangoLayout* m_layout;
    double m_width = 0, m_height = 0;
};

// The time at the next whole local hour after `time` (or at it).
int64_t nextLocalHour(int64_t time) {
    const time_t start = static_cast<time_t>(time);
    tm local{};
    localtime_r(&start, &local);
    // Already on the hour: returned unchanged, so an axis starting exactly on an hour gets a tick
    // there.
    if (local.tm_min == 0 && local.tm_sec == 0)
        return time;
    local.tm_min = 0;
    local.tm_sec = 0;
    local.tm_hour += 1;
    // Lets mktime choose daylight saving for the new hour; it also normalises an hour of 24 into
    // the next day.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

int localHour(int64_t time) {
    const time_t at = static_cast<time_t>(time);
    tm local{};
    localtime_r(&at, &local);
    return local.tm_hour;
}

} // namespace

PriceChart::~PriceChart() {
    if (m_picture)
        cairo_surface_destroy(m_picture);
}

bool PriceChart::setHistory(HistoryFetch::History history) {
    if (history == m_history)
        return false;
    // Example: one point before and one point after are both blank, so the picture is kept even
    // though the history changed.
    const bool wasBlank = !hasLine();
    m_history = std::move(history);
    if (wasBlank && !hasLine())
        return false;   // "No history yet" still
    // Zero matches no scale paint uses (it clamps to at least 1), so the next paint renders.
    m_pictureScale = 0; // drawn anew at the next painting
    return true;
}

PriceChart::Span PriceChart::span() const {
    const std::vector<Point>& points = m_history.points;
    // Needs at least two points (callers check hasLine); low and high start at the first price and
    // widen over the loop.
    Span span{points.front().time, points.back().time, points.front().price, points.front().price};
    // Example: points covering six hours end at T, so start becomes T minus 86400 and the line
    // fills the right quarter. Since end minus start is then at least kDay, xOf never divides by
    // zero.
    span.start = std::min(span.start, span.end - kDay);
    for (const Point& point : points) {
        span.low = std::min(span.low, point.price);
        span.high = std::max(span.high, point.price);
    }
    return span;
}

double PriceChart::xOf(const Span& span, int64_t time) const {
    // Span start maps to 12 and end to 308; a time halfway maps to 160.
    return kPlotLeft + (kPlotRight - kPlotLeft) * static_cast<double>(time - span.start) /
                           static_cast<double>(span.end - span.start);
}

double PriceChart::yOf(const Span& span, double price) const {
    // Also catches a NaN high or low, since the comparison is then false.
    if (!(span.high > span.low))
        return (kPlotTop + kPlotBottom) / 2; // a flat day: a level line through the middle
    // Low maps to 78 and high to 20: y grows downward.
    return kPlotBottom - (kPlotBottom - kPlotTop) * (price - span.low) / (span.high - span.low);
}

bool PriceChart::paint(cairo_t* cr, int scale) {
    scale = std::max(scale, 1);
    // Stale after setHistory (scale 0), after a scale change, or before the first render.
    const bool drawn = m_pictureScale != scale || !m_picture;
    if (drawn)
        render(scale);
    // The picture is in device pixels: shown one to one.
    cairo_save(cr);
    cairo_scale(cr, 1.0 / scale, 1.0 / scale);
    cairo_set_source_surface(cr, m_picture, 0, 0);
    // Nearest filtering: the copy is exact, with no smoothing between device pixels.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
    cairo_restore(cr);
    return drawn;
}

void PriceChart::render(int scale) {
    if (m_picture)
        cairo_surface_destroy(m_picture);
    // No alpha channel: the background paint below makes every pixel opaque.
    m_picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth * scale, kHeight * scale);
    m_pictureScale = scale;
    cairo_t* cr = cairo_create(m_picture);
    // From here on coordinates are in points, as in the constants above.
    cairo_scale(cr, scale, scale);
    setColour(cr, kBackground);
    cairo_paint(cr);

    if (!hasLine()) {
        Text empty(cr, "No history yet");
        setColour(cr, kText);
        empty.show(empty.leftCentredOn(kWidth / 2.0),
                   (kPlotTop + kPlotBottom - empty.height()) / 2);
        cairo_destroy(cr);
        return;
    }

    const Span range = span();
    renderAxis(cr, scale, range);

    // The line, clipped to the plot's width (a point older than the day starts it at the left).
    cairo_save(cr);
    cairo_rectangle(cr, kPlotLeft, 0, kPlotRight - kPlotLeft, kAxis);
    cairo_clip(cr);
    // With no current point, cairo's first line_to acts as a move_to, so the path starts at the
    // first point.
    for (const Point& point : m_history.points)
        cairo_line_to(cr, xOf(range, point.time), yOf(range, point.price));
    setColour(cr, kLine);
    cairo_set_line_width(cr, 1.5);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
    cairo_restore(cr);

    // The high and the low: the first time each was reached, its dot and its price (above
    // the high, below the low).
    const auto high =
        std::max_element(m_history.points.begin(), m_history.points.end(),
                         [](const Point& a, const Point& b) { return a.price < b.price; });
    const auto low =
        std::min_element(m_history.points.begin(), m_history.points.end(),
                         [](const Point& a, const Point& b) { return a.price < b.price; });
    // max_element and min_element return the first of equal prices, so each dot marks the earliest
    // time that price was reached.
    for (auto [point, colour, above] : {std::tuple{*high, kHigh, true}, {*low, kLow, false}}) {
        const double x = xOf(range, point.time), y = yOf(range, point.price);
        cairo_new_path(cr);
        cairo_arc(cr, x, y, kDotRadius, 0, 2 * M_PI);
        setColour(cr, colour);
        cairo_fill(cr);
        Text price(cr, priceText(point.price, m_history.currency));
        setColour(cr, kText);
        price.show(price.leftCentredOn(x),
                   above ? y - kDotRadius - 1 - price.height() : y + kDotRadius + 1);
        // When every price is equal, both iterators name the same point, so it is drawn and
        // labelled only once.
        if (high == low)
            break;
    }
    cairo_destroy(cr);
}

void PriceChart::renderAxis(cairo_t* cr, int scale, const Span& span) const {
    // One device pixel in points, so axis lines and ticks stay one pixel wide at any scale.
    const double pixel = 1.0 / scale;
    cairo_set_line_width(cr, pixel);
    setColour(cr, kAxisLine);
    const double axis = onPixel(kAxis, scale);
    cairo_move_to(cr, kPlotLeft, axis);
    cairo_line_to(cr, kPlotRight, axis);
    cairo_stroke(cr);

    // Adding 60 seconds moves past the current whole hour, so nextLocalHour finds the following
    // one; a tick at span.end itself is included.
    for (int64_t hour = nextLocalHour(span.start); hour <= span.end;
         hour = nextLocalHour(hour + 60)) {
        const double x = onPixel(xOf(span, hour), scale);
        const int clock = localHour(hour);
        // Local 0, 6, 12 and 18 o'clock get a longer tick and a time label.
        const bool labelled = clock % 6 == 0;
        setColour(cr, kAxisLine);
        cairo_move_to(cr, x, axis);
        cairo_line_to(cr, x, axis + (labelled ? kLongTick : kTick));
        cairo_stroke(cr);
        if (!labelled)
            continue;
        Text label(cr, timeText(hour));
        setColour(cr, kText);
        label.show(label.leftCentredOn(x), kAxisText);
    }
}

std::optional<Point> PriceChart::pointAt(double x) const {
    if (!hasLine())
        return std::nullopt;
    const Span range = span();
    const Point* nearest = nullptr;
    double distance = 0;
    for (const Point& point : m_history.points) {
        const double away = std::abs(xOf(range, point.time) - x);
        // Strict less-than: when two points are equally near, the earlier one wins.
        if (!nearest || away < distance)
            nearest = &point, distance = away;
    }
    // Not null: hasLine guarantees at least two points, so the loop set it.
    return *nearest;
}

void PriceChart::paintHover(cairo_t* cr, int scale, const Point& point) const {
    if (!hasLine())
        return;
    scale = std::max(scale, 1);
    const Span range = span();
    // The guide sits on a pixel centre, while the dot below uses the unsnapped position, as the
    // line does.
    const double x = onPixel(xOf(range, point.time), scale);
    cairo_save(cr);
    setColour(cr, kGuide);
    cairo_set_line_width(cr, 1.0 / scale);
    cairo_move_to(cr, x, kPlotTop - 2);
    cairo_line_to(cr, x, kAxis);
    cairo_stroke(cr);
    cairo_arc(cr, xOf(range, point.time), yOf(range, point.price), kDotRadius, 0, 2 * M_PI);
    cairo_fill(cr);

    // The label in a box at the chart's top, over the guide.
    Text label(cr, timeText(point.time) + "  " + priceText(point.price, m_history.currency));
    const double padding = 3;
    const double left =
        std::clamp(x - label.width() / 2 - padding, 1.0, kWidth - 1 - label.width() - 2 * padding);
    // Two points taller than the text: the box starts at 1 and the text at 2, leaving one point
    // above and one below.
    cairo_rectangle(cr, left, 1, label.width() + 2 * padding, label.height() + 2);
    setColour(cr, kLabelBox);
    cairo_fill(cr);
    setColour(cr, kGuide);
    label.show(left + padding, 2);
    cairo_restore(cr);
}

std::string PriceChart::priceText(double price, const std::string& currency) {
    // Example: 1234567.891 gives 123456789 cents, whole part "1234567", commas at 4 then 1 give
    // "1,234,567", fraction "89", so the result is "1,234,567.89" followed by the currency.
    const long long cents = std::llround(price * 100);
    std::string whole = std::to_string(cents / 100);
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), ",");
    // Room for two digits and the terminator.
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02lld", cents % 100);
    return whole + "." + fraction + (currency.empty() ? "" : " " + currency);
}

std::string PriceChart::timeText(int64_t unixSeconds) {
    const time_t at = static_cast<time_t>(unixSeconds);
    tm local{};
    localtime_r(&at, &local);
    // "HH:MM" is five characters plus the terminator.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}
