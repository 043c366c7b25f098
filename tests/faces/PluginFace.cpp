// A plug-in's view of the platform, compiled with the include directories a plug-in gets.
// With no case chosen the file must compile: every public header, and what a plug-in calls.
// Each case reaches for what only a host, the platform itself or a test may use, and must be
// refused on its own line: a header the face does not offer, or a member it does not have.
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

#if defined(HOST_UMBRELLA)
#include <PlatformHost.h>
#elif defined(HOST_RUN_LOOP)
#include <Foundation/NSRunLoop+Host.h>
#elif defined(HOST_DEVICE_ROOT)
#include <Foundation/DeviceRoot.h>
#elif defined(HOST_BUNDLE_LOADING)
#include <Foundation/NSBundle+Host.h>
#elif defined(HOST_TOUCHES)
#include <UIKit/UIView+Host.h>
#elif defined(HOST_DRAWING)
#include <Drawing/DrawingLoader.h>
#elif defined(HOST_URL_POLICY)
#include <Foundation/NSURLConnection+Host.h>
#elif defined(INTERNAL_URL_LOADER)
#include <Foundation/Internal/URLLoader.h>
#elif defined(INTERNAL_LIBUV)
#include <Foundation/Internal/UVSupport.h>
#elif defined(INTERNAL_PLIST_READERS)
#include <Foundation/Internal/PlistReaders.h>
#elif defined(TESTING_IDLE_TIMEOUT)
#include <Foundation/NSURLConnection+Testing.h>
#endif

void usePublicFace(NSBundle* bundle, PSSpecifier* row) {
    NSRunLoop::mainRunLoop()->perform([] {});
    (void)bundle->pathForResource("Background", "png");
    (void)row->getter();
#if defined(RUN_THE_LOOP)
    NSRunLoop::mainRunLoop()->runUntil([] { return true; }, 1);
#elif defined(LOAD_A_BUNDLE)
    bundle->load();
#elif defined(PERFORM_A_ROW)
    row->performGetter();
#endif
}
