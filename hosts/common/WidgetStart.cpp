/*
 * Runs a host's start-up in a fixed order and stops at the first failing step, with its reason in
 * `error`. The bundle is loaded before the market is connected, and the controller is created only
 * after both.
 */
#include "WidgetStart.h"

#include "FirstRun.h"
#include "WidgetLoader.h"

#include <Foundation/LineEscape.h>

#include <cstdio>

Ref<BBWeeAppController> startWidget(std::string_view program, const MarketOptions& market,
                                    bool chooseCurrency, std::string* error) {
    if (!FirstRun::layBundles(program, error))
        return nullptr;
    if (chooseCurrency)
        FirstRun::chooseCurrency(program);
    // A broken bundle is said before any market is started for it.
    Ref<NSBundle> bundle = loadInstalledWidgetBundle(error);
    if (!bundle)
        return nullptr;
    std::string warning;
    if (!UserMarket::connect(market, error, &warning))
        return nullptr;
    if (!warning.empty())
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(program.size()), program.data(),
                     LineEscaped(warning).c_str());
    return createWidgetController(bundle.get(), error);
}
