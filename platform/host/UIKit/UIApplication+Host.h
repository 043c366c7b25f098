#pragma once

// What only a host sets on the application.
namespace UIApplicationHost {

// Whether openURL may start a browser at all (default yes; it still does so only in a
// desktop session). A host's --no-browser sets this to false.
void setBrowserAllowed(bool allowed);

} // namespace UIApplicationHost
