#pragma once

#include "Clock.h"

namespace ticker {

// One moment on two clocks. Every schedule, age, deadline and backoff is counted on `steady`
// (monotonic: a wall clock stepped back or forth moves none of them); `wall` (microseconds
// since the Unix epoch) is only for the times a reply or /status shows.
struct Moment {
    Micros steady = 0;
    Micros wall = 0;
    // The wall time of another moment on the steady clock, as the clocks stand now.
    Micros wallOf(Micros steadyMoment) const { return wall + (steadyMoment - steady); }
};

} // namespace ticker
