#include <Foundation/DeviceRoot+Testing.h>
#include <Foundation/DeviceRoot.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <linux/openat2.h>
#include <optional>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {
std::optional<std::string>& chosen() {
    static std::optional<std::string> root;
    return root;
}

std::string withoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

// The absolute phone path with "." and ".." taken away by its text alone, as a chroot
// would take them: ".." at the top stays at the top, so no path climbs out of the root.
// A trailing slash is kept, so a path that names a folder still does.
std::string withinRoot(std::string_view phonePath) {
    std::vector<std::string_view> parts;
    std::size_t at = 0;
    while (at < phonePath.size()) {
        std::size_t end = phonePath.find('/', at);
        if (end == std::string_view::npos)
            end = phonePath.size();
        std::string_view part = phonePath.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string path;
    for (std::string_view part : parts)
        (path += '/') += part;
    bool folder =
        phonePath.ends_with('/') || phonePath.ends_with("/.") || phonePath.ends_with("/..");
    if (path.empty() || folder)
        path += '/';
    return path;
}
bool& walkOnly() {
    static bool walk = false;
    return walk;
}

// The system follows at most this many links in one path; so does the walk.
constexpr int kMaxLinks = 40;

// Descriptors closed when the walk ends.
class FolderChain {
public:
    ~FolderChain() {
        for (int fd : m_fds)
            ::close(fd);
    }
    bool push(int fd) {
        if (fd < 0)
            return false;
        m_fds.push_back(fd);
        return true;
    }
    int top() const { return m_fds.back(); }
    void up() { // ".." never climbs above the root
        if (m_fds.size() > 1) {
            ::close(m_fds.back());
            m_fds.pop_back();
        }
    }
    void toRoot() {
        while (m_fds.size() > 1)
            up();
    }

private:
    std::vector<int> m_fds;
};

void splitInto(std::deque<std::string>& parts, std::string_view path) {
    std::deque<std::string> front;
    std::size_t at = 0;
    while (at <= path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".")
            front.emplace_back(part);
        at = end + 1;
    }
    parts.insert(parts.begin(), front.begin(), front.end());
}

// openat2's RESOLVE_IN_ROOT, a component at a time: every name but the last is opened as a
// folder without following a link; a link's target is put in its place (an absolute one
// restarting from the root), so nothing outside is ever opened.
int walkInRoot(int rootFd, std::string_view relative, int flags, mode_t mode) {
    FolderChain chain;
    if (!chain.push(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0)))
        return -1;
    std::deque<std::string> parts;
    splitInto(parts, relative);
    const bool mustBeFolder = relative.ends_with('/') || relative.empty();
    int links = 0;
    while (!parts.empty()) {
        std::string name = std::move(parts.front());
        parts.pop_front();
        if (name == "..") {
            chain.up();
            continue;
        }
        const bool last = parts.empty();
        const bool followLast = !(flags & O_NOFOLLOW) && !((flags & O_CREAT) && (flags & O_EXCL));
        char target[PATH_MAX];
        ssize_t length = ::readlinkat(chain.top(), name.c_str(), target, sizeof target);
        if (length >= 0 && (!last || followLast)) {
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return -1;
            }
            std::string_view link(target, static_cast<std::size_t>(length));
            if (last && mustBeFolder)
                parts.emplace_front(".");
            splitInto(parts, link);
            if (link.starts_with('/'))
                chain.toRoot();
            if (parts.empty()) // a link to the root itself
                break;
            continue;
        }
        if (length < 0 && errno != EINVAL && errno != ENOENT)
            return -1;
        if (last && !mustBeFolder) {
            int fd = ::openat(chain.top(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
            if (fd < 0 && errno == ELOOP && followLast && links < kMaxLinks) {
                parts.push_front(name); // it became a link since it was read: read it again
                continue;
            }
            return fd;
        }
        int folder =
            ::openat(chain.top(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) {
            if (errno == ELOOP && links < kMaxLinks) {
                parts.push_front(name);
                continue;
            }
            return -1;
        }
        chain.push(folder);
    }
    return ::openat(chain.top(), ".", flags | O_CLOEXEC, mode);
}

int openInRoot(std::string_view relative, int flags, mode_t mode) {
    const std::string& root = DeviceRoot::get();
    int rootFd = ::open(root.empty() ? "/" : root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    int fd = -1;
    if (!walkOnly()) {
        std::string path = relative.empty() ? std::string(".") : std::string(relative);
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode : 0;
        how.resolve = RESOLVE_IN_ROOT | RESOLVE_NO_MAGICLINKS;
        // EAGAIN: a rename raced a ".." in the path; the call is tried again.
        for (int attempt = 0; attempt < 8; ++attempt) {
            fd = static_cast<int>(::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how));
            if (fd >= 0 || errno != EAGAIN)
                break;
        }
        if (fd < 0 && errno == ENOSYS)
            fd = walkInRoot(rootFd, relative, flags, mode);
    } else {
        fd = walkInRoot(rootFd, relative, flags, mode);
    }
    int code = errno;
    ::close(rootFd);
    errno = code;
    return fd;
}

} // namespace

namespace DeviceRoot {

void setWalkWithoutKernelHelpForTesting(bool walk) {
    walkOnly() = walk;
}

int open(std::string_view phonePath, int flags, mode_t mode) {
    if (phonePath.empty() || phonePath.front() != '/') {
        std::string path(phonePath);
        return ::open(path.c_str(), flags | O_CLOEXEC, mode);
    }
    // The text's "." and ".." are taken away first, as resolve() does.
    std::string inside = withinRoot(phonePath);
    return openInRoot(std::string_view(inside).substr(1), flags, mode);
}

int openFolder(std::string_view phonePath, std::string& name) {
    std::string path = phonePath.starts_with('/') ? withinRoot(phonePath) : std::string(phonePath);
    if (path.empty() || path.ends_with('/')) {
        errno = EISDIR;
        return -1;
    }
    std::size_t slash = path.rfind('/');
    name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    return DeviceRoot::open(folder, O_RDONLY | O_DIRECTORY);
}

std::string defaultFolder() {
    if (const char* env = std::getenv("MARROWFIN_DEVICE_ROOT"); env && *env)
        return withoutTrailingSlashes(env);
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        data = xdg;
    } else {
        const char* home = std::getenv("HOME");
        data = std::string(home && *home ? home : "/tmp") + "/.local/share";
    }
    return withoutTrailingSlashes(data) + "/marrowfin/device";
}

void set(std::string folder) {
    chosen() = withoutTrailingSlashes(std::move(folder));
}

const std::string& get() {
    if (!chosen())
        chosen() = defaultFolder();
    return *chosen();
}

std::string resolve(std::string_view phonePath) {
    if (phonePath.empty() || phonePath.front() != '/')
        return std::string(phonePath);
    const std::string& root = get();
    std::string inside = withinRoot(phonePath);
    return root == "/" ? inside : root + inside;
}

} // namespace DeviceRoot
