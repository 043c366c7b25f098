#pragma once

#include "Moment.h"

#include <optional>
#include <string_view>

namespace ticker {

// A Retry-After further away than this is taken as this.
inline constexpr Micros kMaxRetryAfter = 86'400'000'000;

// The moment on the steady clock that a Retry-After header value names: whole seconds from
// `now` ("120"), or an HTTP date ("Fri, 11 Dec 2026 17:30:00 GMT"), read against `now`'s wall
// time. Anything past kMaxRetryAfter is kMaxRetryAfter from now; a date gone by is now.
// None for anything else.
std::optional<Micros> retryAfterMoment(std::string_view value, const Moment& now);

} // namespace ticker
