/*
 * Tells whether a phone path names anything, and whether it is a folder, by opening it with O_PATH
 * and calling fstat.
 */
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSFileManager.h>

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

NSFileManager* NSFileManager::defaultManager() {
    static NSFileManager* shared = new NSFileManager;
    return shared;
}

bool NSFileManager::fileExistsAtPath(std::string_view path) const {
    return fileExistsAtPath(path, nullptr);
}

bool NSFileManager::fileExistsAtPath(std::string_view path, bool* isDirectory) const {
    struct stat info {};
    // An empty path counts as missing without being opened.
    int fd = path.empty() ? -1 : DeviceRoot::open(path, O_PATH);
    bool exists = fd >= 0 && ::fstat(fd, &info) == 0;
    if (fd >= 0)
        ::close(fd);
    if (isDirectory)
        *isDirectory = exists && S_ISDIR(info.st_mode);
    return exists;
}
