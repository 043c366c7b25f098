/*
 * Finds the plist named `name` in the pane's bundle, reads it as a dictionary and turns its items
 * into specifiers bound to `target`. It keeps those specifiers and the list's title. Every failure
 * is logged and also kept as text in m_loadError, which each call clears first.
 */
#include <Preferences/PSListController.h>

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSLog.h>
#include <Foundation/NSString.h>
#include <Preferences/Internal/PSSpecifierList.h>

// `_specifiers` holds a manual reference that is released here. `m_loaded` is a Ref and releases
// itself.
PSListController::~PSListController() {
    if (_specifiers)
        _specifiers->release();
}

NSArray* PSListController::loadSpecifiersFromPlistName(std::string_view name, NSObject* target) {
    std::string listName(name);
    auto fail = [&](std::string reason) -> NSArray* {
        NSLog("%s", reason.c_str());
        m_loadError = std::move(reason);
        return nullptr;
    };
    m_loadError.clear();
    if (!m_bundle)
        return fail("specifier list " + listName + ": the pane has no bundle to read it from");
    std::string path = m_bundle->pathForResource(name, "plist");
    if (path.empty()) {
        return fail("specifier list " + listName + ": no " + listName + ".plist in " +
                    DeviceRoot::resolve(m_bundle->bundlePath()));
    }
    Ref<NSDictionary> list = NSDictionary::dictionaryWithContentsOfFile(path);
    if (!list) {
        return fail("specifier list " + listName + ": " + DeviceRoot::resolve(path) +
                    " is not a property-list dictionary");
    }
    Ref<NSArray> specifiers = PSSpecifiersFromList(list.get(), listName, target);
    if (!specifiers) {
        // Only stored here, so the message is not logged twice.
        m_loadError = "specifier list " + listName + " has no \"items\" array"; // logged there
        return nullptr;
    }
    const NSString* title = NSCast<NSString>(list->objectForKey("title"));
    // A missing title, or one that is not a string, leaves an empty title.
    m_title = title ? title->UTF8String() : std::string();
    m_loaded = std::move(specifiers);
    // The array is owned by `m_loaded`, so the returned pointer stays valid until a later
    // successful load replaces it.
    return m_loaded.get();
}
