// marrowfin settings [--device-root DIR] list | get KEY | set KEY VALUE | tap LABEL [--no-browser]
#include "CommandLine.h"
#include "DeviceRootOption.h"
#include "SettingsCommands.h"
#include "SettingsPane.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/LineEscape.h>
#include <UIKit/UIApplication+Host.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <string_view>

// Parses exactly one subcommand, sets the device root and whether a browser may start, and opens
// the settings pane. It then dispatches, and the subcommand's status becomes the exit status.
int main(int argc, char** argv) {
    CLI::App app{"The Settings app: shows the Marrowfin pane's rows, reads and changes its "
                 "settings, and taps its links.",
                 "marrowfin settings"};
    app.require_subcommand(1);
    // fallthrough lets options of the main app, such as the device root, appear after the
    // subcommand.
    app.fallthrough();

    std::string deviceRoot;
    addDeviceRootOption(app, deviceRoot);

    CLI::App* list = app.add_subcommand("list", "print each row as one line of JSON");
    // get and set share one key variable, since only one subcommand is parsed per run.
    std::string key;
    CLI::App* get = app.add_subcommand("get", "print a setting's value");
    get->add_option("KEY", key, "the setting's key")->required();
    std::string value;
    CLI::App* set = app.add_subcommand("set", "change a setting");
    set->add_option("KEY", key, "the setting's key")->required();
    set->add_option("VALUE", value, "the new value")->required();
    std::string label;
    bool noBrowser = false;
    CLI::App* tap = app.add_subcommand("tap", "tap a button row");
    tap->add_option("LABEL", label, "the row's label")->required();
    tap->add_flag("--no-browser", noBrowser, "print the addresses, never start a browser");

    // A returned status ends the program before any pane is opened.
    if (const auto status = parseCommandLine(app, argc, argv))
        return *status;

    DeviceRoot::set(deviceRoot);
    UIApplicationHost::setBrowserAllowed(!noBrowser);

    std::string error;
    Ref<PSListController> pane = openSettingsPane(&error);
    if (!pane) {
        // An empty error message prints nothing, but the status is still 1.
        if (!error.empty())
            std::fprintf(stderr, "marrowfin settings: %s\n", LineEscaped(error).c_str());
        return 1;
    }
    if (*list)
        return listRows(pane.get());
    if (*get)
        return getValue(pane.get(), key);
    if (*set)
        return setValue(pane.get(), key, value);
    // Exactly one subcommand is required, so reaching this line means tap was given.
    return tapRow(pane.get(), label);
}
