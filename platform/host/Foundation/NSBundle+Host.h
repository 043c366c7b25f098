#pragma once

// What a host does with a plug-in's bundle: loads its executable and makes its principal class.
#include <Foundation/NSBundle.h>

#include <string>

namespace NSBundleHost {

// Loads the executable that CFBundleExecutable names (once; bundles are never unloaded),
// which registers the bundle's classes. On failure answers false with the reason.
bool load(NSBundle* bundle, std::string* error = nullptr);
// The class that NSPrincipalClass names, once the bundle is loaded; null when it is not
// loaded or no class of that name is registered.
NSClassFactory principalClass(const NSBundle* bundle);
// Loads the bundle and creates one object of its principal class; null with the reason on
// failure.
Ref<NSObject> instantiatePrincipalClass(NSBundle* bundle, std::string* error = nullptr);

} // namespace NSBundleHost
