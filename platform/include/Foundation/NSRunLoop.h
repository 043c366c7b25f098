#pragma once

#include <functional>

// The process's one event loop. Everything runs on it, on the main thread: URL connection
// callbacks, deferred tasks, the host's input. Only the host runs it (see NSRunLoop+Host.h);
// a plug-in hands it work and returns.
class NSRunLoop {
public:
    static NSRunLoop* mainRunLoop();

    // Runs the task on the loop, soon, once: never from inside this call.
    void perform(std::function<void()> task);

    NSRunLoop(const NSRunLoop&) = delete;
    NSRunLoop& operator=(const NSRunLoop&) = delete;

private:
    NSRunLoop() = default;
};
