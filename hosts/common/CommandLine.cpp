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

// A text made fit for one line, with the escapes of the platform's LineEscape (which this
// library, linked without the platform, cannot call): a backslash as \\, a newline as \n,
// a carriage return as \r, a tab as \t, any other control character as \xHH. CLI11 repeats
// the arguments it refuses as they were typed, and one holding a newline must not make a
// line of its own.
std::string oneLine(std::string_view message) {
    static const char hex[] = "0123456789abcdef";
    std::string line;
    for (char ch : message) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\')
            line += "\\\\";
        else if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else if (c == '\t')
            line += "\\t";
        else if (c < 0x20 || c == 0x7F)
            line += std::string("\\x") + hex[c >> 4] + hex[c & 0xF];
        else
            line += ch;
    }
    return line;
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
                             name.c_str(), oneLine(asked).c_str(), names.c_str());
                return 2;
            }
        }
        std::fprintf(stderr, "%s: %s (see --help)\n", name.c_str(), oneLine(e.what()).c_str());
        return 2;
    }
}
