/*
 * Finds the folder of the binary that holds this code, and loads the first library that opens from
 * a list of names in a folder, gathering each failure's reason.
 */
#include <Foundation/Internal/PlatformModule.h>

#include <dlfcn.h>

namespace PlatformModule {

std::string platformFolder() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<const void*>(&platformFolder), &info) || !info.dli_fname)
        return ".";
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // A path such as "/usr/lib/libx.so" gives "/usr/lib", and "/libx.so" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

void* open(const std::string& folder, std::initializer_list<const char*> names,
           std::string* reasons) {
    for (const char* name : names) {
        const std::string path = folder + "/" + name;
        if (void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
            return handle;
        const char* why = dlerror();
        // Reasons are joined with "; ", and `reasons` must not be null.
        if (!reasons->empty())
            *reasons += "; ";
        *reasons += why ? why : path + ": cannot be loaded";
    }
    return nullptr;
}

} // namespace PlatformModule
