#pragma once

#include <functional>
#include <string>

// A hook for tests that record what the application opened.
namespace UIApplicationHost {

// Called with each address openURL opens, after its line is printed; an empty function
// removes the observer.
void setOpenURLObserver(std::function<void(const std::string& address)> observer);

} // namespace UIApplicationHost
