#pragma once

// What a host program does with the main run loop beyond a plug-in: runs it, watches file
// descriptors on it (a terminal host reads stdin while replies arrive), and reaches the libuv
// loop beneath (to add signal handles, or to nest it in a desktop toolkit's loop).
//
// The loop only runs inside runUntil() or runFor(); it never polls: when nothing is due, it
// blocks in the kernel until an event or its deadline.
#include <Foundation/NSRunLoop.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

typedef struct uv_loop_s uv_loop_t;

namespace NSRunLoopHost {

// Runs until done() holds or the time is up; answers whether done() held. done() is checked
// before the first event and after every turn of the loop.
bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
// Runs the loop for that long.
void runFor(double seconds);

// Calls back whenever fd is readable, or has failed. Answers an id for removeReadWatcher, or -1
// when the fd cannot be watched (a regular file).
int addReadWatcher(int fd, std::function<void()> onReadable);
void removeReadWatcher(int id);

// The libuv loop beneath.
uv_loop_t* uvLoop();

// Seconds as a libuv timer's milliseconds, rounded up so a timer never fires early; zero for
// none, a negative time or NaN; at most 10^12 (about 31 years), so no time overflows.
inline uint64_t timerMilliseconds(double seconds) {
    if (!(seconds > 0))
        return 0;
    return static_cast<uint64_t>(std::min(std::ceil(seconds * 1000.0), 1e12));
}

} // namespace NSRunLoopHost
