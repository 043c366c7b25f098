// A host's view of the platform, compiled with the include directories a host gets. With no
// case chosen the file must compile: the host umbrella, and what hosts call. Each case reaches
// for the platform's own plumbing or a test's hook, and must be refused on its own line.
#include <PlatformHost.h>

#if defined(INTERNAL_URL_LOADER)
#include <Foundation/Internal/URLLoader.h>
#elif defined(INTERNAL_LIBUV)
#include <Foundation/Internal/UVSupport.h>
#elif defined(INTERNAL_PLIST_READERS)
#include <Foundation/Internal/PlistReaders.h>
#elif defined(INTERNAL_JSON_VALUES)
#include <Foundation/Internal/JSONValues.h>
#elif defined(INTERNAL_PNG_DECODER)
#include <UIKit/Internal/PNGDecoder.h>
#elif defined(INTERNAL_DRAWING_MODULE)
#include <Drawing/Internal/ViewTreePainter.h>
#elif defined(TESTING_IDLE_TIMEOUT)
#include <Foundation/NSURLConnection+Testing.h>
#elif defined(TESTING_ATOMIC_FILE)
#include <Foundation/AtomicFile+Testing.h>
#elif defined(TESTING_OPEN_URL_OBSERVER)
#include <UIKit/UIApplication+Testing.h>
#endif

bool useHostFace(NSBundle* bundle, PSSpecifier* row, UIView* root) {
    DeviceRoot::set("/tmp");
    URLLoading::setConnectTo({"::127.0.0.1:8080"});
    URLLoading::setCompletionObserver([](const URLLoading::URLOutcome&) {});
    Ref<NSObject> object = NSBundleHost::instantiatePrincipalClass(bundle);
    Ref<NSObject> value = PSSpecifierHost::performGetter(row);
    UIKitHost::deliverTap(root, {1, 1});
    return NSRunLoopHost::runUntil([] { return URLLoading::connectionsInFlight() == 0; }, 1) &&
           object && value && !LineEscaped(UIKitHost::dumpJSON(root)).empty();
}
