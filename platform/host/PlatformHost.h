#pragma once

// Everything a host program may use of the platform: what a plug-in sees, and the host's own
// face: running the run loop and watching descriptors on it, the device root, loading bundles,
// working a pane's rows, delivering touches, dumping and drawing a view tree, opening URLs,
// URL-loading policy, and writing text for a person (one line) or a program (JSON).
#include <BulletinBoard/BBWeeAppController.h>
#include <Foundation/Foundation.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSPropertyList.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/Ref.h>
#include <Preferences/PSListController.h>
#include <Preferences/PSSpecifier.h>
#include <UIKit/UIApplication.h>
#include <UIKit/UIKit.h>

#include <Drawing/DrawingLoader.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/JSONQuote.h>
#include <Foundation/LineEscape.h>
#include <Foundation/NSBundle+Host.h>
#include <Foundation/NSRunLoop+Host.h>
#include <Foundation/NSURLConnection+Host.h>
#include <Preferences/PSSpecifier+Host.h>
#include <UIKit/UIApplication+Host.h>
#include <UIKit/UIView+Host.h>
