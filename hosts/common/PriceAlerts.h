#pragma once

// Price alerts (`--alert above:PRICE | below:PRICE | move:PERCENT/MINUTES`): which of them a
// price crosses, as it is seen. Pure: no clock, no bus, no platform; the host feeds prices
// with their times and tells the crossings (see DesktopNotifier).
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PriceAlerts {

enum class Kind { Above, Below, Move };

struct Rule {
    Kind kind = Kind::Above;
    double level = 0;    // above, below: the price
    double percent = 0;  // move: at least this many percent...
    double minutes = 0;  // ...within this many minutes
    std::string written; // as given on the command line, "above:100000"
};

// One --alert value. PRICE and PERCENT are plain decimals ("100000", "99500.5"), MINUTES a
// whole number from 1 to 1440; on a malformed one, none, with `error` naming it and showing
// an example.
std::optional<Rule> parse(std::string_view text, std::string* error);

// How far back to come before a rule fires again: 0.5% of its level (of the price it fired
// at, for a move).
inline constexpr double kRearmFraction = 0.005;

struct Crossing {
    std::size_t rule = 0; // its index in the rules given
    Kind kind = Kind::Above;
    double price = 0;        // the price that crossed
    double movedPercent = 0; // move: how far, signed (+ up, - down)
};

// Tells which rules a price crosses. A rule fires when its condition first holds (the first
// price seen included), then waits until the price has come back by kRearmFraction (below an
// above's level, above a below's, against a move's direction from the price it fired at), and
// fires again when its condition holds again. A move holds when the price differs by at least
// its percent from one seen within its minutes (since it last fired).
class Watcher {
public:
    explicit Watcher(std::vector<Rule> rules);

    // A price seen at `seconds` (any clock that does not go back); the rules it crosses.
    std::vector<Crossing> see(double price, double seconds);

    const std::vector<Rule>& rules() const { return m_rules; }

    // The recent prices kept for the moves: at most this many (older ones go first).
    static constexpr std::size_t kMaxKept = 100000;

private:
    struct State {
        bool armed = true;
        double firedAt = 0;    // the price it last fired at
        double firedWhen = -1; // when; prices before do not count for a move
        bool firedUp = true;   // a move's direction
    };
    struct Seen {
        double seconds;
        double price;
    };
    std::optional<double> moved(const Rule& rule, const State& state, double price,
                                double seconds) const;

    std::vector<Rule> m_rules;
    std::vector<State> m_states;
    std::deque<Seen> m_recent;
    double m_longestWindow = 0;
};

// `amount` written as the money display `like` writes its amount: the same text before and
// after the digits, the same decimal and grouping marks, the same number of decimals
// ("€61,003.70" and 100000 -> "€100,000.00"; "61.003,70 kr." -> "100.000,00 kr."). A display
// without digits gives the amount with two decimals.
std::string moneyLike(std::string_view like, double amount);

// The notification's summary: "BTC above €100,000.00", "BTC below $90,000.00",
// "BTC up 5.2% in 60 minutes". `display` is a money display in the price's currency.
std::string summary(const Rule& rule, const Crossing& crossing, std::string_view display);

} // namespace PriceAlerts
