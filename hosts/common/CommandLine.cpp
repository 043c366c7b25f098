#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The first word that names no option and is not the value of one: the subcommand asked
// for. Empty when there is none, or when the app takes no subcommands.
std::string requestedSubcommand(const CLI::App& app, int argc, char** argv) {
    if (app.get_subcommands([](const CLI::App*) { return true; }).empty())
        return {};
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (!arg.starts_with("-"))
            return std::string(arg);
        if (arg.find('=') != std::string_view::npos)
            continue;
        const CLI::Option* option = app.get_option_no_throw(std::string(arg));
        if (option && option->get_type_size() != 0)
            ++i; // its value
    }
    return {};
}

// CLI11's message, cut to its first line.
std::string oneLine(std::string message) {
    if (const auto newline = message.find('\n'); newline != std::string::npos)
        message.resize(newline);
    return message;
}

} // namespace

std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return std::nullopt;
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const std::string name = app.get_name();
        const std::string asked = requestedSubcommand(app, argc, argv);
        if (!asked.empty()) {
            std::string names;
            bool known = false;
            for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
                names += (names.empty() ? "" : ", ") + sub->get_name();
                known = known || sub->get_name() == asked;
            }
            if (!known) {
                std::fprintf(stderr, "%s: unknown subcommand '%s' (subcommands: %s)\n",
                             name.c_str(), asked.c_str(), names.c_str());
                return 2;
            }
        }
        std::fprintf(stderr, "%s: %s (see --help)\n", name.c_str(), oneLine(e.what()).c_str());
        return 2;
    }
}
