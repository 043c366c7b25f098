/*
 * Loads a bundle's executable into the process with dlopen, then finds and makes the class its
 * Info.plist names under NSPrincipalClass. load records each loaded folder in a process-wide set,
 * so a second load returns true at once; principalClass answers only for folders in that set, so
 * load must succeed first, and instantiatePrincipalClass calls them in that order.
 */
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle+Host.h>

#include <dlfcn.h>
#include <set>
#include <sys/stat.h>

namespace {

// The bundle folders (real paths) whose executables this process has loaded.
std::set<std::string>& loadedBundles() {
    // Keyed by the folder as DeviceRoot::resolve returns it; load and principalClass must resolve
    // alike to agree.
    static std::set<std::string> loaded;
    return loaded;
}

} // namespace

namespace NSBundleHost {

bool load(NSBundle* bundle, std::string* error) {
    const std::string folder = DeviceRoot::resolve(bundle->bundlePath());
    if (loadedBundles().count(folder))
        return true;
    std::string executable = bundle->infoString("CFBundleExecutable");
    if (executable.empty()) {
        if (error)
            *error = folder + "/Info.plist names no CFBundleExecutable";
        return false;
    }
    std::string file = DeviceRoot::resolve(bundle->bundlePath() + "/" + executable);
    struct stat st {};
    // Checked before dlopen so a missing executable gets its own message.
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = "bundle executable missing: " + file;
        return false;
    }
    // RTLD_GLOBAL is not needed: a plug-in shares the platform library the host already has.
    if (!dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL)) {
        if (error) {
            // dlerror may return null, hence the fallback text.
            const char* reason = dlerror();
            *error = reason ? reason : ("cannot load " + file);
        }
        return false;
    }
    // Recorded only after dlopen succeeds, so a failed load can be tried again.
    loadedBundles().insert(folder);
    return true;
}

NSClassFactory principalClass(const NSBundle* bundle) {
    if (!loadedBundles().count(DeviceRoot::resolve(bundle->bundlePath())))
        return nullptr;
    return NSClassFromString(bundle->infoString("NSPrincipalClass"));
}

Ref<NSObject> instantiatePrincipalClass(NSBundle* bundle, std::string* error) {
    if (!load(bundle, error))
        return nullptr;
    NSClassFactory factory = principalClass(bundle);
    // Null when the key is absent or no class is registered under it; the message then shows the
    // name, possibly empty.
    if (!factory) {
        if (error)
            *error = "bundle " + DeviceRoot::resolve(bundle->bundlePath()) +
                     " registers no class named '" + bundle->infoString("NSPrincipalClass") + "'";
        return nullptr;
    }
    return factory();
}

} // namespace NSBundleHost
