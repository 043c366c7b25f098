/*
 * Loads the installed widget in two steps that share one error string. First the bundle is found,
 * its executable loaded and its principal class checked; then that class is instantiated and cast
 * to a widget controller. Each step leaves its reason in `error` when it answers null, and
 * loadInstalledWidget chains the two.
 */
#include "WidgetLoader.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle+Host.h>

namespace {
constexpr const char* kWidgetBundle = "/System/Library/WeeAppPlugins/Marrowfin.bundle";
} // namespace

Ref<NSBundle> loadInstalledWidgetBundle(std::string* error) {
    Ref<NSBundle> bundle = NSBundle::bundleWithPath(kWidgetBundle, error);
    if (!bundle) {
        *error += " (run `marrowfin install` first)";
        return nullptr;
    }
    if (!NSBundleHost::load(bundle.get(), error))
        return nullptr;
    if (!NSBundleHost::principalClass(bundle.get())) {
        *error = "bundle " + DeviceRoot::resolve(kWidgetBundle) + " registers no class named '" +
                 bundle->infoString("NSPrincipalClass") + "'";
        return nullptr;
    }
    return bundle;
}

Ref<BBWeeAppController> createWidgetController(NSBundle* bundle, std::string* error) {
    Ref<NSObject> object = NSBundleHost::instantiatePrincipalClass(bundle, error);
    if (!object)
        return nullptr;
    Ref<BBWeeAppController> controller = NSCast<BBWeeAppController>(object.get());
    if (!controller)
        *error = "the bundle's principal class is not a widget controller";
    return controller;
}

Ref<BBWeeAppController> loadInstalledWidget(std::string* error) {
    Ref<NSBundle> bundle = loadInstalledWidgetBundle(error);
    return bundle ? createWidgetController(bundle.get(), error) : nullptr;
}
