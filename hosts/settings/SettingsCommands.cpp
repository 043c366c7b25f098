/*
 * Carries out the settings subcommands on an opened preferences pane: it lists the rows as JSON
 * lines, reads one row's value, stores a value and taps a button row. The rows are found through
 * the PaneRows helpers. Each command returns the exit status: 0 on success; 1 when the row exists
 * but has no value, the value is not kept or the row has no action; 2 when no key, choice or label
 * matches. Each refusal is one escaped line on stderr that names what was asked for and what could
 * be asked instead.
 */
#include "SettingsCommands.h"

#include "PaneRows.h"

#include <Foundation/JSONQuote.h>
#include <Foundation/LineEscape.h>
#include <Preferences/PSSpecifier+Host.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// One line on stderr, whatever the keys, values and labels it repeats hold.
void refuse(const std::string& line) {
    std::fprintf(stderr, "marrowfin settings: %s\n", LineEscaped(line).c_str());
}

// "a, b, c": what a refusal offers instead; "none" when there is nothing.
std::string listed(const std::vector<std::string>& items) {
    std::string list;
    for (const std::string& item : items) {
        // Empty items are skipped, so a row with no key adds no blank entry: {"a", "", "b"} gives
        // "a, b", and {""} gives "none".
        if (!item.empty())
            list += (list.empty() ? "" : ", ") + item;
    }
    return list.empty() ? "none" : list;
}

void refuseKey(PSListController* pane, std::string_view key) {
    std::vector<std::string> keys;
    // A pane with no specifiers gives an empty list, so the message ends "the keys are none".
    if (NSArray* rows = pane->specifiers()) {
        for (const Ref<NSObject>& row : rows->objects()) {
            // Objects in the array that are not specifiers are left out of the offered keys.
            if (auto* specifier = NSCast<PSSpecifier>(row.get()))
                keys.push_back(specifier->key());
        }
    }
    refuse("no row has the key '" + std::string(key) + "'; the keys are " + listed(keys));
}

} // namespace

int listRows(PSListController* pane) {
    NSArray* rows = pane->specifiers();
    // A null specifiers array loops over an empty vector: nothing is printed and the status is
    // still 0.
    for (const Ref<NSObject>& object : rows ? rows->objects() : std::vector<Ref<NSObject>>{}) {
        auto* row = NSCast<PSSpecifier>(object.get());
        if (!row)
            continue;
        std::string line =
            "{\"cell\":" + JSONQuoted(row->cellType()) + ",\"label\":" + JSONQuoted(row->name());
        // Rows without a key print only cell and label; keyed rows add key and value, and the
        // value is a JSON null when currentValue yields nothing.
        if (!row->key().empty()) {
            std::optional<std::string> value = PaneRows::currentValue(row);
            line += ",\"key\":" + JSONQuoted(row->key()) +
                    ",\"value\":" + (value ? JSONQuoted(*value) : std::string("null"));
        }
        line += "}";
        std::printf("%s\n", line.c_str());
    }
    return 0;
}

int getValue(PSListController* pane, std::string_view key) {
    PSSpecifier* row = PaneRows::withKey(pane, key);
    // An unknown key returns 2, which keeps it apart from status 1 for a known key that has no
    // value.
    if (!row) {
        refuseKey(pane, key);
        return 2;
    }
    std::optional<std::string> value = PaneRows::currentValue(row);
    // A known key with no current value prints nothing and returns 1.
    if (!value)
        return 1;
    // One line whatever the value holds: a NUL or a newline shows escaped.
    std::string line = LineEscaped(*value) + "\n";
    // fwrite writes by size, so the line goes out whole whatever bytes it holds.
    std::fwrite(line.data(), 1, line.size(), stdout);
    return 0;
}

int setValue(PSListController* pane, std::string_view key, std::string_view value) {
    // Each Store result maps straight to a status; only NotAChoice falls through to the refusal
    // below.
    switch (PaneRows::storeValue(pane, key, value)) {
    case PaneRows::Store::Kept:
        return 0;
    case PaneRows::Store::NotKept:
        return 1;
    case PaneRows::Store::NoRow:
        refuseKey(pane, key);
        return 2;
    case PaneRows::Store::NotAChoice:
        break;
    }
    refuse("'" + std::string(value) + "' is not a choice of '" + std::string(key) +
           "'; the choices are " + listed(PaneRows::choices(PaneRows::withKey(pane, key))));
    return 2;
}

int tapRow(PSListController* pane, std::string_view label) {
    PSSpecifier* row = PaneRows::buttonLabelled(pane, label);
    if (!row) {
        refuse("no button row is labelled '" + std::string(label) + "'; the buttons are " +
               listed(PaneRows::buttonLabels(pane)));
        return 2;
    }
    // A button row found by label can still lack an action, which gives status 1 rather than 2.
    if (!PSSpecifierHost::performAction(row)) {
        refuse("the row '" + std::string(label) + "' has no action");
        return 1;
    }
    return 0;
}
