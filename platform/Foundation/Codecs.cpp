/*
 * Looks up entry points in the codecs module. The module is opened on the first lookup and kept
 * for the process. A failed open is remembered with its reason, so every later lookup fails at
 * once with that same message.
 */
#include <Foundation/Internal/Codecs.h>
#include <Foundation/Internal/PlatformModule.h>

#include <dlfcn.h>

namespace Codecs {

namespace {

// The module, opened once; null with the reason when it cannot be.
void* module(std::string* error) {
    static std::string reason;
    // A function-local static is initialized once, even when threads race. A failed open is never
    // tried again.
    static void* handle = [] {
        std::string reasons;
        void* opened =
            PlatformModule::open(PlatformModule::platformFolder(),
                                 {"libMarrowfinCodecs.so.0", "libMarrowfinCodecs.so"}, &reasons);
        if (!opened)
            reason = "the codecs module is missing: " + reasons;
        return opened;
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
