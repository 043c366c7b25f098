#pragma once

#include "UserMarket.h"

#include <BulletinBoard/BBWeeAppController.h>

#include <string>
#include <string_view>

// What every host of the widget does before it shows the widget, in order: its first run
// (the bundles laid out; for a desktop program, `chooseCurrency`, a currency chosen), the
// widget's bundle loaded, the market found or started, and only then the controller made.
// Null with the reason (one line) when the host cannot go on; what the host should know but
// need not stop for is said on stderr, each line prefixed by `program`.
Ref<BBWeeAppController> startWidget(std::string_view program, const MarketOptions& market,
                                    bool chooseCurrency, std::string* error);
