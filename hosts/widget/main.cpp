// marrowfin widget: the notification panel, hosting the widget installed in the device root.
#include "CommandInput.h"
#include "CommandLine.h"
#include "DeviceRootOption.h"
#include "UserMarket.h"
#include "WidgetSession.h"
#include "WidgetStart.h"

#include <BulletinBoard/BBWeeAppController.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/LineEscape.h>

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

namespace {

// One line on stderr, whatever the names and commands it repeats hold.
void report(const std::string& message) {
    std::fprintf(stderr, "marrowfin widget: %s\n", LineEscaped(message).c_str());
}

int fail(const std::string& message) {
    report(message);
    return 1;
}

// Ends the process once the session's output is out, without the libraries' exit handlers:
// nothing the session holds needs tearing down, and OpenSSL's cleanup alone is some 3% of
// a one-shot session. A sanitized build exits as usual, for its leak check.
[[noreturn]] void endSession(int status) {
    std::cout.flush();
    std::fflush(nullptr);
#ifdef MARROWFIN_SANITIZED
    std::exit(status);
#else
    std::_Exit(status);
#endif
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"The notification panel: hosts the Marrowfin widget installed in the device root "
                 "and drives it with commands, one a line on stdin (\"#\" starts a comment):\n" +
                     WidgetSession::commandHelp() +
                     "`lines` prints each text on one line, with a backslash as \\\\, a newline "
                     "as \\n, a tab as \\t, a carriage return as \\r and any other control "
                     "character as \\xHH (a NUL as \\x00).",
                 "marrowfin widget"};
    std::string deviceRoot;
    MarketOptions market;
    bool once = false;
    std::string script;
    addDeviceRootOption(app, deviceRoot);
    addMarketOptions(app, market);
    auto* onceOption = app.add_flag("--once", once, "Run show, wait and lines, then exit");
    app.add_option("--script", script, "Read the commands from FILE")
        ->type_name("FILE")
        ->excludes(onceOption);
    if (const auto status = parseCommandLine(app, argc, argv))
        return *status;

    // The commands first: a script that cannot be read starts no market.
    std::string error;
    std::unique_ptr<CommandInput> input;
    if (once)
        input = CommandInput::fromLines({"show", "wait", "lines"});
    else if (!script.empty())
        input = CommandInput::fromFile(script, &error);
    else
        input = CommandInput::fromStdin();
    if (!input)
        return fail(error);

    DeviceRoot::set(deviceRoot);
    Ref<BBWeeAppController> controller = startWidget("marrowfin widget", market, false, &error);
    if (!controller)
        return fail(error);

    WidgetSession session(std::move(controller), std::cout);
    std::string line;
    while (input->next(&line)) {
        WidgetSession::Outcome outcome = session.run(line, &error);
        if (outcome == WidgetSession::Outcome::Quit)
            break;
        if (outcome == WidgetSession::Outcome::Error) {
            report(error);
            // At a terminal the session goes on; from a script or a pipe it ends.
            if (!input->isTerminal())
                endSession(2);
        }
    }
    endSession(0);
}
