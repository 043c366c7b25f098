#pragma once

#include <cstdint>

namespace ticker {

// Microseconds since the Unix epoch (wall clock), or on a steady clock where a type says so.
using Micros = int64_t;

inline constexpr Micros kMicrosPerSecond = 1'000'000;

} // namespace ticker
