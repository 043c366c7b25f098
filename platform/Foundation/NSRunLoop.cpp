#include <Foundation/NSRunLoop+Host.h>

#include <Foundation/Internal/UVSupport.h>

#include <uv.h>

#include <map>
#include <vector>

namespace {

struct ReadWatcher {
    uv_poll_t handle;
    std::function<void()> onReadable;
};

// The loop and what runs on it; one for the process, made on first use and never destroyed
// (handles may still be open when the process ends).
struct LoopState {
    uv_loop_t loop;
    uv_idle_t taskIdle;
    std::vector<std::function<void()>> tasks;
    std::map<int, ReadWatcher*> watchers;
    int nextWatcherId = 1;

    static void runTasks(uv_idle_t* idle) {
        auto* state = static_cast<LoopState*>(idle->data);
        std::vector<std::function<void()>> batch;
        batch.swap(state->tasks);
        // Tasks queued by these run in a later turn, so a task that re-queues itself
        // cannot starve the loop.
        for (auto& task : batch)
            task();
        if (state->tasks.empty())
            uv_idle_stop(&state->taskIdle);
    }
};

LoopState& loopState() {
    static LoopState* state = [] {
        auto* made = new LoopState;
        uv_loop_init(&made->loop);
        uv_idle_init(&made->loop, &made->taskIdle);
        made->taskIdle.data = made;
        return made;
    }();
    return *state;
}

} // namespace

NSRunLoop* NSRunLoop::mainRunLoop() {
    static NSRunLoop* runLoop = new NSRunLoop;
    return runLoop;
}

void NSRunLoop::perform(std::function<void()> task) {
    if (!task)
        return;
    LoopState& state = loopState();
    state.tasks.push_back(std::move(task));
    if (!uv_is_active(reinterpret_cast<uv_handle_t*>(&state.taskIdle)))
        uv_idle_start(&state.taskIdle, LoopState::runTasks);
}

namespace NSRunLoopHost {

uv_loop_t* uvLoop() {
    return &loopState().loop;
}

bool runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    if (done())
        return true;
    uv_loop_t* loop = uvLoop();
    bool expired = false;
    auto* deadline = new uv_timer_t;
    uv_timer_init(loop, deadline);
    deadline->data = &expired;
    // The loop's clock is only updated while it runs; the host may have been away.
    uv_update_time(loop);
    uv_timer_start(
        deadline, [](uv_timer_t* timer) { *static_cast<bool*>(timer->data) = true; },
        NSRunLoopHost::timerMilliseconds(timeoutSeconds), 0);
    bool held = false;
    for (;;) {
        uv_run(loop, UV_RUN_ONCE);
        if (done()) {
            held = true;
            break;
        }
        if (expired)
            break;
    }
    uv_timer_stop(deadline);
    UVSupport::closeAndDelete(deadline);
    return held;
}

void runFor(double seconds) {
    runUntil([] { return false; }, seconds);
}

int addReadWatcher(int fd, std::function<void()> onReadable) {
    LoopState& state = loopState();
    auto* watcher = new ReadWatcher{{}, std::move(onReadable)};
    if (uv_poll_init(&state.loop, &watcher->handle, fd) != 0) {
        delete watcher;
        return -1;
    }
    watcher->handle.data = watcher;
    uv_poll_start(&watcher->handle, UV_READABLE, [](uv_poll_t* handle, int, int) {
        auto* watcher = static_cast<ReadWatcher*>(handle->data);
        // A copy: the callback may remove this very watcher.
        auto callback = watcher->onReadable;
        if (callback)
            callback();
    });
    int id = state.nextWatcherId++;
    state.watchers.emplace(id, watcher);
    return id;
}

void removeReadWatcher(int id) {
    LoopState& state = loopState();
    auto it = state.watchers.find(id);
    if (it == state.watchers.end())
        return;
    ReadWatcher* watcher = it->second;
    state.watchers.erase(it);
    uv_poll_stop(&watcher->handle);
    UVSupport::closeAndDelete(&watcher->handle, watcher);
}

} // namespace NSRunLoopHost
