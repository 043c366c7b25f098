/*
 * Runs PriceHistory against a real SQLite file in a fresh temporary folder. The fixture's open
 * helper wires in a log collector and a fixed clock, then waits on waitWritten so that start's
 * work on the file is done before a test looks at it. Tests record or fill points, read them back,
 * and reopen the file as a later run would. Other cases cover set-aside files, a file already
 * held, a path that cannot be opened, the chart and its reply, the 24-hour change and price text.
 */
#include "HistoryReply.h"
#include "PriceHistory.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ticker::PriceHistory;
using ticker::PricePoint;

namespace fs = std::filesystem;

// Every history opened with the default clock takes this as now. It is a multiple of 60, so minute
// boundaries fall on kNow - 60, kNow - 120 and so on.
constexpr int64_t kNow = 1'800'000'000; // a fixed wall clock, in seconds

// A temporary folder, and the log lines a history writes.
class HistoryStore : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/marrowfin-history-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        folder = pattern;
        file = folder + "/history.sqlite";
    }
    void TearDown() override { fs::remove_all(folder); }

    // The clock lambda captures now by value, so a history opened at a later moment keeps that
    // moment for its whole life. Waiting after start lets tests inspect the folder, for instance
    // for a set-aside file, only once start is finished with the file.
    std::unique_ptr<PriceHistory> open(int64_t now = kNow) {
        auto history = std::make_unique<PriceHistory>(
            file,
            [this](const std::string& line) {
                // The lock lets the history log from whatever thread it uses while the test reads
                // the lines through logged.
                std::lock_guard lock(logLock);
                log.push_back(line);
            },
            [now] { return now; });
        history->start();
        history->waitWritten();
        return history;
    }
    std::string logged() {
        std::lock_guard lock(logLock);
        std::string all;
        for (const std::string& line : log)
            all += line + "\n";
        return all;
    }
    std::vector<fs::path> setAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder)) {
            // Only names with this prefix count, so the live history.sqlite in the same folder is
            // never listed.
            if (entry.path().filename().string().starts_with("history.sqlite.broken-"))
                found.push_back(entry.path());
        }
        return found;
    }

    std::string folder;
    std::string file;
    std::mutex logLock;
    std::vector<std::string> log;
};

TEST_F(HistoryStore, KeepsOnePriceAMinuteForThirtyOneDaysAcrossRuns) {
    {
        auto history = open();
        // kNow - 30 and kNow - 20 share the minute starting at kNow - 60. The first price recorded
        // for that minute, 100, is the one read back.
        history->record("EUR", kNow - 30, 100);
        history->record("EUR", kNow - 20, 200); // the same minute: not kept
        history->record("EUR", kNow - 120, 300);
        history->record("EUR", kNow - PriceHistory::kKeptSeconds - 60, 400); // too old
        history->fill("USD", {{kNow - 600, 5}, {kNow - 300, 6}});
        EXPECT_EQ(history->points("EUR", 0, kNow),
                  (std::vector<PricePoint>{{kNow - 120, 300}, {kNow - 30, 100}}));
        history->waitWritten();
    }
    // A later run finds them in the file; what grew too old meanwhile is gone.
    auto again = open(kNow + PriceHistory::kKeptSeconds - 200);
    EXPECT_EQ(again->points("EUR", 0, kNow * 2),
              (std::vector<PricePoint>{{kNow - 120, 300}, {kNow - 30, 100}}));
    EXPECT_TRUE(again->points("USD", 0, kNow * 2).empty()); // older than 31 days by now
    EXPECT_NE(again->statusJson().find("\"state\":\"ok\""), std::string::npos)
        << again->statusJson() << logged();
}

// A file that is no price history is set aside, said in the log, and a new one started.
TEST_F(HistoryStore, AFileThatIsNotAPriceHistoryIsSetAside) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    } const cases[] = {
        {"not SQLite",
         [](const std::string& path) {
             // Plain text followed by 4096 more bytes, so the file is far from empty yet is no
             // SQLite database.
             std::ofstream(path) << "this is a shopping list, not a database\n"
                                 << std::string(4096, 'x');
         }},
        {"another schema",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             sqlite3_exec(db, "CREATE TABLE prices(code TEXT, value REAL)", nullptr, nullptr,
                          nullptr);
             sqlite3_close(db);
         }},
        {"our table and another",
         [](const std::string& path) {
             sqlite3* db = nullptr;
             sqlite3_open(path.c_str(), &db);
             // The expected prices layout plus an extra table and user_version 1. The test
             // requires even this file to be set aside.
             sqlite3_exec(db,
                          "CREATE TABLE prices(currency TEXT NOT NULL, minute INTEGER NOT NULL, "
                          "at INTEGER NOT NULL, price TEXT NOT NULL, PRIMARY KEY(currency, "
                          "minute)) WITHOUT ROWID; CREATE TABLE notes(x); PRAGMA user_version=1",
                          nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's set-aside file so the count below is this case's alone.
        for (const auto& old : setAside())
            fs::remove(old);
        fs::remove(file);
        c.make(file);
        auto history = open();
        ASSERT_EQ(setAside().size(), 1u) << logged();
        EXPECT_NE(logged().find("set aside as " + setAside().front().string()), std::string::npos)
            << logged();
        history->record("EUR", kNow, 7);
        history->waitWritten();
        EXPECT_NE(history->statusJson().find("\"state\":\"ok\""), std::string::npos)
            << history->statusJson();
        // Closes the file before the next open. A second history on a file still held keeps no
        // history, as the next test shows.
        history.reset();
        EXPECT_EQ(open()->points("EUR", 0, kNow), (std::vector<PricePoint>{{kNow, 7}}));
    }
}

// Two services on one file: the first keeps it, the second keeps no history and says so.
TEST_F(HistoryStore, ASecondServiceOnTheSameFileKeepsNone) {
    auto first = open();
    first->record("EUR", kNow, 1);
    auto second = open();
    EXPECT_FALSE(second->available());
    EXPECT_NE(second->statusJson().find("\"state\":\"off\""), std::string::npos);
    EXPECT_NE(logged().find("in use by another service"), std::string::npos) << logged();
    second->record("EUR", kNow + 60, 2);
    EXPECT_TRUE(second->points("EUR", 0, kNow * 2).empty());
    // With the history unavailable, the chart reply is 503 rather than an empty chart.
    EXPECT_EQ(ticker::historyReply(second.get(), *ticker::findCurrency("EUR"), 24, kNow, 1).status,
              503);
    EXPECT_TRUE(first->available());
    EXPECT_EQ(first->points("EUR", 0, kNow * 2).size(), 1u);
}

// A file another program holds locked (here sqlite3 itself) never holds anything up.
TEST_F(HistoryStore, AFileLockedByAnotherProgramNeverBlocks) {
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &holder), SQLITE_OK);
    // BEGIN EXCLUSIVE keeps the file locked against every other connection until the ROLLBACK
    // below.
    ASSERT_EQ(sqlite3_exec(holder, "CREATE TABLE t(x); BEGIN EXCLUSIVE; INSERT INTO t VALUES(1)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // Timed on the steady clock: opening plus one record must return in under two seconds despite
    // the lock.
    const auto started = std::chrono::steady_clock::now();
    auto history = open();
    history->record("EUR", kNow, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_FALSE(history->available());
    EXPECT_NE(history->statusJson().find("in use by another service"), std::string::npos);
    EXPECT_TRUE(setAside().empty()); // a locked file is not a broken one
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
}

// A folder that cannot hold the file: the history lives in memory and says why.
TEST_F(HistoryStore, AFileThatCannotBeOpenedLeavesTheMemoryCopy) {
    // The parent of the file path is made a regular file, so the folder for history.sqlite can
    // never be created.
    file = folder + "/a-file-in-the-way/history.sqlite";
    std::ofstream(folder + "/a-file-in-the-way") << "x";
    auto history = open();
    history->record("EUR", kNow, 9);
    history->waitWritten();
    EXPECT_NE(history->statusJson().find("\"state\":\"failing\""), std::string::npos);
    EXPECT_NE(logged().find("cannot open"), std::string::npos) << logged();
    EXPECT_EQ(history->points("EUR", 0, kNow), (std::vector<PricePoint>{{kNow, 9}}));
}

// The chart: buckets of hours * 12 s laid from the epoch, the last holding now, each
// giving its last point; at most 300.
TEST_F(HistoryStore, TheChartKeepsEachBucketsLastPoint) {
    auto history = open();
    std::vector<PricePoint> all;
    // One point a minute over three hours, 181 points, priced at % 1000 + 1 so that neighbouring
    // points differ.
    for (int64_t at = kNow - 3 * 3600; at <= kNow; at += 60)
        all.push_back({at, at % 1000 + 1});
    history->fill("EUR", all);
    for (const int hours : {1, 2, 3, 24}) {
        SCOPED_TRACE(hours);
        // Bucket width in seconds: 300 buckets of hours * 12 s span exactly the requested hours,
        // for example 12 s for one hour and 288 s for 24.
        const int64_t width = hours * 12;
        std::map<int64_t, PricePoint> expected;
        for (const PricePoint& point : all) {
            // Keeps the 300 buckets ending with now's. For one hour, kNow / 12 is 150,000,000, so
            // buckets above 149,999,700 stay: kNow - 3540 is the first point kept and kNow - 3600
            // falls out. Points arrive in time order, so each map entry ends up as its bucket's
            // last point.
            if (point.at / width > kNow / width - 300)
                expected[point.at / width] = point;
        }
        std::vector<PricePoint> wanted;
        for (const auto& [bucket, point] : expected)
            wanted.push_back(point);
        const auto chart = ticker::chartPoints(*history, "EUR", hours, kNow);
        EXPECT_LE(chart.size(), 300u);
        EXPECT_EQ(chart, wanted);
    }
    const auto reply =
        ticker::historyReply(history.get(), *ticker::findCurrency("EUR"), 1, kNow, 7);
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.maxAge, 7);
    EXPECT_TRUE(reply.body->starts_with(
        "{\"result\":\"success\",\"data\":{\"currency\":\"EUR\",\"points\":[[" +
        std::to_string(kNow - 3540) + ",\"" + ticker::priceText((kNow - 3540) % 1000 + 1) + "\"]"))
        << *reply.body;
    EXPECT_EQ(*reply.lastModified, kNow * ticker::kMicrosPerSecond);
    // The tag follows the points.
    const std::string tag = reply.etag;
    // A point a minute after now. A reply still made at kNow leaves it out and keeps the tag; one
    // made at kNow + 60 includes it and gets a new tag.
    history->record("EUR", kNow + 60, 5);
    EXPECT_EQ(ticker::historyReply(history.get(), *ticker::findCurrency("EUR"), 1, kNow, 7).etag,
              tag);
    EXPECT_NE(
        ticker::historyReply(history.get(), *ticker::findCurrency("EUR"), 1, kNow + 60, 7).etag,
        tag);
}

TEST_F(HistoryStore, TheChangeIsMeasuredFromTheDayBefore) {
    std::string error;
    const auto format = ticker::MoneyFormat::create(error);
    ASSERT_TRUE(format) << error;
    const ticker::Currency& usd = *ticker::findCurrency("USD");
    // Prices count units of 0.00001, so 6000000000 is 60000.00000. "up" gives 61234.5 - 60000 =
    // 1234.5, which is 2.0575%, shown as 2.06. "down" picks the point 60 s after a day ago over
    // the one 240 s before, giving -999.99999, -1.67%, displayed rounded as -$1,000.00. A point
    // six minutes off, or only an hour of history, gives no change.
    struct Case {
        const char* name;
        std::vector<PricePoint> points;
        const char* last;
        std::string expected; // empty: no change_24h
    } const cases[] = {
        {"up",
         {{kNow - 86400 - 30, 6000000000}},
         "61234.50000",
         R"("change_24h":{"value":"1234.50000","percent":"2.06","display":"+$1,234.50"})"},
        {"down, the nearest of two",
         {{kNow - 86400 - 240, 1}, {kNow - 86400 + 60, 6000000000}},
         "59000.00001",
         R"("change_24h":{"value":"-999.99999","percent":"-1.67","display":"-$1,000.00"})"},
        {"no point near enough", {{kNow - 86400 - 6 * 60, 6000000000}}, "61234.50000", ""},
        {"a history of an hour", {{kNow - 3600, 6000000000}}, "61234.50000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        auto history = open();
        history->fill("USD", c.points);
        EXPECT_EQ(ticker::change24hMember(history.get(), usd, c.last, kNow, *format), c.expected);
    }
    // Without a history there is no change member, given as an empty string.
    EXPECT_EQ(ticker::change24hMember(nullptr, usd, "1.00000", kNow, *format), "");
}

TEST(PriceText, ReadsAndWritesFiveDecimalsExactly) {
    // 6100370000 units of 0.00001 are 61003.70000, and -1 is -0.00001.
    EXPECT_EQ(ticker::priceText(6100370000), "61003.70000");
    EXPECT_EQ(ticker::priceText(-1), "-0.00001");
    EXPECT_EQ(ticker::parsePrice("61003.7"), 6100370000);
    EXPECT_EQ(ticker::parsePrice("0.00001"), 1);
    for (const char* bad : {"", "-1", "1.000001", "1e5", " 1", "1.", ".5", "1,5"})
        EXPECT_FALSE(ticker::parsePrice(bad)) << bad;
}

} // namespace
