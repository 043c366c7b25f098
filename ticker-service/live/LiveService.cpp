/*
 * Runs the live market on the real clocks, with a libcurl fetcher and a timer thread. Through
 * onWaiting, the market reports the steady moment at which waiting clients must be expired. The
 * timer thread sleeps until the earliest such deadline, calls expireWaiting, and keeps whichever
 * comes first: the deadline that call returns or one reported meanwhile. m_lock guards only the
 * deadline and the stop flag.
 */
#include "LiveService.h"

#include <curl/curl.h>

#include <chrono>
#include <random>

namespace ticker {

namespace {

template <class Clock>
Micros microsOf(typename Clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::microseconds>(moment.time_since_epoch()).count();
}

// Schedules on the monotonic clock, shown times on the system's.
Moment clocksNow() {
    return {microsOf<std::chrono::steady_clock>(std::chrono::steady_clock::now()),
            microsOf<std::chrono::system_clock>(std::chrono::system_clock::now())};
}

std::string userAgent() {
    return "marrowfin-ticker-service/0.1 (a household BTC ticker gateway; one request per "
           "source at a time, at most every few tens of seconds; " +
           std::string(curl_version()) + ")";
}

} // namespace

LiveService::LiveService(LiveOptions options, std::unique_ptr<MoneyFormat> format,
                         LiveMarket::Log log, PriceHistory* history)
    : m_fetcher(std::make_unique<CurlFetcher>(userAgent())) {
    // Called under the market's lock, so one generator serves every source.
    auto random = std::make_shared<std::mt19937_64>(std::random_device{}());
    // Uniform in [0, 1), the range the schedule's jitter requires.
    auto jitter = [random] { return std::uniform_real_distribution<double>(0, 1)(*random); };
    m_market = std::make_unique<LiveMarket>(std::move(options), std::move(format), *m_fetcher,
                                            clocksNow, std::move(log), std::move(jitter), history);
    m_market->onWaiting([this](Micros deadline) {
        std::lock_guard lock(m_lock);
        // Only an earlier deadline replaces the one held and wakes the timer, which then sleeps
        // until the new one.
        if (!m_deadline || deadline < *m_deadline) {
            m_deadline = deadline;
            m_wake.notify_one();
        }
    });
    m_timer = std::thread([this] { runTimer(); });
}

LiveService::~LiveService() {
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        m_wake.notify_one();
    }
    // Joined before the fetcher and market are destroyed, so the timer thread never calls into a
    // destroyed market.
    m_timer.join();
    m_fetcher.reset(); // no more fetch results after this
    m_market.reset();  // answers whoever still waits
}

void LiveService::runTimer() {
    std::unique_lock lock(m_lock);
    while (!m_stopping) {
        if (!m_deadline) {
            m_wake.wait(lock);
            continue;
        }
        // Microseconds since the steady clock's epoch, the scale clocksNow produces, so the
        // deadline converts back without an offset.
        const auto at =
            std::chrono::steady_clock::time_point(std::chrono::microseconds(*m_deadline));
        if (m_wake.wait_until(lock, at) == std::cv_status::no_timeout && !m_stopping &&
            std::chrono::steady_clock::now() < at)
            continue; // an earlier deadline, or a spurious wake
        if (m_stopping)
            break;
        m_deadline.reset();
        // Unlocked so that the onWaiting callback, which takes m_lock, can run while the market
        // expires clients.
        lock.unlock();
        const std::optional<Micros> next = m_market->expireWaiting();
        lock.lock();
        if (next && (!m_deadline || *next < *m_deadline))
            m_deadline = next;
    }
}

} // namespace ticker
