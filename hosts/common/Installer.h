#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Lays the two plug-ins out in a device root, as the phone keeps them:
//   System/Library/WeeAppPlugins/Marrowfin.bundle/
//   Library/PreferenceBundles/MarrowfinPrefs.bundle/
//   Library/PreferenceLoader/Preferences/MarrowfinPrefs.plist
//   var/mobile/Library/Preferences/        (made if missing; nothing in it is touched)
// Every file is written beside its target and renamed over it, so a host that has a
// bundle's executable loaded keeps the old one intact. Running it again changes nothing.
namespace Installer {

// `from` is the folder that holds bundles/ and PreferenceLoader/ (lib/marrowfin of the
// build tree or of an installation). Answers false with the reason on failure.
bool install(const std::filesystem::path& from, const std::filesystem::path& deviceRoot,
             std::string* error);

// A host's first run: lays out each bundle (with its registration) that the device root lacks,
// or whose installed Info.plist carries an older CFBundleVersion than the one at `from`. A
// bundle of the same or a newer version is left exactly as it is, pictures included; nothing
// under var/ is touched. `laid` receives the names of the bundles laid out. Answers false with
// the reason on failure.
bool installMissingOrOlder(const std::filesystem::path& from,
                           const std::filesystem::path& deviceRoot, std::vector<std::string>* laid,
                           std::string* error);

// Whether CFBundleVersion `a` is older than `b`: dot-separated numbers, compared one by one
// ("1.9" is older than "1.10"; a missing part counts as 0); a part that is no number compares
// as text.
bool versionIsOlder(std::string_view a, std::string_view b);

// lib/marrowfin beside the running program (libexec/marrowfin/marrowfin-install).
std::filesystem::path defaultSource();

} // namespace Installer
