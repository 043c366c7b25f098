// Fuzzes the property-list readers (XML and binary): they must never crash nor run past
// their limits, and whatever they accept and the writer can write must read back.
#include <Foundation/NSPropertyList.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Ref<NSObject> value = NSPropertyList::objectWithData(bytes, size % 2 == 0);
    if (!value)
        return 0;
    for (auto format : {NSPropertyList::Format::XML, NSPropertyList::Format::Binary}) {
        std::string written, error;
        // The writer refuses a string holding a NUL, which has no form it makes, and the
        // limits may refuse an expanded copy of shared binary objects; but a list that the
        // writer makes and its own reader refuses is a fault.
        if (NSPropertyList::dataWithObject(value.get(), format, written, &error)) {
            if (!NSPropertyList::objectWithData(written, false)) {
                std::fprintf(stderr, "plist_reader_fuzz: a written list does not read back: %s\n",
                             written.c_str());
                std::abort();
            }
        } else if (error.starts_with(NSPropertyList::kDoesNotReadBack) &&
                   error.find("too large") == std::string::npos &&
                   error.find("too many") == std::string::npos &&
                   error.find("expands") == std::string::npos) {
            std::fprintf(stderr,
                         "plist_reader_fuzz: the writer made a list its reader refuses (%s)\n",
                         error.c_str());
            std::abort();
        }
    }
    return 0;
}
