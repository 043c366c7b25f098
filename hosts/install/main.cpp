// marrowfin install: lays the widget and the preference pane into the device root.
#include "CommandLine.h"
#include "DeviceRootOption.h"
#include "Installer.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/LineEscape.h>

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"Lays the widget and the preference pane into the device root, as the phone keeps "
                 "them. Safe to run again; never touches the settings under var/.",
                 "marrowfin install"};
    std::string deviceRoot;
    std::string from;
    addDeviceRootOption(app, deviceRoot);
    app.add_option("--from", from,
                   "The folder holding the built bundles (default: beside this program)");
    // A status back means the run ends here with that exit code; none means parsing went through
    // and the install goes ahead.
    if (const auto status = parseCommandLine(app, argc, argv))
        return *status;
    std::string error;
    // An empty `from`, the option's default, picks Installer::defaultSource(); a given value is
    // used as a path as it stands.
    if (!Installer::install(from.empty() ? Installer::defaultSource() : std::filesystem::path(from),
                            deviceRoot, &error)) {
        // LineEscaped keeps a multi-line reason on one stderr line.
        std::fprintf(stderr, "marrowfin install: %s\n", LineEscaped(error).c_str());
        return 1;
    }
    std::printf("installed into %s\n", deviceRoot.c_str());
    return 0;
}
