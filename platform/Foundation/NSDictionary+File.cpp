// Reading and writing dictionaries as property-list files.
#include <Foundation/DeviceRoot.h>
#include <Foundation/Internal/AtomicFile.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSPropertyList.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A bigger file holds no list we would read; it is refused unread.
constexpr std::size_t kMaxFileSize = NSPropertyList::kMaxBytes;

// The whole regular file, or nothing when it is missing, unreadable, not a regular file
// (a FIFO would block) or larger than kMaxFileSize.
std::optional<std::string> readWholeFile(std::string_view phonePath) {
    int fd = DeviceRoot::open(phonePath, O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    std::optional<std::string> result;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= kMaxFileSize) {
        std::string bytes;
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t filled = 0;
        bool ok = true;
        // Read until end of file, allowing for a file that grew or shrank since fstat,
        // but never beyond the cap.
        while (true) {
            if (filled == bytes.size()) {
                if (bytes.size() > kMaxFileSize) {
                    ok = false;
                    break;
                }
                bytes.resize(bytes.size() + 4096);
            }
            ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (ok) {
            bytes.resize(filled);
            result = std::move(bytes);
        }
    }
    ::close(fd);
    return result;
}

Ref<NSObject> readList(std::string_view phonePath, bool mutableRoot) {
    std::optional<std::string> bytes = readWholeFile(phonePath);
    if (!bytes)
        return nullptr;
    return NSPropertyList::objectWithData(*bytes, mutableRoot);
}

} // namespace

Ref<NSDictionary> NSDictionary::dictionaryWithContentsOfFile(std::string_view path) {
    Ref<NSObject> list = readList(path, false);
    return NSCast<NSDictionary>(list.get());
}

Ref<NSMutableDictionary> NSMutableDictionary::dictionaryWithContentsOfFile(std::string_view path) {
    Ref<NSObject> list = readList(path, true);
    return NSCast<NSMutableDictionary>(list.get());
}

bool NSDictionary::writeToFile(std::string_view path, bool atomically) const {
    std::string bytes;
    if (!NSPropertyList::dataWithObject(this, NSPropertyList::Format::XML, bytes))
        return false;
    // Both ways reach the file inside the device root, whatever links lie on the way.
    std::string real = DeviceRoot::resolve(path);
    if (!atomically) {
        int fd = DeviceRoot::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        return fd >= 0 && AtomicFile::writeAndClose(fd, real, bytes);
    }
    std::string name;
    int folder = DeviceRoot::openFolder(path, name);
    if (folder < 0)
        return false;
    std::size_t slash = real.rfind('/');
    bool replaced =
        AtomicFile::replaceIn(folder, real.substr(0, slash == 0 ? 1 : slash), name, bytes);
    ::close(folder);
    return replaced;
}
