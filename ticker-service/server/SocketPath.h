#pragma once

#include <string>

namespace ticker {

// Makes `path` ready for the Unix socket this service is to listen on: its folder made and
// fit for one user (UserPaths::prepareSocketFolder), and nothing at `path` but, at most, the
// socket file of a service that is gone (nothing accepts on it), which is removed. A socket
// that still accepts belongs to a live service and is never taken over; anything else at
// `path` is never removed. Empty when the path is ready, else why not, in one line.
std::string claimSocketPath(const std::string& path);

// Held while a service claims a socket path and starts listening on it: services starting at
// the same moment take their turns, so that one of them binds and the others find it
// listening (two that both found a stale file would otherwise both remove and bind, and one
// would serve an unlinked file). The lock is on the socket's folder itself: the lock file
// beside the socket is the hosts', held by a host while it waits for the service it started.
class SocketFolderLock {
public:
    explicit SocketFolderLock(const std::string& socketPath);
    ~SocketFolderLock();
    SocketFolderLock(const SocketFolderLock&) = delete;
    SocketFolderLock& operator=(const SocketFolderLock&) = delete;

private:
    int m_fd = -1;
};

// The socket file at `path` is still the one this process made (a later service may have
// replaced it): same device and inode as `made`.
struct SocketFile {
    unsigned long device = 0;
    unsigned long inode = 0;
};
SocketFile socketFileAt(const std::string& path);
// Removes the socket file at `path` when it is still `made`.
void removeSocketFile(const std::string& path, const SocketFile& made);

} // namespace ticker
