/*
 * Parses alert rules from text, checks a stream of timed prices against them, and formats amounts
 * and summaries for notifications. parse turns each --alert value into a Rule. A Watcher holds the
 * rules, each with its own State at the same index. see checks every rule against each price, then
 * adds the price to a window of recent prices that moved scans for move rules. moneyLike lays out
 * an amount the way a sample money display is laid out, and summary uses it for above and below
 * rules.
 */
#include "PriceAlerts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace PriceAlerts {

namespace {

// A move's longest window, one day in minutes; parse rejects anything larger.
constexpr double kMaxMinutes = 1440;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits with at most one '.' between digits: "100000", "99500.5". Nothing else: no sign,
// no exponent, no grouping, no currency.
std::optional<double> plainDecimal(std::string_view text) {
    // With no dot, npos makes whole the full text and fraction empty. "5." and ".5" both fail,
    // because any side that is present needs at least one digit.
    const std::size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    const auto digits = [](std::string_view part) {
        return !part.empty() && std::all_of(part.begin(), part.end(), isDigit);
    };
    if (!digits(whole) || (dot != std::string_view::npos && !digits(fraction)))
        return std::nullopt;
    double value = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // The digit checks above leave only range failures here, so a value too large for a double is
    // refused.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Always answers false. It leaves error untouched when error is null, and the callers here ignore
// its result.
bool fail(std::string* error, std::string_view text, std::string_view why) {
    if (error)
        *error = "'" + std::string(text) + "': " + std::string(why);
    return false;
}

// Rounds to `decimals` places, so fixed(60, 0) is "60" and fixed(5.25, 1) is a one-decimal string.
std::string fixed(double value, int decimals) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

} // namespace

std::optional<Rule> parse(std::string_view text, std::string* error) {
    constexpr std::string_view kForms =
        "an alert is above:PRICE, below:PRICE or move:PERCENT/MINUTES, such as above:100000, "
        "below:99500.5 or move:5/60";
    // Splits at the first colon: "move:5/60" gives kind "move" and value "5/60".
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        fail(error, text, kForms);
        return std::nullopt;
    }
    const std::string_view kind = text.substr(0, colon);
    const std::string_view value = text.substr(colon + 1);
    Rule rule;
    rule.written = std::string(text);
    if (kind == "above" || kind == "below") {
        rule.kind = kind == "above" ? Kind::Above : Kind::Below;
        const std::optional<double> level = plainDecimal(value);
        if (!level || *level <= 0) {
            fail(error, text,
                 "PRICE is a plain decimal above zero in the widget's currency, without "
                 "grouping or a currency sign, such as " +
                     std::string(kind) + ":100000 or " + std::string(kind) + ":99500.5");
            return std::nullopt;
        }
        rule.level = *level;
        return rule;
    }
    if (kind == "move") {
        rule.kind = Kind::Move;
        const std::size_t slash = value.find('/');
        const std::optional<double> percent = plainDecimal(value.substr(0, slash));
        // A missing slash or unreadable minutes become 0, which the range check below rejects.
        // "5/60.0" gives 60 and passes the whole-number check, while "5/1.5" fails it.
        const double minutes =
            slash == std::string_view::npos ? 0 : plainDecimal(value.substr(slash + 1)).value_or(0);
        if (!percent || *percent <= 0 || minutes != std::floor(minutes) || minutes < 1 ||
            minutes > kMaxMinutes) {
            fail(error, text,
                 "a move is PERCENT/MINUTES: a plain decimal above zero and whole minutes from "
                 "1 to 1440, such as move:5/60 (5% within an hour)");
            return std::nullopt;
        }
        rule.percent = *percent;
        rule.minutes = minutes;
        return rule;
    }
    fail(error, text, kForms);
    return std::nullopt;
}

// Each rule gets a default State, which starts armed. m_longestWindow is the widest move window in
// seconds (move:5/60 gives 3600). It stays 0 without move rules, and see then keeps no prices.
Watcher::Watcher(std::vector<Rule> rules) : m_rules(std::move(rules)), m_states(m_rules.size()) {
    for (const Rule& rule : m_rules) {
        if (rule.kind == Kind::Move)
            m_longestWindow = std::max(m_longestWindow, rule.minutes * 60);
    }
}

std::optional<double> Watcher::moved(const Rule& rule, const State& state, double price,
                                     double seconds) const {
    // Only prices at or after `from` count: the rule's window back from now, but never before its
    // last firing. firedWhen starts at -1, so before any firing only the window limits the scan.
    const double from = std::max(seconds - rule.minutes * 60, state.firedWhen);
    double low = INFINITY;
    double high = -INFINITY;
    // Walks from newest to oldest and stops at the first price older than `from`. The current
    // price is not in m_recent yet, because see appends it after the rules.
    for (auto it = m_recent.rbegin(); it != m_recent.rend() && it->seconds >= from; ++it) {
        low = std::min(low, it->price);
        high = std::max(high, it->price);
    }
    // An empty window leaves low infinite, which means no move.
    if (!std::isfinite(low) || low <= 0 || high <= 0)
        return std::nullopt;
    // Rise from the window's lowest price and fall from its highest. With low 100, high 110 and
    // price 104.5, up is 4.5 and down is about -5. move:5 then fires down with -5, since only the
    // fall reaches 5%.
    const double up = (price - low) / low * 100;
    const double down = (price - high) / high * 100;
    // Compared with a hair of room, so "5" means 5% when the prices are decimals.
    const double needed = rule.percent * (1 - 1e-9);
    // When both directions qualify, the larger one wins, and a tie goes up.
    if (up >= needed && up >= -down)
        return up;
    if (-down >= needed)
        return down;
    return std::nullopt;
}

std::vector<Crossing> Watcher::see(double price, double seconds) {
    std::vector<Crossing> crossings;
    // Prices that are not finite or not positive are ignored entirely and never enter the window.
    if (!std::isfinite(price) || price <= 0)
        return crossings;
    for (std::size_t i = 0; i < m_rules.size(); ++i) {
        const Rule& rule = m_rules[i];
        State& state = m_states[i];
        switch (rule.kind) {
        case Kind::Above:
            // An above rule rearms only once the price falls 0.5% under its level (99500 for level
            // 100000). Any price at or above the level then fires and disarms it. Because states
            // start armed, the first price seen can fire.
            if (!state.armed && price <= rule.level * (1 - kRearmFraction))
                state.armed = true;
            if (state.armed && price >= rule.level) {
                state.armed = false;
                crossings.push_back({i, rule.kind, price, 0});
            }
            break;
        case Kind::Below:
            // The mirror of above: a below rule rearms at 0.5% over its level, e.g. 100500 for
            // 100000.
            if (!state.armed && price >= rule.level * (1 + kRearmFraction))
                state.armed = true;
            if (state.armed && price <= rule.level) {
                state.armed = false;
                crossings.push_back({i, rule.kind, price, 0});
            }
            break;
        case Kind::Move:
            // A move rearms once the price has come back 0.5% against its last direction from
            // firedAt: after firing up at 100, it needs 99.5 or less.
            if (!state.armed && (state.firedUp ? price <= state.firedAt * (1 - kRearmFraction)
                                               : price >= state.firedAt * (1 + kRearmFraction)))
                state.armed = true;
            if (!state.armed)
                break;
            if (const std::optional<double> percent = moved(rule, state, price, seconds)) {
                state.armed = false;
                // Recording price, time and direction sets where rearming is measured from and
                // where the next window may begin.
                state.firedAt = price;
                state.firedWhen = seconds;
                state.firedUp = *percent > 0;
                crossings.push_back({i, rule.kind, price, *percent});
            }
            break;
        }
    }
    if (m_longestWindow > 0) {
        // The price is appended after the checks, then the front is trimmed to the longest window
        // and to kMaxKept entries.
        m_recent.push_back({seconds, price});
        while (!m_recent.empty() &&
               (m_recent.front().seconds < seconds - m_longestWindow || m_recent.size() > kMaxKept))
            m_recent.pop_front();
    }
    return crossings;
}

// Takes the text before the first digit and after the last as prefix and suffix, and splits what
// lies between into digit runs and separating marks. "€61,003.70" gives runs 2, 3, 2 and marks ","
// and ".".
std::string moneyLike(std::string_view like, double amount) {
    const std::size_t first = like.find_first_of("0123456789");
    if (first == std::string_view::npos)
        return fixed(amount, 2);
    const std::size_t last = like.find_last_of("0123456789");
    const std::string_view prefix = like.substr(0, first);
    const std::string_view suffix = like.substr(last + 1);
    // The digits' runs and the marks between them.
    std::vector<std::size_t> runs;
    std::vector<std::string_view> marks;
    for (std::size_t at = first; at <= last;) {
        std::size_t end = at;
        while (end <= last && isDigit(like[end]))
            ++end;
        runs.push_back(end - at);
        if (end > last)
            break;
        std::size_t next = end;
        while (next <= last && !isDigit(like[next]))
            ++next;
        marks.push_back(like.substr(end, next - end));
        at = next;
    }
    // The last mark is the decimal one unless it splits off three digits as every mark
    // before it does (a grouping mark): "$13.00", "61.003,70", but "¥9,000,000".
    std::string_view decimalMark;
    std::string_view groupMark;
    int decimals = 0;
    if (!marks.empty()) {
        const bool allSame = std::all_of(marks.begin(), marks.end(),
                                         [&](std::string_view m) { return m == marks.back(); });
        // Last run 3 with all marks equal means grouping only, so "¥9,000,000" gets no decimals. A
        // lone mark before three digits, as in "1,234", is therefore taken as grouping.
        if (runs.back() != 3 || !allSame) {
            decimalMark = marks.back();
            decimals = static_cast<int>(runs.back());
            // With several marks the first is the grouping one: "61.003,70" groups with "." and
            // uses "," as the decimal mark.
            if (marks.size() > 1)
                groupMark = marks.front();
        } else {
            groupMark = marks.back();
        }
    }
    // No grouping shown (a small amount): the mark that goes with the decimal one.
    if (groupMark.empty())
        groupMark = decimalMark == "," ? "\u00a0" : ",";

    // Digits come from the absolute value; the sign is added separately, after the prefix.
    const std::string digits = fixed(std::fabs(amount), decimals);
    const std::size_t dot = digits.find('.');
    const std::string whole = digits.substr(0, dot);
    std::string out(prefix);
    if (amount < 0)
        out += '-';
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Groups from the right: for "100000" (size 6), only i = 3 gets a mark, giving "100,000".
        if (i > 0 && (whole.size() - i) % 3 == 0)
            out += groupMark;
        out += whole[i];
    }
    if (dot != std::string::npos)
        out += std::string(decimalMark) + digits.substr(dot + 1);
    out += suffix;
    return out;
}

// Above and below show the rule's level in the display's format. A move shows the size of its
// percent to one decimal, its direction as a word, and "minute" only when minutes is 1.
std::string summary(const Rule& rule, const Crossing& crossing, std::string_view display) {
    switch (rule.kind) {
    case Kind::Above:
        return "BTC above " + moneyLike(display, rule.level);
    case Kind::Below:
        return "BTC below " + moneyLike(display, rule.level);
    case Kind::Move:
        break;
    }
    const double minutes = rule.minutes;
    return std::string("BTC ") + (crossing.movedPercent > 0 ? "up " : "down ") +
           fixed(std::fabs(crossing.movedPercent), 1) + "% in " + fixed(minutes, 0) +
           (minutes == 1 ? " minute" : " minutes");
}

} // namespace PriceAlerts
