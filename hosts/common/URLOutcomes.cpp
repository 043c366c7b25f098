#include "URLOutcomes.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace URLOutcomes {

namespace {

struct Entry {
    uint64_t key;
    Listener listener;
};

// One thread: the run loop delivers every outcome, so nothing here is locked.
std::vector<Entry>& entries() {
    static std::vector<Entry> all;
    return all;
}
uint64_t g_lastKey = 0;

void tellAll(const URLLoading::URLOutcome& outcome) {
    // Keys, not entries: a listener may change the list while it hears.
    std::vector<uint64_t> keys;
    for (const Entry& entry : entries())
        keys.push_back(entry.key);
    for (uint64_t key : keys) {
        auto& all = entries();
        auto it =
            std::find_if(all.begin(), all.end(), [key](const Entry& e) { return e.key == key; });
        if (it == all.end())
            continue;
        // A copy: the listener may stop itself, which destroys its entry.
        Listener listener = it->listener;
        listener(outcome);
    }
}

} // namespace

uint64_t listen(Listener listener) {
    if (entries().empty())
        URLLoading::setCompletionObserver(tellAll);
    entries().push_back({++g_lastKey, std::move(listener)});
    return g_lastKey;
}

void stop(uint64_t key) {
    auto& all = entries();
    std::erase_if(all, [key](const Entry& e) { return e.key == key; });
    if (all.empty())
        URLLoading::setCompletionObserver(nullptr);
}

} // namespace URLOutcomes
