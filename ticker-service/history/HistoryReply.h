#pragma once

#include "Currencies.h"
#include "MoneyFormat.h"
#include "PriceHistory.h"
#include "ReplySource.h"

#include <string>
#include <string_view>

namespace ticker {

inline constexpr int kHistoryMaxPoints = 300;
// How far from 24 hours ago the price a change is measured from may lie.
inline constexpr int64_t kChangeTolerance = 5 * 60;

// The points a chart of the last `hours` gets at `now` (Unix seconds): the span cut into
// kHistoryMaxPoints buckets of hours * 12 seconds each, laid from the epoch so that they
// stay put as the clock moves, the last one holding `now`; of each, its last point. Oldest
// first.
std::vector<PricePoint> chartPoints(const PriceHistory& history, std::string_view code, int hours,
                                    int64_t now);

// The answer to GET /api/2/BTC<CODE>/money/history?hours=H:
// {"result":"success","data":{"currency":"EUR","points":[[UNIX_SECONDS,"61003.70000"],...]}},
// with an ETag that follows the points and `maxAge`; Last-Modified is the newest point's
// time. 503 when there is no history (none asked for, or its file held by another service).
Reply historyReply(const PriceHistory* history, const Currency& currency, int hours, int64_t now,
                   int maxAge);

// "change_24h":{"value":"1234.50000","percent":"2.07","display":"+€1,234.50"}: `last` (a
// price as a reply writes it) minus the history's price nearest to 24 hours before `now`,
// within kChangeTolerance. Empty when the history does not reach back that far (or there is
// none, or a display text cannot be made).
std::string change24hMember(const PriceHistory* history, const Currency& currency,
                            std::string_view last, int64_t now, const MoneyFormat& format);

} // namespace ticker
