#include <UIKit/UIImage.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/Internal/Codecs.h>
#include <Foundation/NSString.h>
#include <UIKit/Internal/PNGDecoder.h>
#include <UIKit/Internal/PNGHeader.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool readFully(int fd, uint8_t* into, std::size_t length) {
    while (length > 0) {
        ssize_t got = ::read(fd, into, length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= static_cast<std::size_t>(got);
    }
    return true;
}

// A PNG's signature and its header chunk (which must come first): 8 + 4 + 4 + 13 + 4 bytes.
constexpr std::size_t kHeadBytes = 33;

// Whether the start of a file is a PNG signature and a header declaring a picture within
// the caps. The header's checksum and the rest are checked later, on the whole file.
bool headWithinCaps(const uint8_t* head) {
    static constexpr uint8_t kStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n',
                                           0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    if (std::memcmp(head, kStart, sizeof kStart) != 0)
        return false;
    auto bigEndian = [](const uint8_t* b) {
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
    };
    const uint32_t width = bigEndian(head + 16), height = bigEndian(head + 20);
    return width >= 1 && height >= 1 && width <= UIImage::kMaxPixelSide &&
           height <= UIImage::kMaxPixelSide &&
           static_cast<long>(width) * static_cast<long>(height) <= UIImage::kMaxPixels;
}

// The whole of a regular file that starts as a PNG within the caps, or false. Its size and
// its head are checked before the rest is read; it is read to its size at the check, and a
// file that has grown since is refused.
bool readPicture(std::string_view phonePath, std::vector<uint8_t>& bytes) {
    int fd = DeviceRoot::open(phonePath, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
              static_cast<std::size_t>(info.st_size) >= kHeadBytes &&
              static_cast<std::size_t>(info.st_size) <= UIImage::kMaxFileBytes;
    if (ok) {
        bytes.resize(kHeadBytes);
        ok = readFully(fd, bytes.data(), kHeadBytes) && headWithinCaps(bytes.data());
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        uint8_t extra;
        ok = readFully(fd, bytes.data() + kHeadBytes, bytes.size() - kHeadBytes) &&
             ::read(fd, &extra, 1) == 0;
    }
    ::close(fd);
    return ok;
}

// "name@2x.png" holds a picture at twice the point size.
float scaleForPath(std::string_view path) {
    std::string_view name = path.substr(path.find_last_of('/') + 1);
    std::size_t dot = name.find_last_of('.');
    std::string_view stem = name.substr(0, dot);
    return stem.ends_with("@2x") ? 2.0f : 1.0f;
}

} // namespace

Ref<UIImage> UIImage::imageWithContentsOfFile(std::string_view phonePath) {
    if (phonePath.empty())
        return nullptr;
    std::vector<uint8_t> file;
    if (!readPicture(phonePath, file))
        return nullptr;
    PNGHeader header;
    if (!readPNGHeader(file, kMaxPixelSide, header) ||
        static_cast<long>(header.width) * header.height > kMaxPixels)
        return nullptr;
    return adopt(new UIImage(std::string(phonePath), header.width, header.height,
                             scaleForPath(phonePath), std::move(file)));
}

const std::vector<uint8_t>& UIImage::rgba() const {
    if (!m_decoded) {
        m_decoded = true;
        // The decoder lives in the codecs module, loaded on the first picture decoded.
        static auto decode = reinterpret_cast<Codecs::DecodePNGFunction>(
            Codecs::symbol(Codecs::kDecodePNGSymbol, nullptr));
        PNGPixels pixels;
        if (decode && decode(m_file.data(), m_file.size(), kMaxPixelSide, &pixels) == 0 &&
            pixels.width == m_width && pixels.height == m_height)
            m_rgba = std::move(pixels.rgba);
        std::vector<uint8_t>().swap(m_file);
    }
    return m_rgba;
}

std::string UIImage::description() const {
    return NSFormat("<UIImage: %s %dx%d>", m_path.c_str(), m_width, m_height);
}
