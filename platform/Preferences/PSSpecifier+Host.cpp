/*
 * Calls a row's getter, setter or action on the row's target by selector name. With no target or
 * no selector, the getter answers null and the other two answer false.
 */
#include <Preferences/PSSpecifier+Host.h>

namespace PSSpecifierHost {

Ref<NSObject> performGetter(PSSpecifier* row) {
    Ref<NSObject> value;
    // The getter receives the row as its argument, and its answer is written into `value`.
    if (row->target() && !row->getter().empty())
        row->target()->performSelector(row->getter(), row, nullptr, &value);
    return value;
}

bool performSetterWithValue(PSSpecifier* row, NSObject* value) {
    if (!row->target() || row->setter().empty())
        return false;
    // The setter receives the value first and the row second.
    return row->target()->performSelector(row->setter(), value, row);
}

bool performAction(PSSpecifier* row) {
    if (!row->target() || row->action().empty())
        return false;
    return row->target()->performSelector(row->action(), row);
}

} // namespace PSSpecifierHost
