/*
 * Reads the USD rate from an XML reply of <ValCurs> holding <Valute> entries. The body is made
 * UTF-8 by xmlAsUtf8 and parsed with pugixml, and exactly one Valute with CharCode USD must be
 * found. Its Value, written with a decimal comma, becomes the Rate's value, and its Nominal
 * becomes the `per` count. Any failure gives one error line and no figures.
 */
#include "CbrReply.h"

#include "TextEncoding.h"
#include "UpstreamText.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>

namespace ticker {

namespace {

// Past this, no price divided by it makes a figure (Decimal::times).
constexpr int64_t kMaxNominal = 1'000'000'000'000;

// The Nominal as a count of units; none with the reason in `error`.
std::optional<int64_t> nominalOf(std::string_view text, std::string& error) {
    const std::string what = "the Nominal of USD, \"" + upstreamText(text, 40) + "\", ";
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    int64_t value = 0;
    const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits are checked first, so empty text, a sign or a blank is "not a whole number".
    // from_chars can then fail only by overflow, which is reported with the cap. For example,
    // "100" gives 100, "0" is zero and "2000000000000" is above the cap.
    if (!digits)
        error = what + "is not a whole number";
    else if (failed != std::errc{} || value > kMaxNominal)
        error = what + "is above 10^12";
    else if (value == 0)
        error = what + "is zero";
    else
        return value;
    return std::nullopt;
}

} // namespace

ByCode<Rate> parseCbrRates(std::string_view body) {
    ByCode<Rate> out;
    std::string error;
    const std::optional<std::string> utf8 = xmlAsUtf8(body, error);
    if (!utf8) {
        out.errors.push_back(error);
        return out;
    }
    pugi::xml_document document;
    // Already UTF-8: the declaration's encoding is not looked at again.
    const pugi::xml_parse_result parsed =
        document.load_buffer(utf8->data(), utf8->size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        out.errors.push_back(std::string("the reply is not XML: ") + parsed.description());
        return out;
    }
    // The path is matched from the root, so zero USD entries and several USD entries are both
    // refused.
    const pugi::xpath_node_set dollars = document.select_nodes("/ValCurs/Valute[CharCode='USD']");
    if (dollars.size() != 1) {
        out.errors.push_back(dollars.empty() ? "no rate for USD" : "more than one rate for USD");
        return out;
    }
    const pugi::xml_node entry = dollars.first().node();
    const std::string_view valueText = entry.child_value("Value");
    // A missing Value child reads as empty text, so it is "not a decimal".
    if (const std::string_view problem = Decimal::problem(valueText, ','); !problem.empty()) {
        out.errors.push_back("the Value of USD, \"" + upstreamText(valueText, 40) + "\", " +
                             std::string(problem) + " (with a decimal comma)");
        return out;
    }
    const auto value = Decimal::parse(valueText, ',');
    if (value->isZero()) {
        out.errors.push_back("the Value of USD is zero");
        return out;
    }
    const auto nominal = nominalOf(entry.child_value("Nominal"), error);
    if (!nominal) {
        out.errors.push_back(error);
        return out;
    }
    // Only USD is ever put into figures.
    out.figures.emplace("USD", Rate{*value, *nominal});
    return out;
}

} // namespace ticker
