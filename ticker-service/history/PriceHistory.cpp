/*
 * Keeps PriceHistory's points in memory and mirrors them into a SQLite file, and turns prices to
 * and from text. record and fill go through take, which holds the exclusive points lock while it
 * merges new points into m_points, then queue what it took under m_queueLock; the two locks are
 * never held together. runWriter, on its own thread, opens the file through Database, merges what
 * the file holds back into memory, then repeatedly swaps the queue out and writes each batch in
 * one transaction, pruning at most hourly. State and error, guarded by m_queueLock, feed
 * statusJson, the log and waitWritten.
 */
#include "PriceHistory.h"

#include "JsonText.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace ticker {

namespace {

// checkSchema compares this text byte for byte with the sql sqlite_master returns, so any edit
// here makes files made with the old text fail that check and be set aside. The key on currency
// and minute holds one row per currency a minute.
constexpr const char* kSchema = "CREATE TABLE prices(currency TEXT NOT NULL, minute INTEGER NOT "
                                "NULL, at INTEGER NOT NULL, price TEXT NOT NULL, PRIMARY "
                                "KEY(currency, minute)) WITHOUT ROWID";
// This is stored as user_version; a file with any other value is refused.
constexpr int kSchemaVersion = 1;
// Old points are deleted at most this often.
constexpr int64_t kPruneEvery = 3600;

// This is the floor of at / 60 for negative times too: minuteOf(-1) is 0 - 1 = -1.
int64_t minuteOf(int64_t at) {
    return at / 60 - (at % 60 < 0);
}

int64_t systemSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// "20261211T173000" of a moment, in UTC.
std::string stamp(int64_t seconds) {
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &parts);
    return text;
}

// Busy ends the history (another service holds the file), Broken gets the file set aside and a new
// one tried, and Failed keeps serving from memory in the failing state.
enum class Opened { Ok, Busy, Broken, Failed };

} // namespace

std::string priceText(int64_t price) {
    const bool negative = price < 0;
    // Negating in unsigned arithmetic keeps the most negative int64 from overflowing. For example,
    // -150000 gives a whole part of 1 and a fraction of "50000": "-1.50000".
    const uint64_t magnitude =
        negative ? 0 - static_cast<uint64_t>(price) : static_cast<uint64_t>(price);
    std::string fraction = std::to_string(magnitude % kPriceScale);
    fraction.insert(0, kPriceDecimals - fraction.size(), '0');
    return (negative ? "-" : "") + std::to_string(magnitude / kPriceScale) + "." + fraction;
}

std::optional<int64_t> parsePrice(std::string_view text) {
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() &&
               std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    // At most nine whole digits keeps 999999999 * 10^5 + 99999 inside int64. "61003." and ".5"
    // fail, because an empty part is not digits.
    if (!digits(whole) || whole.size() > 9 ||
        (point != std::string_view::npos &&
         (!digits(fraction) || fraction.size() > kPriceDecimals)))
        return std::nullopt;
    int64_t value = 0;
    for (const char c : whole)
        value = value * 10 + (c - '0');
    // Missing decimals count as zeros: "61003.7" adds 7 and then four zeros, giving 6100370000.
    for (int i = 0; i < kPriceDecimals; ++i)
        value = value * 10 + (static_cast<size_t>(i) < fraction.size() ? fraction[i] - '0' : 0);
    return value;
}

// The writer's connection, and what it keeps ready.
struct PriceHistory::Database {
    sqlite3* db = nullptr;
    // The insert is prepared once by open and reused for every point, reset after each step.
    sqlite3_stmt* insert = nullptr;
    // Zero makes the first written batch prune.
    int64_t prunedAt = 0;

    ~Database() { close(); }
    void close() {
        sqlite3_finalize(insert);
        insert = nullptr;
        sqlite3_close(db);
        db = nullptr;
    }
    // sqlite3_open_v2 leaves db null only when it could not allocate a connection.
    std::string error() const { return db ? sqlite3_errmsg(db) : "out of memory"; }
    int exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

    // Extended codes are turned on in open, so the low byte is taken to compare with primary
    // codes.
    static bool busy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }
    static bool broken(int rc) {
        return (rc & 0xff) == SQLITE_NOTADB || (rc & 0xff) == SQLITE_CORRUPT;
    }

    Opened open(const std::string& file, std::string& why) {
        std::error_code ignored;
        // A missing folder is made owner-only; errors are ignored, since sqlite3_open_v2 reports
        // what matters.
        const std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (!folder.empty() && !std::filesystem::exists(folder, ignored)) {
            std::filesystem::create_directories(folder, ignored);
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
        }
        // NOMUTEX is used because only the writer thread ever touches this connection.
        int rc = sqlite3_open_v2(file.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                 nullptr);
        if (rc != SQLITE_OK) {
            why = error();
            return Opened::Failed;
        }
        sqlite3_extended_result_codes(db, 1);
        // A timeout of zero makes a lock held elsewhere fail at once as busy, instead of blocking
        // the writer.
        sqlite3_busy_timeout(db, 0);
        // Held from the first transaction until the connection closes: one writer a file.
        exec("PRAGMA locking_mode=EXCLUSIVE");
        // An exclusive transaction takes the lock now, so a second service on the file fails here,
        // not at its first write.
        rc = exec("BEGIN EXCLUSIVE");
        if (rc == SQLITE_OK)
            rc = checkSchema(why);
        if (rc == SQLITE_OK)
            rc = exec("COMMIT");
        if (rc == SQLITE_OK) {
            // WAL without shared memory, as exclusive locking allows.
            sqlite3_stmt* mode = nullptr;
            rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &mode, nullptr);
            if (rc == SQLITE_OK && (rc = sqlite3_step(mode)) == SQLITE_ROW)
                rc = SQLITE_OK;
            sqlite3_finalize(mode);
        }
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db,
                                    "INSERT OR IGNORE INTO prices(currency, minute, at, price) "
                                    "VALUES(?, ?, ?, ?)",
                                    -1, &insert, nullptr);
        if (rc == SQLITE_OK)
            return Opened::Ok;
        // checkSchema may already have put the reason in why.
        if (why.empty())
            why = error();
        // Closing resets both pointers, so runWriter can open the same Database again after
        // setting a file aside.
        close();
        if (busy(rc))
            return Opened::Busy;
        // SQLITE_SCHEMA here comes only from checkSchema, which refuses foreign tables, so it is
        // handled like a file that is not SQLite.
        return broken(rc) || rc == SQLITE_SCHEMA ? Opened::Broken : Opened::Failed;
    }

    // Makes the table in an empty file; SQLITE_SCHEMA with the reason when the file holds
    // anything else.
    int checkSchema(std::string& why) {
        sqlite3_stmt* query = nullptr;
        int rc = sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master", -1, &query, nullptr);
        int rows = 0;
        bool ours = false;
        while (rc == SQLITE_OK && (rc = sqlite3_step(query)) == SQLITE_ROW) {
            ++rows;
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            ours = sql && std::string_view(sql) == kSchema;
            // Resetting rc keeps the loop going until sqlite3_step gives SQLITE_DONE; ours
            // reflects the last row, which matters only when there is exactly one.
            rc = SQLITE_OK;
        }
        sqlite3_finalize(query);
        if (rc != SQLITE_DONE)
            return rc;
        // A file with no tables is taken as new: the table is made and its version stamped.
        if (rows == 0) {
            rc = exec(kSchema);
            if (rc == SQLITE_OK)
                rc = exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
            return rc;
        }
        sqlite3_stmt* version = nullptr;
        int found = 0;
        rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr);
        // If the version cannot be read, found stays 0 and the file is refused.
        if (rc == SQLITE_OK && sqlite3_step(version) == SQLITE_ROW)
            found = sqlite3_column_int(version, 0);
        sqlite3_finalize(version);
        if (rows != 1 || !ours || found != kSchemaVersion) {
            why = "its tables are not a price history's";
            return SQLITE_SCHEMA;
        }
        return rc;
    }

    // Points of the last 31 days, by currency.
    bool load(int64_t since, std::map<std::string, std::vector<PricePoint>, std::less<>>& out,
              std::string& why) {
        sqlite3_stmt* query = nullptr;
        int rc = sqlite3_prepare_v2(
            db, "SELECT currency, at, price FROM prices WHERE at >= ? ORDER BY currency, at", -1,
            &query, nullptr);
        if (rc == SQLITE_OK)
            sqlite3_bind_int64(query, 1, since);
        // Rows with a null currency or a price that parsePrice refuses are skipped, not treated as
        // errors.
        while (rc == SQLITE_OK && (rc = sqlite3_step(query)) == SQLITE_ROW) {
            const auto* code = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query, 2));
            const auto price = text ? parsePrice(text) : std::nullopt;
            if (code && price)
                out[code].push_back({sqlite3_column_int64(query, 1), *price});
            rc = SQLITE_OK;
        }
        sqlite3_finalize(query);
        if (rc == SQLITE_DONE)
            return true;
        why = error();
        return false;
    }

    bool write(const std::deque<Queued>& batch, std::string& why) {
        // Each batch is one transaction: after the first failing step the rest are skipped and
        // everything is rolled back. The batch then exists only in memory, since runWriter does
        // not queue it again.
        int rc = exec("BEGIN");
        for (const Queued& queued : batch) {
            for (const PricePoint& point : queued.points) {
                if (rc != SQLITE_OK)
                    break;
                const std::string price = priceText(point.price);
                // SQLITE_TRANSIENT makes SQLite copy the text, needed because price is destroyed
                // at the end of each iteration.
                sqlite3_bind_text(insert, 1, queued.code.data(),
                                  static_cast<int>(queued.code.size()), SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 2, minuteOf(point.at));
                sqlite3_bind_int64(insert, 3, point.at);
                sqlite3_bind_text(insert, 4, price.data(), static_cast<int>(price.size()),
                                  SQLITE_TRANSIENT);
                // INSERT OR IGNORE turns a row already held for that currency and minute into a
                // no-op instead of an error.
                rc = sqlite3_step(insert);
                rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
                sqlite3_reset(insert);
            }
        }
        if (rc == SQLITE_OK)
            rc = exec("COMMIT");
        if (rc == SQLITE_OK)
            return true;
        why = error();
        exec("ROLLBACK");
        return false;
    }

    bool prune(int64_t before, std::string& why) {
        sqlite3_stmt* remove = nullptr;
        int rc = sqlite3_prepare_v2(db, "DELETE FROM prices WHERE at < ?", -1, &remove, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_int64(remove, 1, before);
            rc = sqlite3_step(remove);
        }
        sqlite3_finalize(remove);
        if (rc == SQLITE_DONE)
            return true;
        why = error();
        return false;
    }
};

PriceHistory::PriceHistory(std::string file, Log log, WallClock clock)
    : m_file(std::move(file)), m_log(std::move(log)),
      m_clock(clock ? std::move(clock) : WallClock(systemSeconds)) {}

void PriceHistory::start() {
    // The joinable check makes any later call a no-op.
    if (!m_writer.joinable())
        m_writer = std::thread([this] { runWriter(); });
}

PriceHistory::~PriceHistory() {
    {
        std::lock_guard lock(m_queueLock);
        // m_stopping is set under the lock, so the writer's wait cannot miss it. The writer leaves
        // only once the queue is empty, so everything queued is still written before join returns.
        m_stopping = true;
    }
    m_queueChanged.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

int64_t PriceHistory::now() const {
    return m_clock();
}

void PriceHistory::record(std::string_view code, int64_t at, int64_t price) {
    fill(code, {PricePoint{at, price}});
}

void PriceHistory::fill(std::string_view code, std::vector<PricePoint> points) {
    // take runs first, under the points lock only; m_queueLock is taken after it is released.
    std::vector<PricePoint> taken = take(code, std::move(points));
    if (taken.empty())
        return;
    {
        std::lock_guard lock(m_queueLock);
        // Once the history is off, nothing is queued, because no writer remains to drain it.
        if (m_state == State::Off)
            return;
        m_queue.push_back({std::string(code), std::move(taken)});
    }
    m_queueChanged.notify_all();
}

std::vector<PricePoint> PriceHistory::take(std::string_view code, std::vector<PricePoint> points) {
    // Sorting lets most points append at the end, and makes a later point of a minute lose to an
    // earlier one of the same call.
    std::sort(points.begin(), points.end(),
              [](const PricePoint& a, const PricePoint& b) { return a.at < b.at; });
    const int64_t oldest = now() - kKeptSeconds;
    std::vector<PricePoint> taken;
    std::unique_lock lock(m_pointsLock);
    if (!m_available)
        return taken;
    auto found = m_points.find(code);
    if (found == m_points.end())
        found = m_points.emplace(std::string(code), std::vector<PricePoint>()).first;
    std::vector<PricePoint>& kept = found->second;
    // kept is sorted by time, so its minutes never decrease and a binary search by minute is
    // valid. With a point at 120 kept, a new one at 150 (minute 2) is skipped, while one at 185
    // (minute 3) is appended.
    const auto sameMinute = [&kept](int64_t at) {
        const auto after = std::lower_bound(
            kept.begin(), kept.end(), minuteOf(at),
            [](const PricePoint& point, int64_t minute) { return minuteOf(point.at) < minute; });
        return after != kept.end() && minuteOf(after->at) == minuteOf(at);
    };
    for (const PricePoint& point : points) {
        if (point.at < oldest || sameMinute(point.at))
            continue;
        // Most points come last; a fill lands anywhere.
        if (kept.empty() || kept.back().at < point.at)
            kept.push_back(point);
        else
            kept.insert(std::upper_bound(
                            kept.begin(), kept.end(), point,
                            [](const PricePoint& a, const PricePoint& b) { return a.at < b.at; }),
                        point);
        // Only points newly put into memory are handed on, so the file never receives a point
        // memory refused.
        taken.push_back(point);
    }
    // What has grown too old goes, a minute's worth at a time.
    const auto young =
        std::lower_bound(kept.begin(), kept.end(), oldest,
                         [](const PricePoint& point, int64_t at) { return point.at < at; });
    kept.erase(kept.begin(), young);
    return taken;
}

std::vector<PricePoint> PriceHistory::points(std::string_view code, int64_t from,
                                             int64_t to) const {
    std::shared_lock lock(m_pointsLock);
    const auto found = m_points.find(code);
    if (found == m_points.end())
        return {};
    const auto& kept = found->second;
    const auto byTime = [](const PricePoint& point, int64_t at) { return point.at < at; };
    const auto first = std::lower_bound(kept.begin(), kept.end(), from, byTime);
    // Searching for to + 1 includes points at exactly to. Searching from first keeps the range
    // empty when to is before from.
    const auto last = std::lower_bound(first, kept.end(), to + 1, byTime);
    // A copy is returned, so the lock is released before the caller reads it.
    return {first, last};
}

std::optional<PricePoint> PriceHistory::nearest(std::string_view code, int64_t at,
                                                int64_t tolerance) const {
    std::optional<PricePoint> best;
    for (const PricePoint& point : points(code, at - tolerance, at + tolerance)) {
        // With a strict comparison, a tie keeps the earlier point.
        if (!best || std::abs(point.at - at) < std::abs(best->at - at))
            best = point;
    }
    return best;
}

bool PriceHistory::available() const {
    std::shared_lock lock(m_pointsLock);
    return m_available;
}

std::string PriceHistory::statusJson() const {
    // The points are counted under the points lock, which is released before the queue lock is
    // taken.
    size_t count = 0;
    {
        std::shared_lock lock(m_pointsLock);
        for (const auto& [code, kept] : m_points)
            count += kept.size();
    }
    std::lock_guard lock(m_queueLock);
    // This is indexed by State, so its order must stay that of Opening, Ok, Failing, Off.
    static constexpr const char* kStates[] = {"opening", "ok", "failing", "off"};
    std::string out = "{\"file\":";
    appendJsonString(out, m_file);
    out += ",\"state\":";
    appendJsonString(out, kStates[static_cast<int>(m_state)]);
    out += ",\"error\":";
    if (m_error.empty())
        out += "null";
    else
        appendJsonString(out, m_error);
    out += ",\"points\":" + std::to_string(count) + "}";
    return out;
}

void PriceHistory::waitWritten() {
    std::unique_lock lock(m_queueLock);
    m_queueChanged.wait(
        lock, [this] { return m_state != State::Opening && m_queue.empty() && !m_writing; });
}

void PriceHistory::setState(State state, std::string error) {
    {
        std::lock_guard lock(m_queueLock);
        const bool wasFailing = m_state == State::Failing;
        // A repeat of the same state and error neither logs nor notifies, so a recurring failure
        // is logged once.
        if (state == m_state && error == m_error)
            return;
        m_state = state;
        m_error = std::move(error);
        // Said before anyone waiting hears of the change. Once for each new state.
        if (m_log && state == State::Ok && wasFailing)
            m_log("price history: writing " + m_file + " again");
        else if (m_log && state != State::Ok)
            m_log("price history: " + m_error);
    }
    m_queueChanged.notify_all();
}

void PriceHistory::runWriter() {
    Database database;
    std::string why;
    Opened opened = database.open(m_file, why);
    if (opened == Opened::Broken) {
        // The moment in the name keeps a second set-aside file from landing on the first.
        const std::string aside = m_file + ".broken-" + stamp(now());
        std::error_code failed;
        std::filesystem::rename(m_file, aside, failed);
        // The side files are moved along with the main file where they exist; their errors are
        // ignored, since most of them will not be there.
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            std::error_code ignored;
            std::filesystem::rename(m_file + suffix, aside + suffix, ignored);
        }
        if (m_log)
            m_log("price history: " + m_file + " is not a price history (" + why + "): " +
                  (failed ? "cannot set it aside: " + failed.message()
                          : "set aside as " + aside + ", a new one started"));
        why.clear();
        // If the rename failed, the foreign file is left alone and not opened again.
        opened = failed ? Opened::Failed : database.open(m_file, why);
    }
    // When busy, the memory copy and queue are dropped and the thread ends without a write loop;
    // the Off state makes later fill calls return early, and it lets waitWritten return.
    if (opened == Opened::Busy) {
        {
            std::unique_lock lock(m_pointsLock);
            m_available = false;
            m_points.clear();
        }
        {
            std::lock_guard lock(m_queueLock);
            m_queue.clear();
        }
        setState(State::Off, m_file + " is in use by another service (" + why +
                                 "): serving without a price history");
        return;
    }
    // A file that cannot be opened leaves db null; the loop below still drains the queue but
    // writes nothing and keeps the open error as the state.
    if (opened != Opened::Ok) {
        setState(State::Failing, "cannot open " + m_file + ": " + why);
    } else {
        std::map<std::string, std::vector<PricePoint>, std::less<>> stored;
        if (database.load(now() - kKeptSeconds, stored, why)) {
            // take is called directly rather than fill, so loaded points are not queued back to
            // the file. Points already recorded in memory for the same minute keep their place.
            for (auto& [code, points] : stored)
                take(code, std::move(points));
            setState(State::Ok, {});
        } else {
            setState(State::Failing, "cannot read " + m_file + ": " + why);
        }
    }

    std::unique_lock lock(m_queueLock);
    while (true) {
        // This breaks only on an empty queue, so a stop request still writes every batch queued
        // before it.
        m_queueChanged.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            break; // stopping, and all written
        std::deque<Queued> batch;
        // Swapping the queue out lets fill keep queueing while the batch is written without the
        // lock.
        batch.swap(m_queue);
        m_writing = true;
        lock.unlock();
        bool ok = database.db != nullptr;
        if (ok) {
            ok = database.write(batch, why);
            const int64_t at = now();
            if (ok && at - database.prunedAt >= kPruneEvery) {
                ok = database.prune(at - kKeptSeconds, why);
                // prunedAt is left unchanged on failure, so the next batch tries the prune again.
                database.prunedAt = ok ? at : database.prunedAt;
            }
            if (ok)
                setState(State::Ok, {});
            else
                setState(State::Failing, "cannot write " + m_file + ": " + why);
        }
        lock.lock();
        m_writing = false;
        // Waking the waiters lets waitWritten see that m_writing is cleared.
        m_queueChanged.notify_all();
    }
}

} // namespace ticker
