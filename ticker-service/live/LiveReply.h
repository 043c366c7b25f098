#pragma once

#include "Currencies.h"
#include "MoneyFormat.h"
#include "Quotes.h"

#include <string>

namespace ticker {

// The ticker reply for `currency` from a quote, in the simulated market's shape, with two
// more texts: "source" (where the figures came from) and "dataUpdateTime" (when its ticker
// was fetched, in microseconds of the wall clock). "avg" and "vwap" are both the volume-weighted
// average, the only average the exchanges give; "buy" and "sell" are there when the source gave the
// book. `wallNow` is the moment shown as "now". Empty when a display text cannot be made.
// `etag`, when given, gets the figures' tag (see figuresTag): the source is one of them.
// `members` are whole JSON members added to the data ("change_24h":{...}), or empty.
std::string liveTickerReply(const Currency& currency, const Quote& quote, Micros wallNow,
                            const MoneyFormat& format, std::string* etag = nullptr,
                            std::string_view members = {});

} // namespace ticker
