#pragma once

// Conditional GET for caches (RFC 9110, section 13): whether a request's If-None-Match or
// If-Modified-Since lets it be answered "304 Not Modified", and the HTTP dates both sides use.

#include "ReplySource.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ticker {

// The preconditions a GET or HEAD request carries.
struct Preconditions {
    // Every If-None-Match field's value, joined by ","; none when it has none.
    std::optional<std::string> ifNoneMatch;
    // The If-Modified-Since value; none when it has none or more than one.
    std::optional<std::string> ifModifiedSince;
};

// Whether `fieldValue`, an If-None-Match list ("*" or entity tags, weak or strong, separated by
// commas), names `etag` by the weak comparison (W/ ignored). A list that does not parse names
// nothing, so the request is answered in full.
bool noneMatchNames(std::string_view fieldValue, std::string_view etag);

// Whether a 200 `reply` may be answered 304 to a request with `preconditions`: If-None-Match
// names its ETag; or, without If-None-Match, If-Modified-Since is a valid date no older than
// its Last-Modified.
bool notModified(const Reply& reply, const Preconditions& preconditions);

// Seconds since the Unix epoch of an HTTP date in any of its three forms (IMF-fixdate,
// RFC 850, asctime); none when `text` is none of them.
std::optional<int64_t> parseHttpDate(std::string_view text);

// The IMF-fixdate of a moment: "Fri, 11 Dec 2026 17:30:00 GMT".
std::string httpDate(int64_t unixSeconds);

} // namespace ticker
