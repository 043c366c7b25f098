/*
 * Opens a bundle folder by reading its Info.plist into a dictionary, then answers lookups of info
 * strings and resource files under the bundle path. Paths are phone paths opened through
 * DeviceRoot; only messages show resolved paths. infoProblem works out afterwards why the plist
 * read failed, since dictionaryWithContentsOfFile gives back only null.
 */
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The kind of what a phone path names (resolved inside the device root), or 0.
mode_t kindAt(const std::string& phonePath) {
    // O_PATH needs no read permission; fstat on it still yields the type.
    int fd = DeviceRoot::open(phonePath, O_PATH);
    if (fd < 0)
        return 0;
    struct stat st {};
    mode_t kind = ::fstat(fd, &st) == 0 ? st.st_mode & S_IFMT : 0;
    ::close(fd);
    return kind;
}
bool isRegularFile(const std::string& phonePath) {
    return kindAt(phonePath) == S_IFREG;
}
bool isFolder(const std::string& phonePath) {
    return kindAt(phonePath) == S_IFDIR;
}
// Why an Info.plist that could not be read as a dictionary was not: missing, unreadable,
// or no property list with a dictionary at its root.
std::string infoProblem(const std::string& phonePath) {
    const std::string file = DeviceRoot::resolve(phonePath);
    if (!isRegularFile(phonePath))
        return "the bundle has no Info.plist: " + file + " is missing";
    // Opened only to test readability and closed at once.
    int fd = DeviceRoot::open(phonePath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return "cannot read " + file + ": " + std::strerror(errno);
    ::close(fd);
    return file + " is not a property list holding a dictionary";
}
} // namespace

Ref<NSBundle> NSBundle::bundleWithPath(std::string_view phonePath, std::string* error) {
    std::string path(phonePath);
    // The root "/" is kept; "/a/b//" becomes "/a/b", so "/Info.plist" joins with one slash.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!isFolder(path)) {
        if (error)
            *error = "no bundle at " + DeviceRoot::resolve(path);
        return nullptr;
    }
    Ref<NSDictionary> info = NSDictionary::dictionaryWithContentsOfFile(path + "/Info.plist");
    if (!info) {
        if (error)
            *error = infoProblem(path + "/Info.plist");
        return nullptr;
    }
    return adopt(new NSBundle(std::move(path), std::move(info)));
}

std::string NSBundle::infoString(std::string_view key) const {
    const NSString* value = NSCast<NSString>(m_info->objectForKey(key));
    // A missing key and a non-string value both give an empty string.
    return value ? value->UTF8String() : std::string();
}

std::string NSBundle::pathForResource(std::string_view name, std::string_view type) const {
    std::string path = m_path + "/" + std::string(name);
    if (!type.empty())
        path += "." + std::string(type);
    // For name "icon", type "png": m_path + "/icon.png"; an empty type adds no dot.
    return isRegularFile(path) ? path : std::string();
}
