#include "StatusBar.h"

#include "ViewTreeText.h"

#include <Foundation/NSRunLoop+Host.h>
#include <UIKit/UIView+Host.h>

#include <uv.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

// A libuv handle that calls back into a member of its owner.
template <typename Handle>
Handle* newHandle(void* owner) {
    auto* handle = new Handle;
    handle->data = owner;
    return handle;
}

} // namespace

StatusBar::StatusBar(WidgetSession& session, BarFormat::Kind format, double periodSeconds,
                     int outputFd, std::optional<BarFormat::TextTemplate> text,
                     std::vector<PriceAlerts::Rule> alerts)
    : m_session(session), m_format(format), m_period(periodSeconds), m_output(outputFd),
      m_text(std::move(text)),
      m_alerts(std::move(alerts), "marrowfin bar", [this] { alertFired(); }) {
    m_figures.onTicker([this](const MarketFigures::Ticker& ticker) { m_alerts.see(ticker); });
}

bool StatusBar::run(std::string* error) {
    uv_loop_t* loop = NSRunLoopHost::uvLoop();
    // A reader that went away shows as EPIPE from write, not as a signal that kills us.
    std::signal(SIGPIPE, SIG_IGN);

    auto* period = newHandle<uv_timer_t>(this);
    uv_timer_init(loop, period);
    const uint64_t every = std::max<uint64_t>(NSRunLoopHost::timerMilliseconds(m_period), 1);
    uv_timer_start(
        period, [](uv_timer_t* timer) { static_cast<StatusBar*>(timer->data)->periodEnded(); },
        every, every);

    auto* tap = newHandle<uv_signal_t>(this);
    uv_signal_init(loop, tap);
    uv_signal_start(
        tap,
        [](uv_signal_t* signal, int) {
            auto* self = static_cast<StatusBar*>(signal->data);
            std::string error;
            self->m_session.refresh(&error);
        },
        SIGUSR1);
    uv_signal_t* stops[2];
    for (int i = 0; i < 2; ++i) {
        stops[i] = newHandle<uv_signal_t>(this);
        uv_signal_init(loop, stops[i]);
        uv_signal_start(
            stops[i],
            [](uv_signal_t* signal, int) {
                static_cast<StatusBar*>(signal->data)->m_stopping = true;
            },
            i == 0 ? SIGTERM : SIGINT);
    }

    // The bar going away shows on the output at once, as an error or a hang-up on it, though
    // nothing more may ever be written: plain lines, or a stale line, change seldom.
    auto* output = newHandle<uv_poll_t>(this);
    const int outputFlags = ::fcntl(m_output, F_GETFL);
    const bool watchingOutput = uv_poll_init(loop, output, m_output) == 0;
    if (watchingOutput) {
        // libuv made the output non-blocking; the status lines are written as before.
        ::fcntl(m_output, F_SETFL, outputFlags);
        uv_poll_start(output, UV_DISCONNECT, [](uv_poll_t* poll, int status, int events) {
            if (status < 0 || (events & UV_DISCONNECT))
                static_cast<StatusBar*>(poll->data)->m_stopping = true;
        });
    }

    UIKitHost::setChangeObserver([this](const UIView*) { viewsChanged(); });
    if (!write(BarFormat::preamble(m_format)))
        m_stopping = true;
    std::string reason;
    if (!m_stopping)
        m_session.show(&reason);
    if (!m_stopping)
        emitIfDifferent();
    NSRunLoopHost::runUntil([this] { return m_stopping; }, std::numeric_limits<double>::infinity());
    UIKitHost::setChangeObserver(nullptr);

    uv_timer_stop(period);
    // The tap's handler stays: a tap that comes while the bar ends (its reader went away, say)
    // must not find SIGUSR1's default action, which would kill the bar on its way out.
    for (uv_signal_t* stop : stops)
        uv_signal_stop(stop);
    if (watchingOutput)
        uv_poll_stop(output);
    if (m_alertTimer)
        uv_timer_stop(m_alertTimer);
    // The handles stay with the loop, which lives as long as the process.
    if (!m_writeError.empty()) {
        *error = m_writeError;
        return false;
    }
    return true;
}

void StatusBar::periodEnded() {
    if (++m_periodsWithoutChange >= 3 && !m_stale) {
        m_stale = true;
        emitIfDifferent();
    }
    std::string reason;
    m_session.appear(&reason);
}

void StatusBar::viewsChanged() {
    // A reply changes several labels in a row: look once they are all set.
    if (m_checkQueued)
        return;
    m_checkQueued = true;
    NSRunLoop::mainRunLoop()->perform([this] {
        m_checkQueued = false;
        emitIfDifferent();
    });
}

void StatusBar::troubleChanged() {
    // Trouble coming or going is news: the quiet periods start again.
    m_periodsWithoutChange = 0;
    m_stale = false;
    viewsChanged();
}

void StatusBar::emitIfDifferent() {
    if (m_stopping)
        return;
    std::vector<std::string> lines = ViewTreeText::visibleLines(m_session.container());
    if (lines != m_lines) {
        m_lines = std::move(lines);
        m_periodsWithoutChange = 0;
        m_stale = false;
    }
    // Compared as a later line would be written: i3bar's first line lacks the separator.
    const std::string& trouble = m_health.verdict().reason;
    const BarFormat::Extras added = extras();
    std::string shown = BarFormat::statusLine(m_format, m_lines, m_stale, false, trouble, added);
    if (m_anyLine && shown == m_lastLine)
        return;
    if (write(m_anyLine
                  ? shown
                  : BarFormat::statusLine(m_format, m_lines, m_stale, true, trouble, added))) {
        m_anyLine = true;
        m_lastLine = std::move(shown);
    }
}

bool StatusBar::write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(m_output, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The bar closed its end: nothing more to show, a clean end.
        if (n < 0 && errno != EPIPE)
            m_writeError = std::string("cannot write the status line: ") + std::strerror(errno);
        m_stopping = true;
        return false;
    }
    return true;
}

BarFormat::Extras StatusBar::extras() const {
    BarFormat::Extras added;
    const std::optional<MarketFigures::Ticker>& ticker = m_figures.ticker();
    if (!ticker)
        return added;
    BarFormat::Values values{ticker->lastDisplay, {}, {}, {}, ticker->code};
    if (const auto& change = ticker->change24h) {
        values.change = change->display;
        values.percent = MarketFigures::signedPercent(*change);
        added.tooltip.push_back("24h: " + values.change + " (" + values.percent + ")");
        if (change->value > 0)
            added.classes.push_back("up");
        else if (change->value < 0)
            added.classes.push_back("down");
    }
    values.spark = MarketFigures::sparkLine(m_figures.history());
    if (!values.spark.empty())
        added.tooltip.push_back(values.spark);
    if (m_alertShown)
        added.classes.push_back("alert");
    if (m_text)
        added.text = m_text->fill(values);
    return added;
}

void StatusBar::alertFired() {
    if (!m_alertTimer) {
        m_alertTimer = newHandle<uv_timer_t>(this);
        uv_timer_init(NSRunLoopHost::uvLoop(), m_alertTimer);
    }
    m_alertShown = true;
    // A later alert keeps the class a minute from then.
    uv_timer_start(
        m_alertTimer,
        [](uv_timer_t* timer) {
            auto* self = static_cast<StatusBar*>(timer->data);
            self->m_alertShown = false;
            self->viewsChanged();
        },
        static_cast<uint64_t>(kAlertSeconds * 1000), 0);
    viewsChanged();
}
