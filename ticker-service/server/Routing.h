#pragma once

#include "Currencies.h"

#include <span>
#include <string_view>

namespace ticker {

// Where a request goes, from its method and request target:
//   GET or HEAD /api/2/BTC<CODE>/money/ticker  the ticker of that currency
//   GET or HEAD /api/2/BTC<CODE>/money/history the price history of that currency; its query
//                                              is empty or exactly "hours=H", H from 1 to
//                                              744 (24 when absent); any other: BadRequest
//   GET or HEAD /status                        the market's status page
//   any other method on either path            MethodNotAllowed ("Allow: GET, HEAD")
//   anything else                              NotFound
// The target may be in origin form ("/api/...") or absolute form ("http://host/api/...");
// the query of any other route is ignored. Escapes of unreserved characters ("%55" for "U") are decoded first;
// any other ("%2F") is not, and matches no route.
struct Route {
    enum Kind { Ticker, History, Status, NotFound, MethodNotAllowed, BadRequest };
    static constexpr int kDefaultHours = 24;
    static constexpr int kMaxHours = 744;
    Kind kind = NotFound;
    const Currency* currency = nullptr; // for Ticker and History
    int hours = kDefaultHours;          // for History
    bool head = false;                  // a HEAD request, whatever the route: headers only
};

Route route(std::string_view method, std::string_view target);

// Whether a request's Host fields are what HTTP/1.1 asks (RFC 9112, section 3.2): exactly
// one in an HTTP/1.1 request (`version` 11), at most one in HTTP/1.0, with a value that can be
// a host and port. A request that fails gets 400.
bool validHostFields(unsigned version, std::span<const std::string_view> hosts);

} // namespace ticker
