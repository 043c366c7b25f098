#include <Foundation/Internal/Codecs.h>

#include <dlfcn.h>

namespace Codecs {

namespace {

// The folder holding the platform library, found from one of its own symbols.
std::string platformFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&symbol), &info) || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The module, opened once; null with the reason when it cannot be.
void* module(std::string* error) {
    static std::string reason;
    static void* handle = [] {
        std::string reasons;
        for (const char* name : {"libMarrowfinCodecs.so.0", "libMarrowfinCodecs.so"}) {
            const std::string path = platformFolder() + "/" + name;
            if (void* opened = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
                return opened;
            const char* why = dlerror();
            reasons += (reasons.empty() ? "" : "; ") + (why ? std::string(why) : path);
        }
        reason = "the codecs module is missing: " + reasons;
        return static_cast<void*>(nullptr);
    }();
    if (!handle && error)
        *error = reason;
    return handle;
}

} // namespace

void* symbol(const char* name, std::string* error) {
    void* handle = module(error);
    if (!handle)
        return nullptr;
    void* function = dlsym(handle, name);
    if (!function && error)
        *error = std::string("the codecs module has no ") + name;
    return function;
}

} // namespace Codecs
