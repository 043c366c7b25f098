/*
 * Claims a Unix socket path for this service and later removes only the file it bound.
 * claimSocketPath checks the length, prepares the folder, then inspects whatever is at the path: a
 * non-socket is refused, and a socket is probed by a non-blocking connect to tell a live service
 * from a stale file, which alone is unlinked. SocketFolderLock serializes claim and bind between
 * services through flock on the folder, so it must be held across both. After binding,
 * socketFileAt records device and inode, and removeSocketFile compares them before unlinking.
 */
#include "SocketPath.h"

#include "UserPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ticker {

namespace {

enum class Peer { Listening, Gone, Unknown };

// Connects to the socket at `path` without waiting: a service with a full backlog is alive
// all the same.
Peer probe(const std::string& path, int& error) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = errno;
        return Peer::Unknown;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Copies the terminating NUL too; claimSocketPath has already checked that the path fits
    // sun_path with room for it.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int status = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    error = status == 0 ? 0 : errno;
    ::close(fd);
    // On a non-blocking Unix socket, EAGAIN means the listener's backlog is full, so it is still
    // alive.
    if (status == 0 || error == EAGAIN || error == EINPROGRESS)
        return Peer::Listening;
    // Refused: a socket file nobody accepts on. Gone: removed meanwhile.
    if (error == ECONNREFUSED || error == ENOENT)
        return Peer::Gone;
    return Peer::Unknown;
}

} // namespace

std::string claimSocketPath(const std::string& path) {
    // The path must leave one byte of sun_path for the terminating NUL.
    if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path))
        return "the socket path must be 1 to " + std::to_string(sizeof(sockaddr_un::sun_path) - 1) +
               " bytes long: " + path;
    if (std::string folder = UserPaths::prepareSocketFolder(path); !folder.empty())
        return folder;
    struct stat info {};
    // lstat, not stat, so a symlink at the path is treated as a non-socket and left alone.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return {};
        return "cannot read " + path + ": " + std::strerror(errno);
    }
    if (!S_ISSOCK(info.st_mode))
        return path + " exists and is not a socket; it is left as it is";
    int error = 0;
    switch (probe(path, error)) {
    case Peer::Listening:
        return "a service already listens on " + path;
    case Peer::Unknown:
        return "cannot tell whether a service listens on " + path + ": " + std::strerror(error);
    case Peer::Gone:
        break;
    }
    // ENOENT is accepted: the file vanishing after the probe still leaves the path free.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return "cannot remove the stale socket " + path + ": " + std::strerror(errno);
    return {};
}

SocketFolderLock::SocketFolderLock(const std::string& socketPath) {
    const std::size_t slash = socketPath.rfind('/');
    // "sock" gives ".", "/sock" gives "/", and "/a/b/sock" gives "/a/b".
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : socketPath.substr(0, slash);
    // If the folder cannot be opened, m_fd stays negative, nothing is locked and the destructor
    // does nothing.
    m_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Without the folder there is nothing to claim: claimSocketPath says why.
    while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

SocketFolderLock::~SocketFolderLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

SocketFile socketFileAt(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return {};
    // A path with no socket yields the default zero inode, which removeSocketFile treats as
    // nothing recorded.
    return {static_cast<unsigned long>(info.st_dev), static_cast<unsigned long>(info.st_ino)};
}

void removeSocketFile(const std::string& path, const SocketFile& made) {
    const SocketFile now = socketFileAt(path);
    // Matching device and inode keep a socket bound by a later service from being removed.
    if (made.inode != 0 && now.device == made.device && now.inode == made.inode)
        ::unlink(path.c_str());
}

} // namespace ticker
