// Property lists: read by our own readers (PlistXMLReader.cpp, PlistBinaryReader.cpp),
// written through libplist by the codecs module (Codecs/PlistWriter.cpp), loaded on the
// first write.
#include <Foundation/Internal/Codecs.h>
#include <Foundation/Internal/PlistReaders.h>
#include <Foundation/NSPropertyList.h>

#include <cstdint>
#include <string>

namespace NSPropertyList {

void appendUTF8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

Ref<NSObject> objectWithData(std::string_view bytes, bool mutableRoot, std::string* error) {
    std::string reason;
    Ref<NSObject> object;
    if (bytes.empty())
        reason = "empty";
    else if (bytes.size() > kMaxBytes)
        reason = "too large";
    else if (bytes.starts_with("bplist00"))
        object = readBinary(bytes, mutableRoot, reason);
    else
        object = readXML(bytes, mutableRoot, reason);
    if (!object && error)
        *error = reason.empty() ? "not a property list" : reason;
    return object;
}

bool dataWithObject(const NSObject* root, Format format, std::string& out, std::string* error) {
    static std::string loadError;
    static auto write = reinterpret_cast<Codecs::WritePlistFunction>(
        Codecs::symbol(Codecs::kWritePlistSymbol, &loadError));
    std::string reason;
    if (!write) {
        if (error)
            *error = loadError;
        return false;
    }
    std::string written;
    if (write(root, format == Format::Binary ? 1 : 0, &written, &reason) != 0) {
        if (error)
            *error = reason;
        return false;
    }
    // What is written must read again: a file our own reader refuses would lose every
    // setting in it. So the written form is read back before anyone stores it.
    if (!objectWithData(written, false, &reason)) {
        if (error)
            *error = kDoesNotReadBack + (": " + reason);
        return false;
    }
    out = std::move(written);
    return true;
}

} // namespace NSPropertyList
