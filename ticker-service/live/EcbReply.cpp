/*
 * Reads the rates of the wanted currency codes from an XML reply. Every Cube element with a
 * currency attribute is gathered into a map by code, then each wanted code is checked on its own.
 * A bad or absent code adds its error line while the others still give figures, each a Rate per
 * one unit.
 */
#include "EcbReply.h"

#include "UpstreamText.h"

#include <pugixml.hpp>

namespace ticker {

ByCode<Rate> parseEcbRates(std::string_view body, std::span<const std::string_view> wanted) {
    ByCode<Rate> out;
    pugi::xml_document document;
    // encoding_auto lets pugixml take the encoding from the body itself.
    const pugi::xml_parse_result parsed =
        document.load_buffer(body.data(), body.size(), pugi::parse_default, pugi::encoding_auto);
    if (!parsed) {
        out.errors.push_back(std::string("the reply is not XML: ") + parsed.description());
        return out;
    }

    // Every <Cube currency=... rate=...>, wherever it sits: the nesting is the ECB's affair.
    std::map<std::string, std::optional<std::string>, std::less<>> rates;
    for (const pugi::xpath_node& node : document.select_nodes("//Cube[@currency]")) {
        const pugi::xml_attribute rate = node.node().attribute("rate");
        // emplace keeps the first Cube for a code and ignores any later one. A Cube without a rate
        // is kept as none and later reported as missing.
        rates.emplace(node.node().attribute("currency").value(),
                      rate ? std::optional<std::string>(rate.value()) : std::nullopt);
    }
    if (rates.empty()) {
        out.errors.push_back("the reply holds no rates");
        return out;
    }
    for (const std::string_view code : wanted) {
        const auto found = rates.find(code);
        if (found == rates.end()) {
            out.errors.push_back("no rate for " + std::string(code));
            continue;
        }
        const std::string what = "the rate for " + std::string(code);
        if (!found->second) {
            out.errors.push_back(what + " is missing");
            continue;
        }
        const std::string& text = *found->second;
        if (const std::string_view problem = Decimal::problem(text); !problem.empty()) {
            out.errors.push_back(what + ", \"" + upstreamText(text, 40) + "\", " +
                                 std::string(problem));
            continue;
        }
        const auto value = Decimal::parse(text);
        if (value->isZero()) {
            out.errors.push_back(what + " is zero");
            continue;
        }
        out.figures.emplace(code, Rate{*value, 1});
    }
    return out;
}

} // namespace ticker
