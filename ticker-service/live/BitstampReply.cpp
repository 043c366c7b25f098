/*
 * Turns one fiat's Bitstamp ticker reply into a Ticker and builds its request path. The JSON is
 * walked one level deep, noting for each `members` entry whether it came and its text when it is a
 * string. figureOf then converts these in table order. The first member that fails, or a low above
 * the high, gives one error line and no figures.
 */
#include "BitstampReply.h"

#include "JsonWalk.h"
#include "UpstreamText.h"

namespace ticker {

namespace {

// The members read, with what each holds once read.
struct Member {
    const char* name;
    Decimal Ticker::*field;               // for the figures every reply has
    std::optional<Decimal> Ticker::*side; // for bid and ask, which may be left out
    bool price;
    bool present = false;
    std::optional<std::string> text; // when it is a string
};

// The member as a figure; none with the reason in `error`.
std::optional<Decimal> figureOf(const Member& member, std::string& error) {
    const std::string what = "\"" + std::string(member.name) + "\" ";
    // The first failing check names the reason, e.g. "\"high\" is missing". For bad text, the
    // trailing blank of `what` is cut before the quoted text and the problem are added. Only
    // prices are refused at zero, so a volume of "0" passes.
    if (!member.present)
        error = what + "is missing";
    else if (!member.text)
        error = what + "is not a string";
    else if (const std::string_view problem = Decimal::problem(*member.text); !problem.empty())
        error = what.substr(0, what.size() - 1) + ", \"" + upstreamText(*member.text, 40) + "\", " +
                std::string(problem);
    else if (const auto value = Decimal::parse(*member.text); member.price && value->isZero())
        error = what + "is zero";
    else
        return value;
    return std::nullopt;
}

} // namespace

std::string bitstampPath(std::string_view fiat) {
    std::string path = "/api/v2/ticker/btc";
    // Lowers by ASCII offset, which is right only for 'A' to 'Z': "USD" gives
    // "/api/v2/ticker/btcusd/".
    for (const char c : fiat)
        path += static_cast<char>(c - 'A' + 'a');
    return path + "/";
}

ByCode<Ticker> parseBitstampTicker(std::string_view fiat, std::string_view body) {
    ByCode<Ticker> out;
    Member members[] = {
        {"last", &Ticker::last, nullptr, true, false, {}},
        {"high", &Ticker::high, nullptr, true, false, {}},
        {"low", &Ticker::low, nullptr, true, false, {}},
        {"volume", &Ticker::volume, nullptr, false, false, {}},
        {"vwap", &Ticker::vwap, nullptr, true, false, {}},
        {"bid", nullptr, &Ticker::bid, true, false, {}},
        {"ask", nullptr, &Ticker::ask, true, false, {}},
    };
    // Only the members of the top object are read; whatever else it holds is read past.
    bool object = false;
    const auto visit = [&](const JsonEvent& event) {
        if (event.path.empty()) {
            // Any other root returns false here, and that stops the walk.
            object = event.kind == JsonEvent::BeginObject || event.kind == JsonEvent::EndObject;
            return object;
        }
        // A member holding a container comes first as its begin event; its end carries the same
        // path and is skipped.
        if (event.kind == JsonEvent::EndObject || event.kind == JsonEvent::EndArray)
            return true;
        for (Member& member : members) {
            if (event.path[0].key == member.name) {
                // A key given twice counts as given last. A value that is not a string leaves no
                // text, and is reported as "is not a string".
                member.present = true;
                member.text.reset();
                if (event.kind == JsonEvent::String)
                    member.text = std::string(event.text);
            }
        }
        return true;
    };
    std::string error;
    // A stop by visit counts as read, so a non-object root shows only through `object`.
    if (!walkJson(body, 1, visit, error) || !object) {
        out.errors.push_back(std::string(fiat) + ": the reply is not a JSON object");
        return out;
    }
    Ticker ticker;
    for (const Member& member : members) {
        if (member.side && !member.present)
            continue;
        const auto value = figureOf(member, error);
        if (!value) {
            out.errors.push_back(std::string(fiat) + ": " + error);
            return out;
        }
        if (member.field)
            ticker.*member.field = *value;
        else
            ticker.*member.side = value;
    }
    if (ticker.low > ticker.high) {
        out.errors.push_back(std::string(fiat) + ": its low is above its high");
        return out;
    }
    out.figures.emplace(fiat, ticker);
    return out;
}

} // namespace ticker
