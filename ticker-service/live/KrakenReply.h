#pragma once

#include "Figures.h"

#include <string_view>
#include <vector>

namespace ticker {

// The fiats asked of Kraken, in one request.
inline constexpr std::string_view kKrakenFiats[] = {"USD", "EUR", "GBP", "CAD",
                                                    "JPY", "CHF", "AUD"};

// The request path, appended to Kraken's base.
std::string krakenPath();

// Kraken's ticker reply: {"error":[],"result":{"XXBTZUSD":{"c":["last","lot"],"h":["today",
// "24h"],"l":[...],"v":[...],"p":[...],"a":["ask",...],"b":["bid",...]},...}}. Its result keys
// are Kraken's own pair names (XXBTZUSD, XBTCHF), so each is mapped by the fiat it ends in.
// A pair that is missing or malformed is left out with an error; a reply that is not this
// object, or has anything in "error", gives no figures at all.
ByCode<Ticker> parseKrakenTicker(std::string_view body);

} // namespace ticker

namespace ticker {

// The width of the candles asked for, in seconds.
inline constexpr int64_t kKrakenCandleSeconds = 300;

// The request path of a fiat's five-minute candles: "/0/public/OHLC?pair=XBTEUR&interval=5".
std::string krakenCandlesPath(std::string_view fiat);

// What a candles reply gave: its candles, oldest first, and what was wrong with it.
struct KrakenCandles {
    std::vector<Candle> candles;
    // Why it gave none: not JSON, Kraken's own errors, no pair for the fiat.
    std::vector<std::string> errors;
    // The candles refused, in one line ("refused 3 of 720 candles: 1 out of order, 2 priced
    // zero or below"); empty when none was.
    std::string refused;
};

// Kraken's OHLC reply: {"error":[],"result":{"XXBTZEUR":[[time,"open","high","low","close",
// "vwap","volume",count],...],"last":time}}. A candle is refused when it lacks a field or has
// one of the wrong kind, is not after the one before it (out of order, or a duplicate of its
// time), lies after `now` (Unix seconds), or closes at zero or below; refused candles are
// never given.
KrakenCandles parseKrakenCandles(std::string_view fiat, std::string_view body, int64_t now);

} // namespace ticker
