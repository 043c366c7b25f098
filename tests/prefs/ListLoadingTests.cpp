// Loading a specifier list from a bundle and binding its selectors to a target.
#include "CaptureStderr.h"
#include "PaneSupport.h"
#include "TestSupport.h"

#include <Foundation/DeviceRoot.h>
#include <Foundation/NSBundle.h>
#include <Foundation/NSString.h>
#include <Preferences/PSListController.h>
#include <Preferences/PSSpecifier+Host.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A target that answers "valueFor:", "store:for:" and "pressed:", and records each call.
class RecordingTarget : public NSObject {
public:
    // One record per selector call, with both arguments as raw, unowned pointers; the tests
    // compare them by identity against rows and values.
    struct Call {
        std::string selector;
        NSObject* first;
        NSObject* second;
    };
    // Kept in call order; the tests check both the count and the position of each call.
    std::vector<Call> calls;

    const char* className() const override { return "RecordingTarget"; }
    // Built once and shared by every instance, with NSObject's own table passed in first. Each
    // entry casts self back to RecordingTarget to record the call.
    const NSSelectorTable* selectorTable() const override {
        static const NSSelectorEntry entries[] = {
            {"valueFor:",
             [](NSObject* self, NSObject* a, NSObject* b) -> Ref<NSObject> {
                 static_cast<RecordingTarget*>(self)->calls.push_back({"valueFor:", a, b});
                 // The first test checks that this string comes back through performGetter.
                 return NSString::stringWithUTF8String("answer");
             }},
            {"store:for:",
             [](NSObject* self, NSObject* a, NSObject* b) -> Ref<NSObject> {
                 static_cast<RecordingTarget*>(self)->calls.push_back({"store:for:", a, b});
                 // Returns null, yet performSetterWithValue still reports true for this setter, so
                 // a null return does not count as a failure.
                 return nullptr;
             }},
            {"pressed:",
             [](NSObject* self, NSObject* a, NSObject* b) -> Ref<NSObject> {
                 static_cast<RecordingTarget*>(self)->calls.push_back({"pressed:", a, b});
                 return nullptr;
             }},
        };
        static const NSSelectorTable table{NSObject::selectorTable(), entries};
        return &table;
    }
};

// A plain list controller, as a pane without a subclass of its own would have.
class PlainController : public PSListController {};

// Shared by the bundle's Info.plist and every list file, so each file these tests write opens with
// the same XML declaration and plist tag.
const char* kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";

// The items go into the array as raw XML, unchecked. The fixed title "Test Pane" is what the first
// test reads back through the pane's title.
std::string listWithItems(const std::string& items) {
    return std::string(kPlistHead) +
           "<dict><key>title</key><string>Test Pane</string><key>items</key><array>" + items +
           "</array></dict></plist>\n";
}

class SpecifierList : public ::testing::Test {
protected:
    // The device root must point at the temporary folder first, so that the phone path
    // "/Library/PreferenceBundles/Test.bundle" used by useBundle lands in the same folder that
    // bundleFolder writes to.
    void SetUp() override {
        DeviceRoot::set(root.str());
        test::writeFile(bundleFolder() / "Info.plist",
                        std::string(kPlistHead) +
                            "<dict><key>CFBundleIdentifier</key>"
                            "<string>org.example.test</string></dict></plist>");
        pane = make<PlainController>();
    }

    // This is the real path on disk, for writing files. useBundle names the same folder by its
    // phone path.
    fs::path bundleFolder() const { return root.path() / "Library/PreferenceBundles/Test.bundle"; }

    // An ASSERT in a void helper returns only from the helper, so a test that calls it carries on
    // without a bundle if the bundle cannot be made.
    void useBundle() {
        Ref<NSBundle> bundle = NSBundle::bundleWithPath("/Library/PreferenceBundles/Test.bundle");
        ASSERT_TRUE(bundle);
        pane->setBundle(bundle.get());
    }

    // NSCast gives null when the item is not a PSSpecifier; the tests dereference the result
    // without checking.
    PSSpecifier* row(NSArray* list, std::size_t index) {
        return NSCast<PSSpecifier>(list->objectAtIndex(index));
    }

    // Declared before pane and target, so it is destroyed after them: the pane and the target go
    // before their folder does.
    test::TempDir root;
    Ref<PlainController> pane;
    Ref<RecordingTarget> target = make<RecordingTarget>();
};

// Three rows: a group with no bindings, a link list with getter, setter and value lists, and a
// button with an action.
TEST_F(SpecifierList, RowsCarryTheirPropertiesAndBindingsReachTheTarget) {
    test::writeFile(
        bundleFolder() / "Test.plist",
        listWithItems("<dict><key>cell</key><string>PSGroupCell</string>"
                      "<key>label</key><string>Group</string></dict>"
                      "<dict><key>cell</key><string>PSLinkListCell</string>"
                      "<key>label</key><string>Colour</string><key>key</key><string>colour</string>"
                      "<key>defaults</key><string>org.example.test</string>"
                      "<key>get</key><string>valueFor:</string>"
                      "<key>set</key><string>store:for:</string>"
                      "<key>validValues</key><array><string>r</string><string>g</string></array>"
                      "<key>validTitles</key><array><string>Red</string><string>Green</string>"
                      "</array></dict>"
                      "<dict><key>cell</key><string>PSButtonCell</string>"
                      "<key>label</key><string>Press</string>"
                      "<key>action</key><string>pressed:</string></dict>"));
    useBundle();
    // Capture starts after the bundle is set, so only lines from loading are caught; a well-formed
    // list must log none.
    test::CaptureStderr log;
    NSArray* list = pane->loadSpecifiersFromPlistName("Test", target.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(log.logMessages(), std::vector<std::string>{});
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(pane->title(), "Test Pane");

    PSSpecifier* group = row(list, 0);
    EXPECT_EQ(group->cellType(), "PSGroupCell");
    EXPECT_EQ(group->name(), "Group");
    EXPECT_TRUE(group->getter().empty() && group->setter().empty() && group->action().empty());

    PSSpecifier* colour = row(list, 1);
    EXPECT_EQ(colour->key(), "colour");
    EXPECT_EQ(colour->propertyString("defaults"), "org.example.test");
    ASSERT_TRUE(colour->values() && colour->titles());
    EXPECT_EQ(colour->values()->description(), "(r, g)");
    EXPECT_EQ(colour->titles()->description(), "(Red, Green)");

    // Getter, setter and action are called in that order. The button's failed setter adds no call,
    // which is why exactly three are expected.
    Ref<NSObject> value = PSSpecifierHost::performGetter(colour);
    EXPECT_EQ(NSDescription(value.get()), "answer");
    auto newValue = NSString::stringWithUTF8String("g");
    EXPECT_TRUE(PSSpecifierHost::performSetterWithValue(colour, newValue.get()));
    PSSpecifier* button = row(list, 2);
    EXPECT_TRUE(PSSpecifierHost::performAction(button));
    EXPECT_FALSE(PSSpecifierHost::performSetterWithValue(button, newValue.get()))
        << "the button has no setter";

    ASSERT_EQ(target->calls.size(), 3u);
    EXPECT_EQ(target->calls[0].selector, "valueFor:");
    // The getter is given its row. The setter is given the new value first and the row second.
    EXPECT_EQ(target->calls[0].first, colour);
    EXPECT_EQ(target->calls[1].selector, "store:for:");
    EXPECT_EQ(target->calls[1].first, newValue.get());
    EXPECT_EQ(target->calls[1].second, colour);
    EXPECT_EQ(target->calls[2].selector, "pressed:");
    EXPECT_EQ(target->calls[2].first, button) << "the sender of an action is its row";
}

// An unknown setter does not cost the row: the row is still loaded and keeps its getter, and a
// single line names the row's label, the selector and the target's className.
TEST_F(SpecifierList, UnknownSelectorIsOneLogLineAndNoBinding) {
    test::writeFile(bundleFolder() / "Test.plist",
                    listWithItems("<dict><key>cell</key><string>PSLinkListCell</string>"
                                  "<key>label</key><string>Colour</string>"
                                  "<key>key</key><string>colour</string>"
                                  "<key>get</key><string>valueFor:</string>"
                                  "<key>set</key><string>noSuchSetter:forSpecifier:</string>"
                                  "</dict>"));
    useBundle();
    test::CaptureStderr log;
    NSArray* list = pane->loadSpecifiersFromPlistName("Test", target.get());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(log.logMessages(),
              std::vector<std::string>{"specifier list Test: row 'Colour' names the setter "
                                       "'noSuchSetter:forSpecifier:' that RecordingTarget does not "
                                       "answer; the row has no setter"});
    PSSpecifier* colour = row(list, 0);
    EXPECT_EQ(colour->getter(), "valueFor:");
    EXPECT_TRUE(colour->setter().empty());
    // With its setter dropped, the row refuses a set, and nothing reaches the target; the getter
    // is never called here either.
    EXPECT_FALSE(PSSpecifierHost::performSetterWithValue(colour, nullptr));
    EXPECT_TRUE(target->calls.empty());
}

TEST_F(SpecifierList, BrokenListsAnswerNothingWithOneLine) {
    const std::string folder = DeviceRoot::resolve("/Library/PreferenceBundles/Test.bundle");
    const struct {
        const char* name;
        const char* content; // null: no list file
        const char* line;
    } cases[] = {
        {"no list file", nullptr, "specifier list Test: no Test.plist in "},
        {"not a property list", "garbage", "specifier list Test: "},
        {"no items", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>",
         "specifier list Test has no \"items\" array"},
        {"items is not an array",
         "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>items</key><string>x</string>"
         "</dict></plist>",
         "specifier list Test has no \"items\" array"},
    };
    useBundle();
    // Each case first deletes the list file (fs::remove on a missing file returns false without
    // throwing), so every case starts with no file and then writes its own content if any.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bundleFolder() / "Test.plist");
        if (c.content)
            test::writeFile(bundleFolder() / "Test.plist", c.content);
        // A fresh capture per case, so each case must produce exactly one line of its own.
        test::CaptureStderr log;
        EXPECT_EQ(pane->loadSpecifiersFromPlistName("Test", target.get()), nullptr);
        std::vector<std::string> messages = log.logMessages();
        ASSERT_EQ(messages.size(), 1u);
        // Only the start of the line is compared, because its end (the folder path, the parser's
        // message) varies.
        EXPECT_TRUE(messages[0].starts_with(c.line)) << messages[0];
    }
}

// The stray string at item 0 is dropped and the group after it is kept; the log counts items from
// 0.
TEST_F(SpecifierList, ItemThatIsNoDictionaryIsLeftOut) {
    test::writeFile(bundleFolder() / "Test.plist",
                    listWithItems("<string>stray</string>"
                                  "<dict><key>cell</key><string>PSGroupCell</string></dict>"));
    useBundle();
    test::CaptureStderr log;
    NSArray* list = pane->loadSpecifiersFromPlistName("Test", target.get());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 1u);
    EXPECT_EQ(log.logMessages(),
              std::vector<std::string>{
                  "specifier list Test: item 0 is not a dictionary; it is left out"});
}

// setBundle is never called here, so the pane has no bundle. Only the number of lines is checked,
// not their wording.
TEST_F(SpecifierList, WithoutBundleThereIsNoList) {
    test::CaptureStderr log;
    EXPECT_EQ(pane->loadSpecifiersFromPlistName("Test", target.get()), nullptr);
    EXPECT_EQ(log.logMessages().size(), 1u);
}

} // namespace
