#pragma once

// What the settings app does with a row of a pane.
#include <Preferences/PSSpecifier.h>

namespace PSSpecifierHost {

// Sends the row's getter with the specifier and answers the value: null when there is none
// or no getter is bound.
Ref<NSObject> performGetter(PSSpecifier* row);
// Sends the row's setter with the value and the specifier; answers whether one is bound.
bool performSetterWithValue(PSSpecifier* row, NSObject* value);
// Sends the row's action with the specifier as its sender; answers whether one is bound.
bool performAction(PSSpecifier* row);

} // namespace PSSpecifierHost
