/*
 * Picks a first currency for the widget. localeCurrency takes the territory from the first
 * non-empty locale variable and looks it up in a fixed table. chooseCurrency acts only when the
 * pane's currency row holds no listed code: it stores that currency, or USD, through the pane and
 * reports the choice and its reason on stderr.
 */
#include "FirstRun.h"

#include "PaneRows.h"
#include "SettingsPane.h"

#include <Foundation/LineEscape.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace FirstRun {

namespace {

// The territories whose currency is one of the sixteen the widget shows.
struct Territory {
    std::string_view code;
    std::string_view currency;
};
// Several territories share a currency. A territory missing from this table yields no currency,
// and chooseCurrency then falls back to USD.
constexpr Territory kTerritories[] = {
    {"US", "USD"}, {"EC", "USD"}, {"SV", "USD"}, {"PR", "USD"}, {"PA", "USD"}, {"DE", "EUR"},
    {"AT", "EUR"}, {"BE", "EUR"}, {"CY", "EUR"}, {"EE", "EUR"}, {"ES", "EUR"}, {"FI", "EUR"},
    {"FR", "EUR"}, {"GR", "EUR"}, {"HR", "EUR"}, {"IE", "EUR"}, {"IT", "EUR"}, {"LT", "EUR"},
    {"LU", "EUR"}, {"LV", "EUR"}, {"MT", "EUR"}, {"NL", "EUR"}, {"PT", "EUR"}, {"SI", "EUR"},
    {"SK", "EUR"}, {"GB", "GBP"}, {"CA", "CAD"}, {"JP", "JPY"}, {"CH", "CHF"}, {"LI", "CHF"},
    {"AU", "AUD"}, {"DK", "DKK"}, {"SE", "SEK"}, {"HK", "HKD"}, {"CN", "CNY"}, {"NZ", "NZD"},
    {"PL", "PLN"}, {"SG", "SGD"}, {"TH", "THB"}, {"RU", "RUB"},
};

constexpr const char* kFallbackCurrency = "USD";

// The locale the user's money is written in, as the C library chooses it.
std::string moneyLocale() {
    // The first non-empty variable wins, so an empty LC_ALL does not hide LC_MONETARY.
    for (const char* name : {"LC_ALL", "LC_MONETARY", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return value;
    }
    return {};
}

} // namespace

std::string localeCurrency() {
    // language[_territory][.codeset][@modifier]
    const std::string name = moneyLocale(); // the view below reads it: it must outlive it
    std::string_view locale = name;
    const std::size_t underscore = locale.find('_');
    if (underscore == std::string_view::npos)
        return {};
    std::string_view territory = locale.substr(underscore + 1);
    // For "de_DE.UTF-8@euro" the territory is cut at '.', giving "DE". A locale such as "C" has no
    // '_', and the result is empty.
    territory = territory.substr(0, territory.find_first_of(".@"));
    for (const Territory& t : kTerritories) {
        if (t.code == territory)
            return std::string(t.currency);
    }
    return {};
}

void chooseCurrency(std::string_view program) {
    std::string error;
    Ref<PSListController> pane = openSettingsPane(&error);
    PSSpecifier* row = pane ? PaneRows::withKey(pane.get(), "currency") : nullptr;
    if (!row)
        return; // the host says what is wrong with the pane where it uses it
    const std::vector<std::string> choices = PaneRows::choices(row);
    // When the row offers no choice list, every code counts as listed.
    auto listed = [&choices](const std::string& code) {
        return choices.empty() || std::find(choices.begin(), choices.end(), code) != choices.end();
    };
    // A value that is set and listed is kept untouched; an empty or unlisted one is replaced.
    if (std::optional<std::string> current = PaneRows::currentValue(row);
        current && !current->empty() && listed(*current))
        return;
    std::string code = localeCurrency();
    const std::string locale = moneyLocale();
    // The reason is worked out before the fallback replaces `code`, so it can still say whether
    // the locale named a usable currency.
    const std::string why = locale.empty() ? std::string("no locale is set")
                            : code.empty() || !listed(code)
                                ? "the locale '" + locale + "' names none of the sixteen"
                                : "the currency of the locale '" + locale + "'";
    if (code.empty() || !listed(code))
        code = kFallbackCurrency;
    const int length = static_cast<int>(program.size());
    // Any store result other than Kept counts as failure, and the choice is not announced.
    if (PaneRows::storeValue(pane.get(), "currency", code) != PaneRows::Store::Kept) {
        std::fprintf(stderr,
                     "%.*s: could not choose %s as the currency (the settings were not saved)\n",
                     length, program.data(), code.c_str());
        return;
    }
    std::fprintf(stderr,
                 "%.*s: no currency was chosen; showing %s (%s); change it with `marrowfin "
                 "settings set currency CODE`\n",
                 length, program.data(), code.c_str(), LineEscaped(why).c_str());
}

} // namespace FirstRun
