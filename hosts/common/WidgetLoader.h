#pragma once

#include <BulletinBoard/BBWeeAppController.h>
#include <Foundation/NSBundle.h>

#include <string>

// The widget installed in the device root, loaded as the notification panel loads it: first
// its bundle (the executable loaded, its classes registered), later its controller.

// The installed widget's bundle, loaded; null with the reason (one line) when the bundle is
// missing or broken.
Ref<NSBundle> loadInstalledWidgetBundle(std::string* error);

// Creates the loaded bundle's principal class; null with the reason (one line) when it is no
// widget controller.
Ref<BBWeeAppController> createWidgetController(NSBundle* bundle, std::string* error);

// Both of the above.
Ref<BBWeeAppController> loadInstalledWidget(std::string* error);
