#pragma once

#include <string>
#include <string_view>

// What a host of the widget does the first time it runs for a user, so that it shows a price
// with nothing set up by hand.
namespace FirstRun {

// Lays the bundles into the device root when they are missing, or when the ones the
// installation carries are of a newer CFBundleVersion (as `marrowfin install` would; the
// settings under var/ are never touched). Says what it laid out in one line on stderr,
// prefixed by `program`. False with the reason when it could not.
bool layBundles(std::string_view program, std::string* error);

// The currency of the user's locale (LC_ALL, else LC_MONETARY, else LANG: the territory of
// "de_DE.UTF-8" is DE, whose currency is EUR), when it is one of the sixteen; else empty.
std::string localeCurrency();

// When no currency is chosen yet (no settings file, or no listed code in it), chooses the
// locale's currency, else USD, through the pane as `marrowfin settings set currency` does,
// and says which in one line on stderr. Nothing when one is chosen, or the pane is missing.
void chooseCurrency(std::string_view program);

} // namespace FirstRun
