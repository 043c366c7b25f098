#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a status bar reads: the widget's visible lines in waybar's JSON, the i3bar protocol,
// or plain text.
namespace BarFormat {

enum class Kind { Waybar, I3bar, Plain };

std::optional<Kind> parse(std::string_view name);

// Printed once, before the first status line: i3bar's header and the opening of its endless
// array; nothing for the others.
std::string preamble(Kind kind);

// One status line, with its newline, for the widget's visible lines (the first is the text,
// all of them the tooltip). `stale`: nothing has changed for a while. `first`: no status
// line came before it (i3bar separates the later ones with a comma). `trouble`: why the
// widget's last request failed or its reply was not a ticker, one line; empty when all is
// well. In trouble, waybar's class is "error" and the tooltip ends with the reason, i3bar's
// block is urgent; plain output is the first line all the same.
std::string statusLine(Kind kind, const std::vector<std::string>& lines, bool stale, bool first,
                       std::string_view trouble = {});

// What the host adds to the widget's lines from the market's figures.
struct Extras {
    // The bar's text in place of the first visible line (a --text template filled); none
    // keeps the first line.
    std::optional<std::string> text;
    // Lines the waybar tooltip shows after the visible ones (the 24-hour change, the day's
    // prices), before any trouble.
    std::vector<std::string> tooltip;
    // Waybar classes beside "stale" ("up", "down", "alert"). While in trouble the class is
    // "error" alone: the figures may be old. One class is written as a string, as before;
    // several as an array, which waybar takes as well.
    std::vector<std::string> classes;
};

std::string statusLine(Kind kind, const std::vector<std::string>& lines, bool stale, bool first,
                       std::string_view trouble, const Extras& extras);

// What fills a --text template.
struct Values {
    std::string last;    // the last price as the market writes it, "€61,003.70"
    std::string change;  // the 24-hour change, "+€1,234.50"; empty without one
    std::string percent; // "+2.07%"; empty without one
    std::string spark;   // the day's prices as 24 blocks; empty without a history
    std::string code;    // "EUR"
};

// A --text template: text with the placeholders {last}, {change}, {percent}, {spark} and
// {code}; "{{" and "}}" are literal braces.
class TextTemplate {
public:
    // None, with `error` naming the fault (an unknown placeholder, a brace left open).
    static std::optional<TextTemplate> parse(std::string_view text, std::string* error);
    std::string fill(const Values& values) const;

private:
    enum class Field { Literal, Last, Change, Percent, Spark, Code };
    struct Piece {
        Field field;
        std::string literal;
    };
    std::vector<Piece> m_pieces;
};

} // namespace BarFormat
