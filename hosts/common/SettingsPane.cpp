/*
 * Opens the preference pane the registration plist names. It reads the bundle name from the
 * plist's entry dictionary, loads that bundle from the bundles folder, instantiates its principal
 * class, and requires it to be a PSListController. The controller is then given its bundle and
 * must produce specifiers; each failing step returns null with a reason in error.
 */
#include "SettingsPane.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle+Host.h>
#include <Foundation/NSString.h>

namespace {
constexpr const char* kEntryPath = "/Library/PreferenceLoader/Preferences/MarrowfinPrefs.plist";
constexpr const char* kBundlesFolder = "/Library/PreferenceBundles";
constexpr const char* kInstallHint = " (run `marrowfin install` first)";
} // namespace

Ref<PSListController> openSettingsPane(std::string* error) {
    // A missing file, a missing entry dictionary and a missing or non-string bundle key all end at
    // the same message.
    Ref<NSDictionary> entryFile = NSDictionary::dictionaryWithContentsOfFile(kEntryPath);
    const NSDictionary* entry =
        entryFile ? NSCast<NSDictionary>(entryFile->objectForKey("entry")) : nullptr;
    const NSString* bundleName = entry ? NSCast<NSString>(entry->objectForKey("bundle")) : nullptr;
    if (!bundleName) {
        *error = "no pane registered: " + DeviceRoot::resolve(kEntryPath) +
                 " is missing or names no bundle" + kInstallHint;
        return nullptr;
    }
    const std::string& name = bundleName->UTF8String();
    // Only a plain name is joined into the bundle path, so the name cannot point outside
    // kBundlesFolder.
    if (name.empty() || name.find('/') != std::string::npos || name == "..") {
        *error = "the pane entry names a bundle that is not a plain name: " + name;
        return nullptr;
    }
    Ref<NSBundle> bundle =
        NSBundle::bundleWithPath(std::string(kBundlesFolder) + "/" + name + ".bundle", error);
    if (!bundle) {
        *error += kInstallHint;
        return nullptr;
    }
    Ref<NSObject> object = NSBundleHost::instantiatePrincipalClass(bundle.get(), error);
    if (!object)
        return nullptr;
    Ref<PSListController> controller(NSCast<PSListController>(object.get()));
    if (!controller) {
        *error = "the principal class of " + DeviceRoot::resolve(bundle->bundlePath()) +
                 " is no list controller";
        return nullptr;
    }
    controller->setBundle(bundle.get());
    if (!controller->specifiers()) {
        // When the controller recorded its own load error, error is cleared so that the caller
        // reports just that one.
        if (controller->specifierLoadError().empty())
            *error = "the pane in " + DeviceRoot::resolve(bundle->bundlePath()) + " has no rows";
        else
            error->clear();
        return nullptr;
    }
    return controller;
}
