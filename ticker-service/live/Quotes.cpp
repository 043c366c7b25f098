/*
 * Lists, for one currency code, the quotes that the fetched figures can make, in order of
 * preference. Direct exchange tickers are only rounded to the reply's decimals. Other currencies
 * take an exchange ticker in euros or dollars and multiply every price by a fetched rate; the
 * rate's source is appended to the quote's source, and usableUntil becomes whichever of ticker and
 * rate expires first. Figures past their age are skipped, and so are prices that fail to round or
 * convert, so a later quote stands in.
 */
#include "Quotes.h"

#include <algorithm>
#include <array>
#include <span>

namespace ticker {

namespace {

template <class Figure>
const Fetched<Figure>* usable(const std::map<std::string, Fetched<Figure>, std::less<>>& byCode,
                              std::string_view code, Micros now, Micros maxAge) {
    const auto found = byCode.find(code);
    // A figure exactly maxAge old still counts: one fetched at 10 s with a 60 s age is usable at
    // 70 s and gone at 70.000001 s.
    if (found == byCode.end() || now - found->second.at > maxAge)
        return nullptr;
    return &found->second;
}

bool isOneOf(std::string_view code, std::span<const std::string_view> codes) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Kraken's ticker for `code`, then Bitstamp's, as far as each is usable; with the name of
// its source.
std::vector<Quote> exchangeTickers(std::string_view code, const SourceFigures& figures, Micros now,
                                   const Ages& ages) {
    const std::pair<const char*, const std::map<std::string, Fetched<Ticker>, std::less<>>*>
        sources[] = {{"kraken", &figures.kraken}, {"bitstamp", &figures.bitstamp}};
    std::vector<Quote> quotes;
    for (const auto& [name, byCode] : sources) {
        if (const auto* found = usable(*byCode, code, now, ages.ticker))
            quotes.push_back(
                Quote{found->figure, name, found->at, found->wallAt, found->at + ages.ticker});
    }
    return quotes;
}

// The quote with `change` applied to each of its prices; none when a change gives none.
template <class Change>
std::optional<Quote> withPrices(Quote quote, Change change) {
    Ticker& t = quote.ticker;
    // All four of these prices must convert; an absent bid or ask stays absent instead of failing
    // the quote.
    for (Decimal* price : {&t.last, &t.high, &t.low, &t.vwap}) {
        const auto value = change(*price);
        if (!value)
            return std::nullopt;
        *price = *value;
    }
    for (std::optional<Decimal>* side : {&t.bid, &t.ask}) {
        // Stores the converted side first, then fails the whole quote if the conversion gave none.
        if (*side && !(*side = change(**side)))
            return std::nullopt;
    }
    return quote;
}

// Prices to the reply's decimals.
std::optional<Quote> rounded(Quote quote) {
    static const Decimal one = *Decimal::parse("1");
    return withPrices(std::move(quote),
                      [](Decimal price) { return price.times(one, 1, kQuoteDecimals); });
}

// `base` in another currency, at `rate` units of it per unit of the base's currency: each
// price times the rate, rounded once to the reply's decimals.
std::optional<Quote> convert(const Quote& base, const Fetched<Rate>& rate,
                             std::string_view rateSource, const Ages& ages) {
    auto quote = withPrices(base, [&rate](Decimal price) {
        return price.times(rate.figure.value, rate.figure.per, kQuoteDecimals);
    });
    if (quote) {
        quote->source += "+";
        quote->source += rateSource;
        // For example, a ticker fetched at 100 s with a 60 s ticker age and a rate fetched at 0 s
        // with a 3600 s rate age leave usableUntil at 160 s.
        quote->usableUntil = std::min(quote->usableUntil, rate.at + ages.rate);
    }
    return quote;
}

} // namespace

std::vector<Quote> quotesFor(std::string_view code, const SourceFigures& figures, Micros now,
                             const Ages& ages) {
    constexpr std::array<std::string_view, 3> kBothExchanges = {"USD", "EUR", "GBP"};
    constexpr std::array<std::string_view, 4> kKrakenOnly = {"CAD", "JPY", "CHF", "AUD"};

    std::vector<Quote> quotes;
    const auto add = [&quotes](std::optional<Quote> quote) {
        if (quote)
            quotes.push_back(std::move(*quote));
    };
    // Each exchange's ticker for `base`, times a rate.
    const auto converted = [&](std::string_view base, const auto& rates, std::string_view rateCode,
                               std::string_view rateSource) {
        const auto* rate = usable(rates, rateCode, now, ages.rate);
        if (!rate)
            return;
        for (const Quote& quote : exchangeTickers(base, figures, now, ages))
            add(convert(quote, *rate, rateSource, ages));
    };

    // Roubles come only from the dollar tickers times the rate keyed USD in cbr; there is no euro
    // route.
    if (code == "RUB") {
        converted("USD", figures.cbr, "USD", "cbr");
        return quotes;
    }
    // These codes return with no converted fallback, since a direct ticker is their only route.
    if (isOneOf(code, kBothExchanges)) {
        for (const Quote& quote : exchangeTickers(code, figures, now, ages))
            add(rounded(quote));
        return quotes;
    }
    if (isOneOf(code, kKrakenOnly)) {
        if (const auto* found = usable(figures.kraken, code, now, ages.ticker))
            add(rounded(
                Quote{found->figure, "kraken", found->at, found->wallAt, found->at + ages.ticker}));
    }
    // Reached after the direct quote for the four single-exchange codes, and alone for every other
    // code. A code with no euro rate adds nothing here, so an unknown code gives an empty list.
    converted("EUR", figures.ecb, code, "ecb");
    return quotes;
}

std::optional<Quote> quoteFor(std::string_view code, const SourceFigures& figures, Micros now,
                              const Ages& ages) {
    std::vector<Quote> quotes = quotesFor(code, figures, now, ages);
    if (quotes.empty())
        return std::nullopt;
    return std::move(quotes.front());
}

} // namespace ticker
