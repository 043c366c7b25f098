/*
 * Checks the main run loop through its host helpers: queued tasks run on later turns in queue
 * order, runUntil returns as soon as its condition holds or its deadline passes, and deadlines
 * count from the call. Read watchers on a pipe keep firing until removed, even from inside their
 * own callback, and a regular file is refused. timerMilliseconds rounds fractions up and clamps
 * huge or infinite values, so a timer never fires before its time.
 */
#include <Foundation/NSRunLoop+Host.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

NSRunLoop* loop() {
    return NSRunLoop::mainRunLoop();
}

TEST(RunLoopTest, PerformRunsLaterInOrder) {
    std::string trace;
    loop()->perform([&] {
        trace += "a";
        // Queued from a task: runs in a later turn, after the tasks already queued.
        loop()->perform([&] { trace += "c"; });
    });
    loop()->perform([&] { trace += "b"; });
    EXPECT_EQ(trace, "") << "a task ran inside perform";
    EXPECT_TRUE(NSRunLoopHost::runUntil([&] { return trace.size() == 3; }, 5));
    EXPECT_EQ(trace, "abc");
}

TEST(RunLoopTest, RunUntilAnswersWhetherTheConditionHeld) {
    // With a deadline of 0, a condition that already holds still yields true.
    EXPECT_TRUE(NSRunLoopHost::runUntil([] { return true; }, 0));

    auto start = Clock::now();
    EXPECT_FALSE(NSRunLoopHost::runUntil([] { return false; }, 0.2));
    // The 0.19 bound leaves room for clock granularity around the 0.2 second deadline.
    EXPECT_GE(secondsSince(start), 0.19);
    EXPECT_LT(secondsSince(start), 2.0);

    bool set = false;
    loop()->perform([&] { set = true; });
    start = Clock::now();
    EXPECT_TRUE(NSRunLoopHost::runUntil([&] { return set; }, 10));
    EXPECT_LT(secondsSince(start), 2.0) << "the loop waited for its deadline after the event";
}

TEST(RunLoopTest, DeadlineCountsFromTheCallNotFromTheLastTurn) {
    NSRunLoopHost::runFor(0);
    // The host is busy elsewhere; the loop's own clock stands still meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = Clock::now();
    // Had the deadline been counted from the loop's time at its last turn, the 300 ms sleep would
    // already exceed 0.2 s and runFor would return at once.
    NSRunLoopHost::runFor(0.2);
    EXPECT_GE(secondsSince(start), 0.19);
}

TEST(RunLoopTest, ReadWatcherCallsBackUntilRemoved) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    int id = -1;
    // id is captured by reference and assigned before any callback can run, since callbacks only
    // come from the loop.
    id = NSRunLoopHost::addReadWatcher(fds[0], [&] {
        char byte;
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
        // Three bytes are written but each call reads one, so without the removal the watcher
        // would fire a third time.
        if (++calls == 2)
            NSRunLoopHost::removeReadWatcher(id); // from inside its own callback
    });
    ASSERT_GE(id, 0);
    EXPECT_FALSE(NSRunLoopHost::runUntil([&] { return calls > 0; }, 0.05))
        << "called with nothing to read";

    ASSERT_EQ(write(fds[1], "xyz", 3), 3);
    EXPECT_TRUE(NSRunLoopHost::runUntil([&] { return calls == 2; }, 5));
    NSRunLoopHost::runFor(0.05);
    EXPECT_EQ(calls, 2) << "called after removal";
    close(fds[0]);
    close(fds[1]);
}

TEST(RunLoopTest, ReadWatcherRefusesARegularFile) {
    // A regular file, which addReadWatcher refuses by returning -1.
    int fd = open("/proc/self/exe", O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(NSRunLoopHost::addReadWatcher(fd, [] {}), -1);
    NSRunLoopHost::removeReadWatcher(-1); // no such watcher: nothing happens
    close(fd);
}

} // namespace

TEST(RunLoopTest, TimerMillisecondsNeverFireEarlyNorOverflow) {
    const struct {
        double seconds;
        uint64_t expected;
    } cases[] = {
        {0, 0},      {-1, 0},        {std::nan(""), 0},     {0.0001, 1},
        {1.5, 1500}, {2.0001, 2001}, {1e20, 1000000000000}, {INFINITY, 1000000000000},
    };
    // Zero, negative and NaN give 0; fractions round up, 0.0001 s to 1 ms and 2.0001 s to 2001 ms;
    // 1e20 and infinity clamp to 1000000000000 ms.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(NSRunLoopHost::timerMilliseconds(c.seconds), c.expected);
    }
}
