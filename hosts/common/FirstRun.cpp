/*
 * Lays any missing or outdated bundles from the program's installation into the device root and,
 * when any were laid, names them joined by "and" in one stderr line; on an installer failure it
 * answers false with `error` already set.
 */
#include "FirstRun.h"

#include "Installer.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/LineEscape.h>

#include <cstdio>

namespace FirstRun {

bool layBundles(std::string_view program, std::string* error) {
    std::vector<std::string> laid;
    if (!Installer::installMissingOrOlder(Installer::defaultSource(), DeviceRoot::get(), &laid,
                                          error))
        return false;
    if (!laid.empty()) {
        std::string names;
        for (const std::string& name : laid)
            names += (names.empty() ? "" : " and ") + name;
        std::fprintf(stderr, "%.*s: laid %s into %s\n", static_cast<int>(program.size()),
                     program.data(), names.c_str(), LineEscaped(DeviceRoot::get()).c_str());
    }
    return true;
}

} // namespace FirstRun
