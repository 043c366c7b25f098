#include <Foundation/AtomicFile+Testing.h>
#include <Foundation/Internal/AtomicFile.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace AtomicFile {
namespace {

BeforeRenameHook& beforeRenameHook() {
    static BeforeRenameHook hook;
    return hook;
}

bool fail(std::string* error, std::string_view step, const std::string& path, int code) {
    if (error)
        *error = std::string(step) + " " + path + ": " + std::strerror(code);
    return false;
}

bool writeAll(int fd, std::string_view contents) {
    while (!contents.empty()) {
        ssize_t written = ::write(fd, contents.data(), contents.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        contents.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

mode_t newFileMode() {
    // umask can only be read by setting it; everything runs on one thread.
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0644 & ~mask;
}

std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// The temporary file's name for a target named `name`, less its six random letters.
std::string temporaryPrefix(const std::string& name) {
    // The temporary name must stay within NAME_MAX however long the target's name is.
    return "." + name.substr(0, 200) + ".tmp-";
}

// A writer holds an exclusive lock on its temporary file from the moment it is made until
// it is renamed into place, and the system drops the lock when the writer dies. So a
// temporary file of our naming that nobody holds locked is left over from a crash, and is
// removed here, before the next write adds its own: at most one is ever left behind.
void removeStaleTemporaries(int folderFd, const std::string& prefix) {
    int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
            continue;
        int fd = ::openat(folderFd, entry->d_name,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino)
            ::unlinkat(folderFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Six random letters for a temporary file's name.
std::string randomLetters() {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
        // No randomness to be had: the process, the time and a count, mixed. A name taken
        // already only costs another try.
        static unsigned long count = 0;
        unsigned long mixed = static_cast<unsigned long>(::getpid()) << 32 ^
                              static_cast<unsigned long>(::clock()) ^
                              ++count * 0x9E3779B97F4A7C15ul;
        for (unsigned char& byte : random) {
            mixed ^= mixed >> 33;
            mixed *= 0xFF51AFD7ED558CCDul;
            byte = static_cast<unsigned char>(mixed >> 56);
        }
    }
    std::string letters;
    for (unsigned char byte : random)
        letters += kLetters[byte % (sizeof kLetters - 1)];
    return letters;
}

// Makes and locks a temporary file named `prefix` and six random letters in the folder;
// -1 with errno on failure, else the descriptor, its name in `name`.
int createLockedTemporary(int folderFd, const std::string& prefix, std::string& name) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = prefix + randomLetters();
        int fd = ::openat(folderFd, candidate.c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        // Another writer's clean-up may have taken the name between its making and the
        // lock; then the name is no longer ours, and another is made.
        struct stat held {
        }, named{};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &held) == 0 &&
            ::fstatat(folderFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            name = std::move(candidate);
            return fd;
        }
        ::close(fd);
    }
    errno = EAGAIN;
    return -1;
}

// Closes the descriptor and removes the temporary file unless it was handed over.
class Temporary {
public:
    Temporary(int folderFd, int fd, std::string name)
        : m_folderFd(folderFd), m_fd(fd), m_name(std::move(name)) {}
    ~Temporary() {
        if (!m_kept)
            ::unlinkat(m_folderFd, m_name.c_str(), 0);
        closeFile();
    }
    int fd() const { return m_fd; }
    const std::string& name() const { return m_name; }
    bool closeFile() {
        if (m_fd < 0)
            return true;
        int rc = ::close(std::exchange(m_fd, -1));
        return rc == 0 || errno == EINTR;
    }
    void keep() { m_kept = true; }

private:
    int m_folderFd;
    int m_fd;
    std::string m_name;
    bool m_kept = false;
};

} // namespace

void setHookBeforeRenameForTesting(BeforeRenameHook hook) {
    beforeRenameHook() = std::move(hook);
}

bool replace(const std::string& path, std::string_view contents, std::string* error) {
    if (path.empty() || path.back() == '/')
        return fail(error, "replace", path, EISDIR);
    std::string folder = folderOf(path);
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return fail(error, "open folder", folder, errno);
    std::size_t slash = path.rfind('/');
    bool done = replaceIn(folderFd, folder, path.substr(slash == std::string::npos ? 0 : slash + 1),
                          contents, error);
    ::close(folderFd);
    return done;
}

bool replaceIn(int folderFd, const std::string& folder, const std::string& name,
               std::string_view contents, std::string* error) {
    const std::string path = (folder == "/" ? "" : folder) + "/" + name;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return fail(error, "replace", path, EISDIR);
    mode_t mode = newFileMode();
    struct stat old {};
    if (::fstatat(folderFd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode))
            return fail(error, "replace", path, EISDIR);
        if (S_ISREG(old.st_mode))
            mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        return fail(error, "lstat", path, errno);
    }

    std::string prefix = temporaryPrefix(name);
    removeStaleTemporaries(folderFd, prefix);
    std::string temporaryName;
    int fd = createLockedTemporary(folderFd, prefix, temporaryName);
    if (fd < 0)
        return fail(error, "create temporary file in", folder, errno);
    Temporary temporary(folderFd, fd, temporaryName);
    const std::string temporaryPath = (folder == "/" ? "" : folder) + "/" + temporaryName;

    if (!writeAll(fd, contents))
        return fail(error, "write", temporaryPath, errno);
    if (::fchmod(fd, mode) != 0)
        return fail(error, "chmod", temporaryPath, errno);
    if (::fsync(fd) != 0)
        return fail(error, "fsync", temporaryPath, errno);
    if (const BeforeRenameHook& hook = beforeRenameHook(); hook && !hook(temporaryPath))
        return fail(error, "rename", temporaryPath, EIO);
    if (::renameat(folderFd, temporaryName.c_str(), folderFd, name.c_str()) != 0)
        return fail(error, "rename", temporaryPath, errno);
    temporary.keep();
    // The content is synced and in place; only now is the lock let go.
    temporary.closeFile();

    // The new name is in place; syncing the folder makes it survive a power cut.
    if (::fsync(folderFd) != 0 && errno != EINVAL) // EINVAL: the file system does not sync folders
        return fail(error, "fsync folder", folder, errno);
    return true;
}

bool writeInPlace(const std::string& path, std::string_view contents, std::string* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(error, "open", path, errno);
    return writeAndClose(fd, path, contents, error);
}

bool writeAndClose(int fd, const std::string& path, std::string_view contents, std::string* error) {
    bool written = writeAll(fd, contents);
    int code = errno;
    if (::close(fd) != 0 && written) {
        written = errno == EINTR;
        code = errno;
    }
    if (!written)
        return fail(error, "write", path, code);
    return true;
}

} // namespace AtomicFile
