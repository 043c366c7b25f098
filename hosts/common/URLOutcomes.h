#pragma once

// The platform tells one observer how each request of the process ended; a host has several
// readers of that (the market's health, the figures, the alerts). This hands each outcome to
// every reader that listens while it ends.
#include <Foundation/NSURLConnection+Host.h>

#include <cstdint>
#include <functional>

namespace URLOutcomes {

using Listener = std::function<void(const URLLoading::URLOutcome&)>;

// Registers a listener; answers its key for stop. Listeners hear outcomes in the order they
// started; one may start or stop listeners (itself included) while it hears: one that stops
// before its turn hears nothing more, one that starts hears from the next outcome on.
uint64_t listen(Listener listener);
void stop(uint64_t key);

// A listener for as long as the object lives.
class Listening {
public:
    explicit Listening(Listener listener) : m_key(listen(std::move(listener))) {}
    ~Listening() { stop(m_key); }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    uint64_t m_key;
};

} // namespace URLOutcomes
