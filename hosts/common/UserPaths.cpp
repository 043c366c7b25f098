/*
 * Works out where the user's marrowfin files live, from environment variables with fallbacks under
 * HOME, or under /tmp when HOME is unset or empty. It also checks that a socket's folder belongs
 * to this user and is closed to others. An empty variable counts as unset throughout.
 * prepareSocketFolder answers an empty string when the folder is fit and a one-line message
 * otherwise, so callers test for emptiness rather than a flag.
 */
#include "UserPaths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace UserPaths {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // Unset and set-but-empty both come back empty, so callers need test only one case.
    return value && *value ? std::string(value) : std::string();
}

std::string home() {
    std::string value = environment("HOME");
    return value.empty() ? std::string("/tmp") : value;
}

// $NAME, else HOME followed by `fallback`; then "/marrowfin".
std::string xdgFolder(const char* name, const char* fallback) {
    std::string base = environment(name);
    if (base.empty())
        base = home() + fallback;
    // Trailing slashes are dropped so the suffix joins with one slash: "/data/state//" gives
    // "/data/state/marrowfin".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/marrowfin";
}

std::string octal(mode_t mode) {
    char text[8];
    // Only the permission, setuid, setgid and sticky bits are kept, as four digits: a folder's
    // mode 040755 prints "0755".
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool underTmpFallback(const std::string& folder) {
    return folder == "/tmp/marrowfin-" + std::to_string(::getuid());
}

} // namespace

std::string marketSocket() {
    const std::string runtime = environment("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return runtime + "/marrowfin/market.sock";
    return "/tmp/marrowfin-" + std::to_string(::getuid()) + "/market.sock";
}

std::string prepareSocketFolder(const std::string& socketPath) {
    const std::size_t slash = socketPath.rfind('/');
    // "market.sock" gives ".", and "/market.sock" gives "/".
    std::string folder = slash == std::string::npos ? std::string(".")
                         : slash == 0               ? std::string("/")
                                                    : socketPath.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        // A missing parent (a runtime folder that is gone, say) is the one thing worth
        // making; the rest is a reason to stop.
        if (errno != ENOENT)
            return "cannot make the socket's folder " + folder + ": " + std::strerror(errno);
        // Each ancestor is tried in turn and its failure ignored; only the mkdir after the loop
        // decides. For "/run/user/1000/marrowfin" the loop tries "/run", "/run/user" and
        // "/run/user/1000".
        std::string partial;
        for (std::size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1)) {
            partial = folder.substr(0, folder.find('/', at));
            ::mkdir(partial.c_str(), 0700);
        }
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return "cannot make the socket's folder " + folder + ": " + std::strerror(errno);
    }
    struct stat info {};
    // lstat rather than stat, so a symbolic link at the folder's path is refused as not a folder
    // instead of being judged by its target.
    if (::lstat(folder.c_str(), &info) != 0)
        return "cannot read the socket's folder " + folder + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return "the socket's folder " + folder + " is not a folder";
    if (info.st_uid != ::getuid())
        return "the socket's folder " + folder + " belongs to another user (uid " +
               std::to_string(info.st_uid) + ")";
    // The /tmp fallback must be exactly 0700; any other folder need only lack group and other
    // write. So 0755 passes for a runtime folder but is refused under /tmp.
    if (underTmpFallback(folder) ? (info.st_mode & 07777) != 0700 : (info.st_mode & 022) != 0)
        return "the socket's folder " + folder + " has mode " + octal(info.st_mode) +
               " (it must be " +
               (underTmpFallback(folder) ? "0700" : "writable by its owner only") + ")";
    return {};
}

std::string stateFolder() {
    return xdgFolder("XDG_STATE_HOME", "/.local/state");
}

std::string configFolder() {
    return xdgFolder("XDG_CONFIG_HOME", "/.config");
}

} // namespace UserPaths
