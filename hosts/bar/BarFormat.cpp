/*
 * Turns the widget's visible lines into one status-bar line in the chosen protocol, and parses and
 * fills the --text templates that may replace the bar's text. parse maps a format name to a Kind,
 * preamble gives what is printed once before any line, and statusLine builds each line from the
 * lines, the stale and first flags, the trouble reason and the Extras. TextTemplate::parse splits
 * a template once into literal and placeholder pieces, so fill only joins those pieces with the
 * current Values.
 */
#include "BarFormat.h"

#include <Foundation/JSONQuote.h>

#include <algorithm>
#include <iterator>
#include <utility>

namespace BarFormat {

namespace {

// What a stale line looks like in i3bar: greyed out.
constexpr const char* kStaleColour = "#888888";

// A line of plain output is one line whatever the texts hold: a control character (a newline
// from the market's data, say) becomes a space.
std::string oneLine(std::string text) {
    // Bytes are compared as unsigned so UTF-8 bytes of 0x80 and above, which a signed char would
    // see as negative, are kept; only ASCII controls and DEL become spaces.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    }
    return text;
}

} // namespace

// Names match exactly and case-sensitively; anything else, an empty name included, gives no Kind.
std::optional<Kind> parse(std::string_view name) {
    if (name == "waybar")
        return Kind::Waybar;
    if (name == "i3bar")
        return Kind::I3bar;
    if (name == "plain")
        return Kind::Plain;
    return std::nullopt;
}

std::string preamble(Kind kind) {
    if (kind == Kind::I3bar)
        return "{\"version\":1}\n[\n";
    return {};
}

std::string statusLine(Kind kind, const std::vector<std::string>& lines, bool stale, bool first,
                       std::string_view trouble) {
    return statusLine(kind, lines, stale, first, trouble, {});
}

std::string statusLine(Kind kind, const std::vector<std::string>& lines, bool stale, bool first,
                       std::string_view trouble, const Extras& extras) {
    // The filled template wins when there is one; with no template and no lines the text is empty.
    const std::string text = extras.text     ? *extras.text
                             : lines.empty() ? std::string()
                                             : lines.front();
    const bool error = !trouble.empty();
    switch (kind) {
    case Kind::Waybar: {
        std::string tooltip;
        // The separator is added only once the tooltip holds something, so a leading empty line
        // leaves no stray newline; only the extras and the trouble pass through oneLine.
        for (const std::string& line : lines)
            tooltip += (tooltip.empty() ? "" : "\n") + line;
        for (const std::string& line : extras.tooltip)
            tooltip += (tooltip.empty() ? "" : "\n") + oneLine(line);
        if (error)
            tooltip += (tooltip.empty() ? "" : "\n") + oneLine(std::string(trouble));
        std::vector<std::string> classes;
        if (error) {
            classes = {"error"};
        } else {
            if (stale)
                classes.push_back("stale");
            classes.insert(classes.end(), extras.classes.begin(), extras.classes.end());
        }
        std::string cls;
        // With no class at all, for example not stale and no extras, the class is an empty string;
        // "stale" with "up" becomes ["stale","up"].
        if (classes.size() <= 1) {
            cls = JSONQuoted(classes.empty() ? std::string() : classes.front());
        } else {
            for (const std::string& name : classes)
                cls += (cls.empty() ? "[" : ",") + JSONQuoted(name);
            cls += "]";
        }
        return "{\"text\":" + JSONQuoted(text) + ",\"tooltip\":" + JSONQuoted(tooltip) +
               ",\"class\":" + cls + "}\n";
    }
    case Kind::I3bar: {
        std::string block = "{\"name\":\"marrowfin\",\"full_text\":" + JSONQuoted(text);
        // Urgent wins over the grey colour: a stale line in trouble is not greyed.
        if (error)
            block += ",\"urgent\":true";
        else if (stale)
            block += ",\"color\":\"" + std::string(kStaleColour) + "\"";
        // Each block is an array of its own; every one after the first begins with the comma that
        // continues the array the preamble opened.
        return std::string(first ? "" : ",") + "[" + block + "}]\n";
    }
    case Kind::Plain:
        break;
    }
    // Plain output ignores stale and trouble and is only the text on one line.
    return oneLine(text) + "\n";
}

std::optional<TextTemplate> TextTemplate::parse(std::string_view text, std::string* error) {
    static constexpr struct {
        std::string_view name;
        Field field;
    } kFields[] = {{"last", Field::Last},
                   {"change", Field::Change},
                   {"percent", Field::Percent},
                   {"spark", Field::Spark},
                   {"code", Field::Code}};
    TextTemplate shaped;
    std::string literal;
    const auto fault = [&](std::string why) {
        if (error)
            *error = std::move(why) + " (placeholders: {last} {change} {percent} {spark} {code})";
        return std::nullopt;
    };
    // Doubled braces are checked first, so "{{last}}" yields the literal "{last}" rather than a
    // placeholder.
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 2) == "{{" || text.substr(at, 2) == "}}") {
            literal += text[at];
            at += 2;
            continue;
        }
        if (text[at] == '}')
            return fault("a '}' closes no placeholder in \"" + std::string(text) + "\"");
        if (text[at] != '{') {
            literal += text[at++];
            continue;
        }
        // The name runs to the next '}', so "{la{st}" names "la{st" and is refused as unknown.
        const std::size_t close = text.find('}', at);
        if (close == std::string_view::npos)
            return fault("a '{' is left open in \"" + std::string(text) + "\"");
        const std::string_view name = text.substr(at + 1, close - at - 1);
        const auto known = std::find_if(std::begin(kFields), std::end(kFields),
                                        [&](const auto& f) { return f.name == name; });
        if (known == std::end(kFields))
            return fault("unknown placeholder {" + std::string(name) + "}");
        // Gathered literal text becomes a piece only before a placeholder, and std::exchange
        // empties it, so adjacent placeholders make no empty literal pieces.
        if (!literal.empty())
            shaped.m_pieces.push_back({Field::Literal, std::exchange(literal, {})});
        shaped.m_pieces.push_back({known->field, {}});
        at = close + 1;
    }
    // An empty template has no pieces and fills to an empty string.
    if (!literal.empty())
        shaped.m_pieces.push_back({Field::Literal, std::move(literal)});
    return shaped;
}

// A placeholder whose value is empty, such as {change} with no 24-hour figure, simply vanishes;
// pieces "BTC " and Last with last "€61,003.70" give "BTC €61,003.70".
std::string TextTemplate::fill(const Values& values) const {
    std::string out;
    for (const Piece& piece : m_pieces) {
        switch (piece.field) {
        case Field::Literal:
            out += piece.literal;
            break;
        case Field::Last:
            out += values.last;
            break;
        case Field::Change:
            out += values.change;
            break;
        case Field::Percent:
            out += values.percent;
            break;
        case Field::Spark:
            out += values.spark;
            break;
        case Field::Code:
            out += values.code;
            break;
        }
    }
    return out;
}

} // namespace BarFormat
