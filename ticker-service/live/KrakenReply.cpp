/*
 * Parses Kraken's public ticker and candle replies and builds their request paths. Both parsers
 * stream the JSON through walkJson four levels deep and keep only what they use: entries of the
 * "error" array, summed up by ErrorText, and "result" members whose pair names fiatOfPair maps to
 * a fiat. The ticker parser stores each pair raw in Pair and Member and checks it with tickerOf
 * and figureAt after the walk. The candle parser judges each candle as its array closes.
 */
#include "KrakenReply.h"

#include "JsonWalk.h"
#include "UpstreamText.h"

#include <algorithm>
#include <charconv>

namespace ticker {

namespace {

// The fiat of a Kraken pair name for BTC: "XXBTZUSD" and "XBTUSD" give "USD". Empty for
// any other pair (another base, or a quote such as "USDT" that is not one of ours).
std::string_view fiatOfPair(std::string_view pair) {
    // The first base the pair starts with decides, so longer bases come first; otherwise
    // "XXBTZUSD", which also starts with "XXBT", would leave "ZUSD". A quote not in kKrakenFiats
    // gives empty without trying a shorter base.
    for (const std::string_view base : {"XXBTZ", "XXBT", "XBT"}) {
        if (!pair.starts_with(base))
            continue;
        const std::string_view quote = pair.substr(base.size());
        for (const std::string_view fiat : kKrakenFiats) {
            if (quote == fiat)
                return fiat;
        }
        return {};
    }
    return {};
}

// The members of a pair that are read: c, h, l, v, p, a, b.
constexpr std::string_view kMembers = "chlvpab";
// Of each, the items read: 0 and 1.
constexpr size_t kItems = 2;

// One member of a pair as it came: an array, and its first items when they are strings.
struct Member {
    bool present = false;
    bool array = false;
    size_t size = 0;
    std::optional<std::string> items[kItems];
};

// One pair of the result as it came.
struct Pair {
    std::string name;
    bool object = false;
    Member members[kMembers.size()];
};

const Member& memberOf(const Pair& pair, char name) {
    return pair.members[kMembers.find(name)];
}

// member[index] as a figure; none with the reason in `error`.
std::optional<Decimal> figureAt(const Pair& pair, char name, size_t index, bool price,
                                std::string& error) {
    const Member& member = memberOf(pair, name);
    const std::string what = std::string(1, name) + "[" + std::to_string(index) + "] ";
    // An item out of range, or a member that is not an array, is "missing". Only prices are
    // refused at zero, so the volume v[1] may be "0".
    if (!member.present || !member.array || member.size <= index)
        error = what + "is missing";
    else if (!member.items[index])
        error = what + "is not a string";
    else if (const std::string_view problem = Decimal::problem(*member.items[index]);
             !problem.empty())
        error = what.substr(0, what.size() - 1) + ", \"" + upstreamText(*member.items[index], 40) +
                "\", " + std::string(problem);
    else if (const auto value = Decimal::parse(*member.items[index]); price && value->isZero())
        error = what + "is zero";
    else
        return value;
    return std::nullopt;
}

// One pair's ticker, or the reason it cannot be used.
std::optional<Ticker> tickerOf(const Pair& pair, std::string& error) {
    if (!pair.object) {
        error = "is not an object";
        return std::nullopt;
    }
    // c[0] the last trade; index 1 of h, l, v, p the rolling 24 hours.
    const struct {
        char member;
        size_t index;
        Decimal Ticker::*field;
        bool price;
    } fields[] = {
        {'c', 0, &Ticker::last, true}, {'h', 1, &Ticker::high, true},
        {'l', 1, &Ticker::low, true},  {'v', 1, &Ticker::volume, false},
        {'p', 1, &Ticker::vwap, true},
    };
    Ticker ticker;
    for (const auto& field : fields) {
        const auto value = figureAt(pair, field.member, field.index, field.price, error);
        if (!value)
            return std::nullopt;
        ticker.*field.field = *value;
    }
    for (const auto& [member, side] :
         {std::pair{'b', &Ticker::bid}, std::pair{'a', &Ticker::ask}}) {
        // Bid and ask may be absent, but when present their item 0 must be a price above zero.
        if (!memberOf(pair, member).present)
            continue;
        const auto value = figureAt(pair, member, 0, true, error);
        if (!value)
            return std::nullopt;
        ticker.*side = value;
    }
    if (ticker.low > ticker.high) {
        error = "has its low above its high";
        return std::nullopt;
    }
    return ticker;
}

// Kraken's own errors, as one line of at most a few hundred bytes however many there are
// and whatever they hold.
class ErrorText {
public:
    void add(const JsonEvent& event) {
        std::string_view entry;
        // Each item of the error array counts once: a scalar by its text, a container by a
        // placeholder. End events add nothing.
        switch (event.kind) {
        case JsonEvent::String:
        case JsonEvent::Number:
        case JsonEvent::Literal:
            entry = event.text;
            break;
        case JsonEvent::BeginArray:
            entry = "(an array)";
            break;
        case JsonEvent::BeginObject:
            entry = "(an object)";
            break;
        default:
            return;
        }
        ++m_count;
        // Past the byte cap, entries are still counted, so empty() stays right, but their text is
        // dropped. The line can run past the cap by the last entry added.
        if (m_text.size() >= kUpstreamTextBytes)
            return;
        if (!m_text.empty())
            m_text += "; ";
        m_text += upstreamText(entry);
    }
    bool empty() const { return m_count == 0; }
    std::string text() const { return upstreamText(m_text); }

private:
    size_t m_count = 0;
    std::string m_text;
};

} // namespace

std::string krakenPath() {
    std::string path = "/0/public/Ticker?pair=";
    for (const std::string_view fiat : kKrakenFiats) {
        // A comma goes before each fiat but the first; for fiats USD and EUR, the path ends
        // "pair=XBTUSD,XBTEUR".
        if (fiat != kKrakenFiats[0])
            path += ',';
        path += "XBT";
        path += fiat;
    }
    return path;
}

ByCode<Ticker> parseKrakenTicker(std::string_view body) {
    ByCode<Ticker> out;
    // Read past everything but what is used: {"error":[...],"result":{"PAIR":{"c":["61000.1",
    // ...],...},...}}, four steps deep at most.
    bool object = false;
    bool errorArray = false;
    bool resultObject = false;
    ErrorText errors;
    std::vector<Pair> pairs;
    const auto visit = [&](const JsonEvent& event) {
        const auto& path = event.path;
        const bool begins =
            event.kind == JsonEvent::BeginObject || event.kind == JsonEvent::BeginArray;
        const bool ends = event.kind == JsonEvent::EndObject || event.kind == JsonEvent::EndArray;
        if (path.empty()) {
            object = event.kind == JsonEvent::BeginObject || event.kind == JsonEvent::EndObject;
            return object; // nothing more to read in anything else
        }
        // An end event carries its parent's path, so it would look like a new value of that
        // member. Skipping all ends leaves each member noted once, at its begin or scalar.
        if (ends)
            return true;
        const std::string& top = path[0].key;
        if (path.size() == 1) {
            // A member given twice counts as it was given last.
            if (top == "error") {
                errorArray = event.kind == JsonEvent::BeginArray;
                errors = {};
            } else if (top == "result") {
                resultObject = event.kind == JsonEvent::BeginObject;
                pairs.clear();
            }
            return true;
        }
        if (top == "error") {
            if (path.size() == 2)
                errors.add(event);
            return true;
        }
        // Pairs of other bases or quotes, and anything under other top members, are read past.
        if (top != "result" || fiatOfPair(path[1].key).empty())
            return true;
        if (path.size() == 2) {
            // A pair whose value is not an object is still kept, so that tickerOf reports it as
            // "is not an object".
            pairs.push_back({path[1].key, event.kind == JsonEvent::BeginObject, {}});
            return true;
        }
        const std::string& name = path[2].key;
        // Only one-letter keys found in kMembers are kept.
        if (name.size() != 1 || kMembers.find(name[0]) == std::string_view::npos)
            return true;
        // pairs.back() is this pair: its begin event at depth 2 pushed it before any of its
        // members came.
        Member& member = pairs.back().members[kMembers.find(name[0])];
        if (path.size() == 3) {
            member = {};
            member.present = true;
            member.array = event.kind == JsonEvent::BeginArray;
            return true;
        }
        const size_t index = path[3].index;
        // Items come in index order, so the last one leaves `size` as the count. The keys of an
        // object member all have index 0 and leave a size of 1, but `array` stays false.
        member.size = index + 1;
        if (index < kItems && !begins && event.kind == JsonEvent::String)
            member.items[index] = std::string(event.text);
        return true;
    };
    std::string error;
    if (!walkJson(body, 4, visit, error) || !object) {
        out.errors.push_back("the reply is not a JSON object");
        return out;
    }
    if (!errorArray) {
        out.errors.push_back("the reply has no \"error\" array");
        return out;
    }
    // Even one entry in Kraken's error array rejects the whole reply.
    if (!errors.empty()) {
        out.errors.push_back("error: " + errors.text());
        return out;
    }
    if (!resultObject) {
        out.errors.push_back("the reply has no \"result\" object");
        return out;
    }

    std::map<std::string_view, int> seen;
    for (const Pair& pair : pairs) {
        const std::string_view fiat = fiatOfPair(pair.name);
        // A second pair for one fiat drops that fiat's figure, if the first pair gave one, and
        // each further pair adds another error. The count runs before tickerOf, so duplicates are
        // reported even when they are bad.
        if (++seen[fiat] > 1) {
            out.errors.push_back("two pairs for " + std::string(fiat));
            out.figures.erase(std::string(fiat));
            continue;
        }
        if (auto ticker = tickerOf(pair, error))
            out.figures.emplace(fiat, *ticker);
        else
            out.errors.push_back(pair.name + " " + error);
    }
    for (const std::string_view fiat : kKrakenFiats) {
        if (!seen.contains(fiat))
            out.errors.push_back("no pair for " + std::string(fiat));
    }
    return out;
}

std::string krakenCandlesPath(std::string_view fiat) {
    return "/0/public/OHLC?pair=XBT" + std::string(fiat) + "&interval=5";
}

KrakenCandles parseKrakenCandles(std::string_view fiat, std::string_view body, int64_t now) {
    // Kraken gives 720; more than this is read past.
    constexpr size_t kMaxCandles = 2000;
    // Each candle must be an array of exactly eight fields, with the time at 0 as a JSON number
    // and the close at 4 as a string.
    constexpr size_t kFields = 8;
    KrakenCandles out;
    ErrorText krakenErrors;
    bool pairFound = false;
    bool inPair = false;
    bool rootObject = false;
    size_t seen = 0;
    struct Counts {
        size_t missing = 0, outOfOrder = 0, duplicated = 0, future = 0, notPositive = 0;
    } refused;
    // The candle being read: its fields as they came.
    struct Field {
        JsonEvent::Kind kind = JsonEvent::Literal;
        std::string text;
    };
    std::vector<Field> fields;
    bool candleIsArray = false;

    const auto judge = [&] {
        ++seen;
        if (!candleIsArray || fields.size() != kFields || fields[0].kind != JsonEvent::Number ||
            fields[4].kind != JsonEvent::String) {
            ++refused.missing;
            return;
        }
        int64_t time = 0;
        const std::string& timeText = fields[0].text;
        const auto [end, failed] =
            std::from_chars(timeText.data(), timeText.data() + timeText.size(), time);
        // The whole text must be an integer, so a time such as "1.5", or one that overflows,
        // counts as missing.
        if (failed != std::errc() || end != timeText.data() + timeText.size()) {
            ++refused.missing;
            return;
        }
        const std::string& closeText = fields[4].text;
        // A sign would make Decimal::parse refuse the text and count it as missing, so a negative
        // close is sorted out first and counted, like a zero close, as not positive.
        if (closeText.starts_with('-')) {
            ++refused.notPositive;
            return;
        }
        const auto close = Decimal::parse(closeText);
        if (!close) {
            ++refused.missing;
            return;
        }
        // Each candle is compared with the last kept one, not the last seen. After times 100 and
        // 300, a 200 is out of order and a second 300 is duplicated.
        if (close->isZero())
            ++refused.notPositive;
        else if (time > now)
            ++refused.future;
        else if (!out.candles.empty() && time == out.candles.back().time)
            ++refused.duplicated;
        else if (!out.candles.empty() && time < out.candles.back().time)
            ++refused.outOfOrder;
        else
            out.candles.push_back({time, *close});
    };

    std::string error;
    const bool read = walkJson(
        body, 4,
        [&](const JsonEvent& event) {
            const auto& path = event.path;
            if (path.empty()) {
                // A root that is not an object does not stop the walk. Its items have an array
                // step at path[0] and are passed over, and the missing object is reported
                // afterwards.
                rootObject = rootObject || event.kind == JsonEvent::BeginObject;
                return true;
            }
            if (path[0].inArray)
                return true;
            if (path[0].key == "error") {
                if (path.size() == 2)
                    krakenErrors.add(event);
                return true;
            }
            if (path[0].key != "result" || path.size() < 2 || path[1].inArray)
                return true;
            if (path.size() == 2) {
                // Only the first array under result named for this fiat is read, and never a
                // member called "last"; a second pair for the fiat is read past.
                if (event.kind == JsonEvent::BeginArray && path[1].key != "last" &&
                    fiatOfPair(path[1].key) == fiat && !pairFound) {
                    pairFound = inPair = true;
                } else if (event.kind == JsonEvent::EndArray) {
                    inPair = false;
                }
                return true;
            }
            if (!inPair)
                return true;
            if (path.size() == 3) {
                if (event.kind == JsonEvent::BeginArray) {
                    fields.clear();
                    candleIsArray = true;
                    return true;
                }
                if (event.kind == JsonEvent::BeginObject)
                    return true; // judged as it ends
                // An object's end, or a scalar at candle level, is judged as a candle missing
                // fields.
                if (event.kind != JsonEvent::EndArray)
                    candleIsArray = false; // an object or a scalar where a candle should be
                judge();
                // Returning false once kMaxCandles have been judged stops the walk, which walkJson
                // still reports as read. Nothing after that point, including an "error" member, is
                // looked at.
                return seen < kMaxCandles;
            }
            // At most nine fields are held, which is enough to tell a longer candle from a whole
            // one.
            if (path.size() == 4 && fields.size() < kFields + 1)
                fields.push_back({event.kind, std::string(event.text)});
            return true;
        },
        error);

    const std::string name = "candles " + std::string(fiat) + ": ";
    // At most one error is given, in this order of precedence, and with any of them no candle is
    // given.
    if (!read) {
        out.errors.push_back(name + "not JSON: " + upstreamText(error, 80));
    } else if (!rootObject) {
        out.errors.push_back(name + "not a JSON object");
    } else if (!krakenErrors.empty()) {
        out.errors.push_back(name + "Kraken says " + krakenErrors.text());
    } else if (!pairFound) {
        out.errors.push_back(name + "no candles for XBT" + std::string(fiat));
    }
    if (!out.errors.empty()) {
        out.candles.clear();
        return out;
    }
    std::string reasons;
    const std::pair<size_t, const char*> counts[] = {
        {refused.missing, "missing a field"},
        {refused.outOfOrder, "out of order"},
        {refused.duplicated, "duplicated"},
        {refused.future, "in the future"},
        {refused.notPositive, "priced zero or below"},
    };
    size_t total = 0;
    for (const auto& [count, what] : counts) {
        if (count == 0)
            continue;
        total += count;
        reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    }
    // For example, two bad candles and one future one among 720 give "refused 3 of 720 candles: 2
    // missing a field, 1 in the future". With no refusals, `refused` is not set.
    if (total > 0)
        out.refused = "refused " + std::to_string(total) + " of " + std::to_string(seen) +
                      " candles: " + reasons;
    return out;
}

} // namespace ticker
