#pragma once

#include <optional>

namespace CLI {
class App;
} // namespace CLI

// Parses a program's command line into `app`, as every marrowfin program does. Answers
// nullopt when the program goes on; otherwise the status it ends with: 0 after printing the
// help asked for, 2 after a usage error, reported as one line on stderr:
// "<app name>: <what is wrong> (see --help)". An unknown subcommand is named with the
// subcommands there are.
std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv);
