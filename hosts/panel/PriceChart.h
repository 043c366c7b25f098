#pragma once

#include "HistoryFetch.h"

#include <cairo.h>

#include <cstdint>
#include <optional>
#include <string>

// The chart of the last 24 hours below the widget's row: the price line, its high and low (a
// dot and the price), and a time axis with an hour's tick each hour and the local time every
// six. Fewer than two points: the chart says "No history yet". Drawn with cairo in device
// pixels (lines one pixel wide fall on whole pixels at any whole scale) and kept as a picture
// between paintings, so only new points or a new scale draw it anew.
class PriceChart {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 120;

    PriceChart() = default;
    ~PriceChart();
    PriceChart(const PriceChart&) = delete;
    PriceChart& operator=(const PriceChart&) = delete;

    // Takes the history to show; answers false (and keeps the picture) when the chart would
    // look the same: the same history, or none to draw either way.
    bool setHistory(HistoryFetch::History history);
    const HistoryFetch::History& history() const { return m_history; }

    // Paints the chart into `cr`, whose user space is in points with the chart's top-left at
    // the origin over a surface of `scale` pixels a point. Answers true when the picture was
    // drawn anew for it (new points, or another scale), false when the kept one served.
    bool paint(cairo_t* cr, int scale);
    // The point under the pointer at `x` (points from the chart's left): the one nearest in
    // time, or none without a line drawn.
    std::optional<HistoryFetch::Point> pointAt(double x) const;
    // Over a painted chart: a guide down through `point`, and a label with its time and price.
    void paintHover(cairo_t* cr, int scale, const HistoryFetch::Point& point) const;

    // "61,003.70 EUR"
    static std::string priceText(double price, const std::string& currency);
    // "14:05", local time
    static std::string timeText(int64_t unixSeconds);

private:
    struct Span {
        int64_t start, end; // seconds at the plot's left and right edges
        double low, high;   // prices at its bottom and top
    };
    bool hasLine() const { return m_history.points.size() >= 2; }
    Span span() const;
    double xOf(const Span& span, int64_t time) const;
    double yOf(const Span& span, double price) const;
    void render(int scale);
    void renderAxis(cairo_t* cr, int scale, const Span& span) const;

    HistoryFetch::History m_history;
    cairo_surface_t* m_picture = nullptr; // kWidth x kHeight points at m_pictureScale
    int m_pictureScale = 0;
};
