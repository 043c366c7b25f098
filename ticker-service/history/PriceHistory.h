#pragma once

#include "Clock.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ticker {

// One recorded price: when (Unix seconds) and how much, in hundred-thousandths of the
// currency (the five decimals of a reply), held exactly.
struct PricePoint {
    int64_t at = 0;
    int64_t price = 0;
    friend bool operator==(const PricePoint&, const PricePoint&) = default;
};

inline constexpr int kPriceDecimals = 5;
inline constexpr int64_t kPriceScale = 100'000;

// "61003.70000" for 6100370000.
std::string priceText(int64_t price);
// A plain decimal with at most five decimals ("61003.7", "61003.70000") as
// hundred-thousandths; none for anything else (a sign, more decimals, blanks, above 9e13).
std::optional<int64_t> parsePrice(std::string_view text);

// Each currency's price history: one price a currency a minute at most, 31 days kept, in a
// SQLite file and in memory.
//
// Replies read only the memory copy, under a lock held for the length of a copy; the file is
// written by one thread of its own, fed by a queue, so a slow, locked, corrupt or full
// database never holds a reply up: it is said in one log line and in status(), and the
// memory copy goes on. The file is opened by that thread too, and what it holds of the last
// 31 days joins the memory copy. A file that is not SQLite, or whose schema is not this one,
// is set aside as FILE.broken-TIMESTAMP and a new one started. The file is held with an
// exclusive lock for as long as the history runs: a second service on the same file finds it
// taken and keeps no history at all (available() false), and says so.
class PriceHistory {
public:
    using Log = std::function<void(const std::string&)>;
    using WallClock = std::function<int64_t()>; // Unix seconds

    static constexpr int64_t kKeptSeconds = 31 * 24 * 3600;

    // `clock` is the system clock when empty. The file is left alone until start(); what is
    // recorded before then waits in memory and in the queue.
    PriceHistory(std::string file, Log log, WallClock clock = {});
    // Opens the file (on the writer thread) and writes from then on. Once.
    void start();
    // Writes what is queued, then closes the file.
    ~PriceHistory();
    PriceHistory(const PriceHistory&) = delete;
    PriceHistory& operator=(const PriceHistory&) = delete;

    // Records `code`'s price at `at`, unless the history has one in that minute already (or
    // the point is older than what is kept, or the history is not available).
    void record(std::string_view code, int64_t at, int64_t price);
    // Records each of `points` the same way (a chart filled from an exchange's candles).
    void fill(std::string_view code, std::vector<PricePoint> points);

    // `code`'s points from `from` to `to` (Unix seconds, both included), oldest first.
    std::vector<PricePoint> points(std::string_view code, int64_t from, int64_t to) const;
    // The point nearest to `at`, if one lies within `tolerance` seconds of it.
    std::optional<PricePoint> nearest(std::string_view code, int64_t at, int64_t tolerance) const;

    // False once the file proved to be held by another service: nothing is recorded.
    bool available() const;
    // {"file":"...","state":"opening|ok|failing|off","error":"...","points":N}
    std::string statusJson() const;

    // Blocks until the writer (started) has opened the file and written everything queued so far
    // (tests, benchmarks).
    void waitWritten();

private:
    struct Queued {
        std::string code;
        std::vector<PricePoint> points;
    };
    enum class State { Opening, Ok, Failing, Off };
    struct Database;

    // Inserts into the memory copy what it lacks; gives what it took, for the file.
    std::vector<PricePoint> take(std::string_view code, std::vector<PricePoint> points);
    void runWriter();
    void setState(State state, std::string error);
    int64_t now() const;

    const std::string m_file;
    const Log m_log;
    const WallClock m_clock;

    mutable std::shared_mutex m_pointsLock;
    std::map<std::string, std::vector<PricePoint>, std::less<>> m_points; // sorted by time
    bool m_available = true;                                              // guarded by m_pointsLock

    mutable std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Queued> m_queue;     // guarded by m_queueLock
    bool m_stopping = false;        // guarded by m_queueLock
    bool m_writing = false;         // a batch is being written; guarded by m_queueLock
    State m_state = State::Opening; // guarded by m_queueLock
    std::string m_error;            // guarded by m_queueLock
    std::thread m_writer;
};

} // namespace ticker
