/*
 * Reads a row's properties: a property that is missing or not a string reads as an empty string,
 * and the titles fall back to the valid values when no validTitles array is present.
 */
#include <Preferences/PSSpecifier.h>

#include <Foundation/NSString.h>

std::string PSSpecifier::propertyString(std::string_view name) const {
    const NSString* value = NSCast<NSString>(m_properties->objectForKey(name));
    return value ? value->UTF8String() : std::string();
}

NSArray* PSSpecifier::values() const {
    return NSCast<NSArray>(m_properties->objectForKey("validValues"));
}

NSArray* PSSpecifier::titles() const {
    if (NSArray* titles = NSCast<NSArray>(m_properties->objectForKey("validTitles")))
        return titles;
    return values();
}
