/*
 * Copies the widget's bundles and the settings pane's registration from an installation folder
 * into a device root. Each placement pairs a path below the source with one below the root.
 * placeTree walks folders recursively, and placeFile writes each file to a temporary beside the
 * target, then renames it over the target. installMissingOrOlder lays only bundles that are absent
 * or carry an older CFBundleVersion, while install lays everything.
 */
#include "Installer.h"

#include <Foundation/NSDictionary.h>
#include <Foundation/NSPropertyList.h>
#include <Foundation/NSString.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace Installer {

namespace {

struct Placement {
    const char* from; // below the source folder
    const char* to;   // below the device root
};

constexpr Placement kPlacements[] = {
    {"bundles/Marrowfin.bundle", "System/Library/WeeAppPlugins/Marrowfin.bundle"},
    {"bundles/MarrowfinPrefs.bundle", "Library/PreferenceBundles/MarrowfinPrefs.bundle"},
    {"PreferenceLoader/Preferences/MarrowfinPrefs.plist",
     "Library/PreferenceLoader/Preferences/MarrowfinPrefs.plist"},
};

// The bundles as a first run sees them: each with what it brings along.
struct BundleParts {
    const char* name;
    const Placement* bundle;
    const Placement* registration; // the pane's entry in the preference loader, or null
};
constexpr BundleParts kBundles[] = {
    {"Marrowfin", &kPlacements[0], nullptr},
    {"MarrowfinPrefs", &kPlacements[1], &kPlacements[2]},
};

constexpr const char* kSettingsFolder = "var/mobile/Library/Preferences";

bool sameContent(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    // Files of different sizes differ without being read, and a missing target never matches, so
    // it gets copied.
    if (!fs::is_regular_file(b, ec) || fs::file_size(a, ec) != fs::file_size(b, ec))
        return false;
    FILE* fa = std::fopen(a.c_str(), "rb");
    FILE* fb = std::fopen(b.c_str(), "rb");
    bool same = fa && fb;
    char ba[65536], bb[65536];
    while (same) {
        std::size_t na = std::fread(ba, 1, sizeof ba, fa);
        std::size_t nb = std::fread(bb, 1, sizeof bb, fb);
        // The loop stops at the first chunk that differs, or when both files run out together.
        if (na != nb || std::memcmp(ba, bb, na) != 0)
            same = false;
        if (na == 0)
            break;
    }
    if (fa)
        std::fclose(fa);
    if (fb)
        std::fclose(fb);
    return same;
}

// Copies one file beside the target, then renames it over the target.
bool placeFile(const fs::path& source, const fs::path& target, std::string* error) {
    // An identical target is left alone and is not rewritten.
    if (sameContent(source, target))
        return true;
    std::error_code ec;
    fs::path temporary = target;
    // The pid suffix keeps two processes installing at once from writing into the same temporary
    // file.
    temporary += ".installing." + std::to_string(::getpid());
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec);
    if (!ec)
        fs::permissions(temporary, fs::status(source).permissions(), ec);
    if (!ec) {
        // The copy is flushed to disk before the rename, so the target is not replaced by bytes
        // that are not yet stored.
        int fd = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
        fs::rename(temporary, target, ec);
    }
    if (ec) {
        fs::remove(temporary, ec);
        *error = "cannot install " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool placeTree(const fs::path& source, const fs::path& target, std::string* error) {
    std::error_code ec;
    if (!fs::is_directory(source, ec))
        return placeFile(source, target, error);
    fs::create_directories(target, ec);
    if (ec) {
        *error = "cannot make " + target.string() + ": " + ec.message();
        return false;
    }
    // Only entries the source has are written; extra files already in the target are left in
    // place.
    for (const fs::directory_entry& entry : fs::directory_iterator(source, ec)) {
        if (!placeTree(entry.path(), target / entry.path().filename(), error))
            return false;
    }
    if (ec) {
        *error = "cannot read " + source.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// The CFBundleVersion of the bundle folder's Info.plist; none when it cannot be read. Only
// the file's own bytes are read (a host reads two of these at every start).
std::optional<std::string> bundleVersion(const fs::path& bundle) {
    std::ifstream in(bundle / "Info.plist", std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char chunk[16384];
    // Reading stops once more than kMaxBytes is held, which caps what an oversized Info.plist can
    // cost.
    while (bytes.size() <= NSPropertyList::kMaxBytes && in.read(chunk, sizeof chunk).gcount() > 0)
        bytes.append(chunk, static_cast<std::size_t>(in.gcount()));
    Ref<NSObject> root = NSPropertyList::objectWithData(bytes, false);
    auto* info = NSCast<NSDictionary>(root.get());
    auto* version = info ? NSCast<NSString>(info->objectForKey("CFBundleVersion")) : nullptr;
    if (!version)
        return std::nullopt;
    return version->UTF8String();
}

bool placeAt(const fs::path& from, const fs::path& deviceRoot, const Placement& placement,
             std::string* error) {
    std::error_code ec;
    fs::path target = deviceRoot / placement.to;
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
        *error = "cannot make " + target.parent_path().string() + ": " + ec.message();
        return false;
    }
    return placeTree(from / placement.from, target, error);
}

bool makeSettingsFolder(const fs::path& deviceRoot, std::string* error) {
    std::error_code ec;
    fs::create_directories(deviceRoot / kSettingsFolder, ec);
    if (ec) {
        *error = "cannot make " + (deviceRoot / kSettingsFolder).string() + ": " + ec.message();
        return false;
    }
    return true;
}

bool sourcesExist(const fs::path& from, std::string* error) {
    std::error_code ec;
    for (const Placement& placement : kPlacements) {
        fs::path source = from / placement.from;
        if (!fs::exists(source, ec)) {
            *error = "nothing to install: " + source.string() + " is missing (build first)";
            return false;
        }
    }
    return true;
}

} // namespace

bool versionIsOlder(std::string_view a, std::string_view b) {
    auto next = [](std::string_view& rest) {
        std::string_view part = rest.substr(0, rest.find('.'));
        rest.remove_prefix(std::min(rest.size(), part.size() + 1));
        return part;
    };
    // An empty part counts as 0, so "1..2" compares like "1.0.2". A part that is not all digits is
    // compared as text.
    auto number = [](std::string_view part) -> std::optional<unsigned long long> {
        unsigned long long value = 0;
        auto [end, failed] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty())
            return 0;
        if (failed != std::errc() || end != part.data() + part.size())
            return std::nullopt;
        return value;
    };
    // Parts are compared pairwise, and the shorter version is padded with empty parts. "1.2"
    // against "1.10" compares 2 with 10, so it is older. "1.2" against "1.2.0" compares an empty
    // part with 0, so they are equal and it is not older.
    while (!a.empty() || !b.empty()) {
        std::string_view pa = next(a), pb = next(b);
        auto na = number(pa), nb = number(pb);
        if (na && nb) {
            if (*na != *nb)
                return *na < *nb;
        } else if (pa != pb) {
            return pa < pb;
        }
    }
    return false;
}

bool installMissingOrOlder(const fs::path& from, const fs::path& deviceRoot,
                           std::vector<std::string>* laid, std::string* error) {
    for (const BundleParts& parts : kBundles) {
        const fs::path installed = deviceRoot / parts.bundle->to;
        std::error_code ec;
        // A bundle counts as present only if its registration is present too, so a missing
        // preference-loader entry gets the pane's bundle laid again.
        const bool present =
            fs::exists(installed / "Info.plist", ec) &&
            (!parts.registration || fs::exists(deviceRoot / parts.registration->to, ec));
        // The usual start: the installed Info.plist is the one this program carries (laid by
        // it or its like), so nothing is older; only when they differ are versions compared.
        if (present &&
            sameContent(from / parts.bundle->from / "Info.plist", installed / "Info.plist"))
            continue;
        if (present) {
            std::optional<std::string> have = bundleVersion(installed);
            std::optional<std::string> offered = bundleVersion(from / parts.bundle->from);
            // An unreadable version on either side leaves the installed bundle in place, as does
            // an equal or newer one.
            if (!have || !offered || !versionIsOlder(*have, *offered))
                continue;
        }
        // The sources are checked before a bundle is laid, so a missing file stops everything with
        // a message asking for a build.
        if (!sourcesExist(from, error) || !placeAt(from, deviceRoot, *parts.bundle, error))
            return false;
        if (parts.registration && !placeAt(from, deviceRoot, *parts.registration, error))
            return false;
        laid->push_back(parts.name);
    }
    // The settings folder is made only when something was laid.
    return laid->empty() || makeSettingsFolder(deviceRoot, error);
}

fs::path defaultSource() {
    std::error_code ec;
    // The source lies two levels above the executable's folder: an executable at
    // /usr/libexec/marrowfin/bar gives /usr/lib/marrowfin. If the link cannot be read, the result
    // is relative to the working directory.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return (self.parent_path() / "../../lib/marrowfin").lexically_normal();
}

bool install(const fs::path& from, const fs::path& deviceRoot, std::string* error) {
    // install lays every placement without comparing versions; placeFile still skips any file
    // whose content already matches.
    if (!sourcesExist(from, error))
        return false;
    for (const Placement& placement : kPlacements) {
        if (!placeAt(from, deviceRoot, placement, error))
            return false;
    }
    return makeSettingsFolder(deviceRoot, error);
}

} // namespace Installer
