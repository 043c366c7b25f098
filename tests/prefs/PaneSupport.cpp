/*
 * Gets the built preference bundle and its loader entry from the build directory, installs them
 * into a device root, and loads the bundle's principal class once per process so that tests can
 * make pane controllers from it. makePaneController installs into a temporary root of its own and
 * points DeviceRoot at that root only while the bundle loads, then sets the previous root back.
 * lines splits captured output into lines.
 */
#include "PaneSupport.h"

#include "TestSupport.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle+Host.h>

#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace test {

fs::path builtPrefsBundle() {
    return buildDir() / "lib/marrowfin/bundles/MarrowfinPrefs.bundle";
}
fs::path builtPrefsEntry() {
    return buildDir() / "lib/marrowfin/PreferenceLoader/Preferences/MarrowfinPrefs.plist";
}

// Every copy overwrites, so calling this again over a broken install puts the whole built pane
// back. The empty Preferences folder gives a settings write somewhere to land.
void installPane(const fs::path& root) {
    fs::create_directories(root / "Library/PreferenceBundles");
    fs::copy(builtPrefsBundle(), root / "Library/PreferenceBundles/MarrowfinPrefs.bundle",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(root / "Library/PreferenceLoader/Preferences");
    fs::copy_file(builtPrefsEntry(),
                  root / "Library/PreferenceLoader/Preferences/MarrowfinPrefs.plist",
                  fs::copy_options::overwrite_existing);
    fs::create_directories(root / "var/mobile/Library/Preferences");
}

Ref<PSListController> makePaneController() {
    // Runs once per process, because the factory is a function-local static. The bundle path is a
    // device path, so DeviceRoot must point at home before bundleWithPath runs. If the lambda
    // throws, the static stays uninitialised and the next call tries again.
    static NSClassFactory factory = [] {
        // Kept for the whole program: the loaded plug-in's file lives here.
        static TempDir home;
        installPane(home.path());
        std::string previous = DeviceRoot::get();
        DeviceRoot::set(home.str());
        std::string error;
        Ref<NSBundle> bundle =
            NSBundle::bundleWithPath("/Library/PreferenceBundles/MarrowfinPrefs.bundle", &error);
        if (!bundle || !NSBundleHost::load(bundle.get(), &error))
            throw std::runtime_error("cannot load the pane: " + error);
        NSClassFactory loaded = NSBundleHost::principalClass(bundle.get());
        DeviceRoot::set(previous);
        return loaded;
    }();
    // Each call builds a new object from the one class loaded above.
    if (!factory)
        return nullptr;
    Ref<NSObject> object = factory();
    return Ref<PSListController>(NSCast<PSListController>(object.get()));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    // getline drops each newline and does not add an empty last element, so "a\nb\n" gives {"a",
    // "b"} and empty text gives an empty vector.
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

} // namespace test
