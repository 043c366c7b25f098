// The Marrowfin pane as the settings app sees it: its list, loaded once, and its links.
#include "CaptureStderr.h"
#include "PaneSupport.h"
#include "TestSupport.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>
#include <Preferences/PSSpecifier+Host.h>
#include <UIKit/UIApplication+Host.h>
#include <UIKit/UIApplication+Testing.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kBundle = "/Library/PreferenceBundles/MarrowfinPrefs.bundle";

// Each test gets its own device root with a fresh install, while the controller's class comes from
// the single load in makePaneController. Opening a browser is turned off, and the observer records
// every address the pane asks to open in `opened`.
class Pane : public ::testing::Test {
protected:
    void SetUp() override {
        // The root is set first because kBundle, and the paths installPane fills, are device paths
        // resolved against it.
        DeviceRoot::set(root.str());
        test::installPane(root.path());
        controller = test::makePaneController();
        ASSERT_TRUE(controller);
        bundle = NSBundle::bundleWithPath(kBundle);
        ASSERT_TRUE(bundle);
        // The controller reads its list through this bundle, which is this test's copy. That is
        // why removing listFile() below has an effect.
        controller->setBundle(bundle.get());
        UIApplicationHost::setBrowserAllowed(false);
        UIApplicationHost::setOpenURLObserver(
            [this](const std::string& address) { opened.push_back(address); });
    }
    // The observer captures `this`, so it is cleared before the fixture is destroyed.
    void TearDown() override { UIApplicationHost::setOpenURLObserver({}); }

    fs::path listFile() const {
        return DeviceRoot::resolve(std::string(kBundle) + "/MarrowfinPrefs.plist");
    }

    // Group cells are skipped because a group header can carry the same label as a row. "Currency"
    // is both a group and the list row under it. Returns the first match, or null if none matches.
    PSSpecifier* rowLabelled(const std::string& label) {
        for (const Ref<NSObject>& object : controller->specifiers()->objects()) {
            auto* row = NSCast<PSSpecifier>(object.get());
            if (row && row->name() == label && row->cellType() != "PSGroupCell")
                return row;
        }
        return nullptr;
    }

    test::TempDir root;
    Ref<PSListController> controller;
    Ref<NSBundle> bundle;
    std::vector<std::string> opened;
};

TEST_F(Pane, ListIsLoadedOnceAndKept) {
    NSArray* first = controller->specifiers();
    ASSERT_TRUE(first);
    // A list changed or gone after the first load changes nothing: it is not read again.
    fs::remove(listFile());
    // The file is gone, but every later call still returns the pointer from the first load.
    EXPECT_EQ(controller->specifiers(), first);
    EXPECT_EQ(controller->specifiers(), first);
}

TEST_F(Pane, ListThatFailedToLoadIsTriedAgain) {
    std::string saved = test::readFile(listFile());
    fs::remove(listFile());
    {
        test::CaptureStderr log;
        // The list is missing before the first load, so the call returns null and logs exactly one
        // message.
        EXPECT_EQ(controller->specifiers(), nullptr);
        EXPECT_EQ(log.logMessages().size(), 1u);
    }
    test::writeFile(listFile(), saved);
    // A failed load is not remembered, so once the file is back the next call reads it.
    EXPECT_NE(controller->specifiers(), nullptr);
}

TEST_F(Pane, ListIsHeldByTheControllerItself) {
    // The base class keeps a loaded list only until its next load; the list must then
    // still live through the controller's own counted reference.
    NSArray* list = controller->specifiers();
    ASSERT_TRUE(list);
    // A second load from the same plist gives a separate array with the same number of rows.
    NSArray* other = controller->loadSpecifiersFromPlistName("MarrowfinPrefs", controller.get());
    ASSERT_TRUE(other);
    EXPECT_NE(other, list);
    // A count of 1 means the controller's own reference is the only thing keeping the first list
    // alive.
    EXPECT_EQ(list->retainCount(), 1u);
    EXPECT_EQ(controller->specifiers(), list);
    EXPECT_EQ(list->count(), other->count());
}

TEST_F(Pane, CurrencyRowOffersTheSixteenCodesInTheSettingsDomain) {
    test::CaptureStderr log;
    NSArray* list = controller->specifiers();
    ASSERT_TRUE(list);
    EXPECT_EQ(log.logMessages(), std::vector<std::string>{})
        << "every selector the list names is answered";

    PSSpecifier* currency = nullptr;
    for (const Ref<NSObject>& object : list->objects()) {
        auto* row = NSCast<PSSpecifier>(object.get());
        if (row && row->key() == "currency")
            currency = row;
    }
    ASSERT_TRUE(currency);
    EXPECT_EQ(currency->propertyString("defaults"), bundle->bundleIdentifier());
    EXPECT_EQ(currency->getter(), "getValueForSpecifier:");
    EXPECT_EQ(currency->setter(), "setValue:forSpecifier:");
    ASSERT_TRUE(currency->values() && currency->titles());
    // The order of the values is the order shown. Index 7 is EUR, which the check of titles at the
    // end depends on.
    EXPECT_EQ(currency->values()->description(),
              "(USD, GBP, AUD, CAD, DKK, CHF, CNY, EUR, HKD, JPY, NZD, PLN, RUB, SEK, SGD, THB)");
    ASSERT_EQ(currency->titles()->count(), 16u);
    for (std::size_t i = 0; i < 16; ++i) {
        std::string code = NSDescription(currency->values()->objectAtIndex(i));
        std::string title = NSDescription(currency->titles()->objectAtIndex(i));
        SCOPED_TRACE(code);
        // Each title must end with " (CODE)". The size check adds that something comes before it:
        // "Euro (EUR)" is 10 characters, more than 3 + 3.
        EXPECT_TRUE(title.ends_with(" (" + code + ")")) << title;
        EXPECT_GT(title.size(), code.size() + 3) << "a name before the code";
    }
    EXPECT_EQ(NSDescription(currency->titles()->objectAtIndex(7)), "Euro (EUR)");
}

TEST_F(Pane, EachLinkOpensItsAddressWhateverTheSender) {
    const struct {
        const char* label;
        const char* selector;
        const char* address;
    } links[] = {
        {"Follow on Twitter", "followOnTwitter:", "https://twitter.com/marrowfin"},
        {"Visit Web Site", "visitWebSite:", "http://marrowfin.org"},
        {"Make a Donation", "makeDonation:",
         "https://www.paypal.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=MARROWFIN0001"},
    };
    auto someText = NSString::stringWithUTF8String("a sender");
    for (const auto& link : links) {
        SCOPED_TRACE(link.label);
        opened.clear();
        PSSpecifier* row = rowLabelled(link.label);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->cellType(), "PSButtonCell");
        EXPECT_EQ(row->action(), link.selector);
        // The action runs four ways: through the row, and directly with a null sender, a string
        // and the controller. Each way must open the same address, so `opened` ends up holding
        // four copies of it.
        EXPECT_TRUE(PSSpecifierHost::performAction(row));
        EXPECT_TRUE(controller->performSelector(link.selector, nullptr));
        EXPECT_TRUE(controller->performSelector(link.selector, someText.get()));
        EXPECT_TRUE(controller->performSelector(link.selector, controller.get()));
        EXPECT_EQ(opened, std::vector<std::string>(4, link.address));
    }
}

TEST_F(Pane, UnknownSelectorIsNoAnswer) {
    EXPECT_FALSE(controller->respondsToSelector("reload:"));
    // An unanswered selector is reported as false, not as a crash or a logged error.
    EXPECT_FALSE(controller->performSelector("reload:"));
    EXPECT_TRUE(controller->respondsToSelector("getValueForSpecifier:"));
}

} // namespace
