// A host's first run: the bundles laid into the device root when missing or older, and a
// currency chosen from the user's locale.
#include "FirstRun.h"
#include "DeviceFixture.h"
#include "Installer.h"
#include "Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

// These paths are as seen inside the device root; each test passes them through device.real to
// reach the file on disk.
const std::string kWidgetBundle = "/System/Library/WeeAppPlugins/Marrowfin.bundle";
const std::string kPrefsBundle = "/Library/PreferenceBundles/MarrowfinPrefs.bundle";

// The widget host run once, with no market: it lays out what is missing, shows the widget,
// and prints its lines.
test::ProcessResult widgetOnce(const test::DeviceFixture& device) {
    // Only the device root changes between calls, so a second call on the same fixture sees
    // whatever the first call laid out.
    return test::runProcess({test::marrowfinProgram(), "widget", "--device-root", device.root(),
                             "--no-autostart", "--once"});
}

// Rewrites only the text between the <string> tags after the CFBundleVersion key and leaves the
// rest of Info.plist as it was.
void setBundleVersion(const test::DeviceFixture& device, const std::string& bundle,
                      const std::string& version) {
    const std::filesystem::path info = device.real(bundle + "/Info.plist");
    std::string text = test::readFile(info);
    const std::string key = "<key>CFBundleVersion</key>";
    // If the key or its <string> is missing, open becomes npos, so close does too and the ASSERT
    // below ends the test (printing the file) before anything is written.
    const std::size_t open = text.find("<string>", text.find(key));
    const std::size_t close = text.find("</string>", open);
    ASSERT_NE(close, std::string::npos) << text;
    // Adding 8, the length of "<string>", skips the opening tag; e.g. open 40 and close 53 replace
    // the five characters from 48 to 52.
    text.replace(open + 8, close - open - 8, version);
    test::writeFile(info, text);
}

// Each case prepares a fresh fixture and runs the widget twice. The first run must name on stderr
// exactly the bundles it lays out, and the second must lay out nothing.
TEST(FirstRun, LaysOutMissingOrOlderBundlesAndLeavesTheSameVersionAlone) {
    const std::string picture = kWidgetBundle + "/Background.png";
    const struct {
        const char* name;
        std::function<void(const test::DeviceFixture&)> before;
        const char* said;       // the line on stderr, or "" for none
        bool pictureIsTheUsers; // the picture the user put there is still there
    } cases[] = {
        {"a fresh device root", [](const test::DeviceFixture&) {},
         "laid Marrowfin and MarrowfinPrefs into ", false},
        {"the same version, with a picture of the user's",
         [&](const test::DeviceFixture& d) {
             d.installBundles();
             // The bundles are at the shipped version, so the run must replace neither them nor
             // the user's picture.
             test::writeFile(d.real(picture), "the user's own picture");
         },
         "", true},
        {"an older widget",
         [&](const test::DeviceFixture& d) {
             d.installBundles();
             // Version "0" is older than the shipped widget, so the whole widget bundle is laid
             // out again and the user's picture is overwritten.
             setBundleVersion(d, kWidgetBundle, "0");
             test::writeFile(d.real(picture), "the user's own picture");
         },
         "laid Marrowfin into ", false},
        {"a newer pane",
         [&](const test::DeviceFixture& d) {
             d.installBundles();
             // A pane newer than the shipped one is neither replaced nor reported.
             setBundleVersion(d, kPrefsBundle, "99.1");
         },
         "", false},
        {"the pane's registration missing",
         [&](const test::DeviceFixture& d) {
             d.installBundles();
             // Removing just the pane's registration plist is enough to have the prefs bundle laid
             // out again.
             std::filesystem::remove(
                 d.real("/Library/PreferenceLoader/Preferences/MarrowfinPrefs.plist"));
         },
         "laid MarrowfinPrefs into ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::DeviceFixture device;
        c.before(device);
        // The settings are written after the case's setup and read back here, so the check below
        // can prove the run left them byte for byte the same.
        device.setSettingsFile("<plist version=\"1.0\"><dict/></plist>");
        const std::string settings = test::readFile(
            device.real("/var/mobile/Library/Preferences/org.marrowfin.prefs.plist"));

        test::ProcessResult run = widgetOnce(device);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.out, "Please wait\n"); // the widget chooses no currency of its own
        // An empty said marks a case that expects no line mentioning "laid" at all.
        if (*c.said)
            EXPECT_NE(run.err.find(std::string("marrowfin widget: ") + c.said + device.root()),
                      std::string::npos)
                << run.err;
        else
            EXPECT_EQ(run.err.find("laid"), std::string::npos) << run.err;
        // In cases that never write the user's text, such as the fresh root, this comparison must
        // come out false.
        EXPECT_EQ(test::readFile(device.real(picture)) == "the user's own picture",
                  c.pictureIsTheUsers);
        EXPECT_TRUE(
            std::filesystem::is_regular_file(device.real(kPrefsBundle + "/MarrowfinPrefs")));
        EXPECT_EQ(test::readFile(
                      device.real("/var/mobile/Library/Preferences/org.marrowfin.prefs.plist")),
                  settings);

        // A second run finds everything in place.
        test::ProcessResult again = widgetOnce(device);
        EXPECT_EQ(again.err.find("laid"), std::string::npos) << again.err;
    }
}

// Versions compare field by field as numbers, so 1.9 is older than 1.10. A missing field counts as
// zero: 1 equals 1.0 but is older than 1.0.1. Leading zeros do not count, so 010 is not older than
// 9, and an empty version is older than 1.
TEST(FirstRun, VersionsCompareByTheirNumbers) {
    const struct {
        const char* a;
        const char* b;
        bool older;
    } cases[] = {
        {"1", "2", true},      {"2", "1", false},      {"1", "1", false},
        {"1.9", "1.10", true}, {"1.10", "1.9", false}, {"1", "1.0", false},
        {"1", "1.0.1", true},  {"", "1", true},        {"0.1.0", "0.1.0", false},
        {"1.a", "1.b", true},  {"010", "9", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Installer::versionIsOlder(c.a, c.b), c.older);
    }
}

// The first of LC_ALL, LC_MONETARY and LANG that is not empty decides (sv_SE beats de_CH, which
// beats en_US). The encoding and @modifier are ignored, and a locale with no known code (en_IN, C)
// or none at all gives an empty string.
TEST(FirstRun, TheLocaleNamesTheCurrency) {
    const struct {
        const char* all;
        const char* monetary;
        const char* lang;
        const char* currency;
    } cases[] = {
        {"", "", "de_DE.UTF-8", "EUR"},
        {"", "", "en_GB.UTF-8", "GBP"},
        {"", "", "ja_JP.eucJP", "JPY"},
        {"", "", "fr_FR@euro", "EUR"},
        {"", "", "ru_RU", "RUB"},
        {"", "", "en_IN.UTF-8", ""},
        {"", "", "C.UTF-8", ""},
        {"", "", "", ""},
        {"", "de_CH.UTF-8", "en_US", "CHF"},
        {"sv_SE.UTF-8", "de_CH", "en_US", "SEK"},
    };
    // setenv with overwrite replaces the previous case's values. After the loop the three
    // variables are unset so that later tests do not inherit them.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.all) + "|" + c.monetary + "|" + c.lang);
        ::setenv("LC_ALL", c.all, 1);
        ::setenv("LC_MONETARY", c.monetary, 1);
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(FirstRun::localeCurrency(), c.currency);
    }
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MONETARY");
    ::unsetenv("LANG");
}

} // namespace
