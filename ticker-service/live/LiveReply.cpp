/*
 * Builds one currency's ticker reply from a quote. Each price the quote holds becomes a reply
 * amount, with its text at the reply's decimals and a display text from the money format; the BTC
 * volume is appended last, and the "now", "dataUpdateTime" and "source" texts follow. The optional
 * tag is made from the same amounts, texts and members as the body, so it describes exactly what
 * is sent.
 */
#include "LiveReply.h"

#include "TickerReply.h"

#include <vector>

namespace ticker {

std::string liveTickerReply(const Currency& currency, const Quote& quote, Micros wallNow,
                            const MoneyFormat& format, std::string* etag,
                            std::string_view members) {
    const Ticker& t = quote.ticker;
    const std::pair<std::string_view, std::optional<Decimal>> prices[] = {
        {"last", t.last}, {"high", t.high}, {"low", t.low},  {"avg", t.vwap},
        {"vwap", t.vwap}, {"buy", t.bid},   {"sell", t.ask},
    };
    std::vector<ReplyAmount> amounts;
    for (const auto& [name, price] : prices) {
        // Only bid and ask are optional here, so a source without a book gives a reply with no buy
        // or sell amounts.
        if (!price)
            continue;
        std::string value = price->text(kQuoteDecimals);
        std::string display = format.priceOfDecimal(currency, value);
        amounts.push_back({name, std::move(value), std::move(display), currency.code});
    }
    std::string bitcoins = t.volume.text(Decimal::kDecimals);
    std::string display = format.volumeOfDecimal(currency, bitcoins);
    amounts.push_back({"vol", std::move(bitcoins), std::move(display), "BTC"});
    const std::pair<std::string_view, std::string> texts[] = {
        {"now", std::to_string(wallNow)},
        {"dataUpdateTime", std::to_string(quote.fetchedAtWall)},
        {"source", quote.source},
    };
    if (etag)
        *etag = figuresTag(amounts, texts, members);
    return successReply(amounts, texts, members);
}

} // namespace ticker
