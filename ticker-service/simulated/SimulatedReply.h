#pragma once

#include "Currencies.h"
#include "Market.h"
#include "MoneyFormat.h"
#include "PriceHistory.h"

#include <string>

namespace ticker {

// The JSON body answering a ticker request for `currency` (UTF-8):
//   {"result":"success","data":{"last":{"value":"43012.55000","display":"$43,012.55",
//    "currency":"USD"},"high":{...},"low":{...},"avg":{...},"vwap":{...},"buy":{...},
//    "sell":{...},"vol":{"value":"1234.56789012","display":"1,234.57 BTC","currency":"BTC"},
//    "now":"<microseconds>","dataUpdateTime":"<microseconds>"}}
// Prices are the snapshot's dollar figures at the currency's rate; each "value" is the
// amount to five decimals and "display" the same amount as the currency's locale writes it.
// Empty when a display text cannot be made. `etag`, when given, gets the figures' tag (see
// figuresTag). With a `history`, the reply carries "change_24h" when the history reaches
// back 24 hours (see HistoryReply.h).
std::string tickerReply(const Currency& currency, const MarketSnapshot& snapshot,
                        const MoneyFormat& format, std::string* etag = nullptr,
                        const PriceHistory* history = nullptr);

// The price `dollars` in `currency` as a reply writes it: "43012.55000".
std::string simulatedPrice(const Currency& currency, double dollars);

} // namespace ticker
