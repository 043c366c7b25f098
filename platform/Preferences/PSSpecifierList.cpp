/*
 * Turns each dictionary in a list's "items" array into a PSSpecifier holding all of that item's
 * keys as properties. It then binds the get, set and action names from the kBindings table to the
 * target. A name that is not a string, or that the target does not answer, is logged and skipped,
 * so each row keeps only the bindings that can be called.
 */
#include <Preferences/Internal/PSSpecifierList.h>

#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <Preferences/PSSpecifier.h>

#include <string>

namespace {

// One row of kBindings. `bind` is the PSSpecifier member that stores the selector text.
struct Binding {
    const char* property; // the list's name for it
    const char* role;     // how the log line calls it
    void (PSSpecifier::*bind)(std::string);
};

constexpr Binding kBindings[] = {
    {"get", "getter", &PSSpecifier::setGetter},
    {"set", "setter", &PSSpecifier::setSetter},
    {"action", "action", &PSSpecifier::setAction},
};

void bindSelectors(PSSpecifier* specifier, std::string_view listName, NSObject* target) {
    // The target is set even when it is null and even when no selector binds.
    specifier->setTarget(target);
    const char* targetName = target ? target->className() : "no target";
    for (const Binding& binding : kBindings) {
        NSObject* named = specifier->properties()->objectForKey(binding.property);
        if (!named)
            continue;
        const NSString* selector = NSCast<NSString>(named);
        if (!selector) {
            NSLog("specifier list %s: row '%s' has a %s that is not a selector name; the row has "
                  "no %s",
                  std::string(listName).c_str(), specifier->name().c_str(), binding.role,
                  binding.role);
            continue;
        }
        // With no target, every selector named fails here and is logged.
        if (!target || !target->respondsToSelector(selector->UTF8String())) {
            NSLog("specifier list %s: row '%s' names the %s '%s' that %s does not answer; the row "
                  "has no %s",
                  std::string(listName).c_str(), specifier->name().c_str(), binding.role,
                  selector->UTF8String().c_str(), targetName, binding.role);
            continue;
        }
        (specifier->*binding.bind)(selector->UTF8String());
    }
}

} // namespace

Ref<NSArray> PSSpecifiersFromList(const NSDictionary* list, std::string_view listName,
                                  NSObject* target) {
    // A null list is treated the same as a list without "items".
    const NSArray* items = list ? NSCast<NSArray>(list->objectForKey("items")) : nullptr;
    if (!items) {
        NSLog("specifier list %s has no \"items\" array", std::string(listName).c_str());
        return nullptr;
    }
    auto specifiers = make<NSMutableArray>();
    // `index` counts the skipped items too, so each log line names an item's position in the list
    // as written.
    for (std::size_t index = 0; index < items->count(); ++index) {
        const NSDictionary* item = NSCast<NSDictionary>(items->objectAtIndex(index));
        if (!item) {
            NSLog("specifier list %s: item %zu is not a dictionary; it is left out",
                  std::string(listName).c_str(), index);
            continue;
        }
        auto specifier = make<PSSpecifier>();
        // Every key is copied, including "get", "set" and "action", which therefore stay readable
        // as plain properties.
        for (const auto& [name, value] : item->entries())
            specifier->properties()->setObjectForKey(value.get(), name);
        bindSelectors(specifier.get(), listName, target);
        specifiers->addObject(specifier.get());
    }
    return specifiers;
}
