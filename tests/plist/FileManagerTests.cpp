// The file manager's existence test, inside the device root.
#include "PlistFixtures.h"

#include <Foundation/DeviceRoot+Testing.h>
#include <Foundation/DeviceRoot.h>
#include <Foundation/NSDictionary.h>
#include <Foundation/NSFileManager.h>
#include <Foundation/NSString.h>

#include <functional>

namespace fs = std::filesystem;
using plisttest::DeviceRootTest;

class FileManager : public DeviceRootTest {};

TEST_F(FileManager, FileExistsAtPath) {
    fs::path prefs = real("/var/mobile/Library/Preferences");
    fs::create_directories(prefs);
    test::writeFile(prefs / "file.plist", "x");
    fs::create_symlink("file.plist", prefs / "link.plist");
    fs::create_symlink("nowhere.plist", prefs / "dangling.plist");
    struct Case {
        const char* phonePath;
        bool exists;
        bool isDirectory;
    } cases[] = {
        {"/var/mobile/Library/Preferences/file.plist", true, false},
        {"/var/mobile/Library/Preferences", true, true},
        {"/var/mobile/Library/Preferences/link.plist", true, false},
        {"/var/mobile/Library/Preferences/dangling.plist", false, false},
        {"/var/mobile/Library/Preferences/absent.plist", false, false},
        {"", false, false},
    };
    NSFileManager* manager = NSFileManager::defaultManager();
    ASSERT_EQ(manager, NSFileManager::defaultManager());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phonePath);
        bool isDirectory = !c.isDirectory;
        EXPECT_EQ(manager->fileExistsAtPath(c.phonePath), c.exists);
        EXPECT_EQ(manager->fileExistsAtPath(c.phonePath, &isDirectory), c.exists);
        EXPECT_EQ(isDirectory, c.isDirectory);
    }
}

// The phone's paths land inside the device root, never at the real absolute path.
TEST_F(FileManager, PhonePathsResolveInsideTheDeviceRoot) {
    std::string phone = "/var/mobile/Library/Preferences/com.example.marrowfin-test.plist";
    fs::create_directories(real(phone).parent_path());
    NSDictionary::Storage entries{{"currency", NSString::stringWithUTF8String("EUR")}};
    ASSERT_TRUE(make<NSDictionary>(std::move(entries))->writeToFile(phone, true));
    EXPECT_TRUE(fs::is_regular_file(real(phone)));
    EXPECT_FALSE(fs::exists(phone));
    EXPECT_TRUE(NSFileManager::defaultManager()->fileExistsAtPath(phone));
    EXPECT_TRUE(NSDictionary::dictionaryWithContentsOfFile(phone));
}

// A phone path that climbs with ".." stops at the top of the device root, as in a chroot:
// reads, existence tests and writes all stay inside it. The root sits three folders deep
// in the scratch folder, so a path that got out would land in the scratch folder.
TEST_F(FileManager, DotDotNeverLeavesTheDeviceRoot) {
    test::TempDir scratch;
    fs::path root = scratch.path() / "a/b/device";
    fs::create_directories(root / "var/mobile/Library/Preferences");
    fs::create_directories(scratch.path() / "outside");
    test::writeFile(scratch.path() / "outside/x.plist",
                    "<plist><dict><key>currency</key><string>GBP</string></dict></plist>");
    DeviceRoot::set(root.string());
    const char* climbs[] = {
        "/../../../outside/x.plist",
        "/var/mobile/Library/Preferences/../../../../../../../outside/x.plist",
        "/var/../../../../outside/./x.plist",
        "/a/b/../../../../../outside/x.plist",
    };
    NSDictionary::Storage entries{{"currency", NSString::stringWithUTF8String("EUR")}};
    Ref<NSDictionary> settings = make<NSDictionary>(std::move(entries));
    for (const char* phone : climbs) {
        SCOPED_TRACE(phone);
        EXPECT_EQ(DeviceRoot::resolve(phone), (root / "outside/x.plist").string());
        fs::remove_all(root / "outside");
        EXPECT_FALSE(NSFileManager::defaultManager()->fileExistsAtPath(phone));
        EXPECT_FALSE(NSDictionary::dictionaryWithContentsOfFile(phone)); // the one outside
        fs::create_directories(root / "outside");
        EXPECT_TRUE(settings->writeToFile(phone, true));
        EXPECT_TRUE(settings->writeToFile(phone, false));
        Ref<NSDictionary> read = NSDictionary::dictionaryWithContentsOfFile(phone);
        ASSERT_TRUE(read);
        EXPECT_EQ(NSDescription(read->objectForKey("currency")), "EUR");
        EXPECT_EQ(test::readFile(scratch.path() / "outside/x.plist"),
                  "<plist><dict><key>currency</key><string>GBP</string></dict></plist>");
        EXPECT_EQ(listing(scratch.path()), "a outside");
    }
    // What stays as it was: the top itself, a folder's trailing slash, a relative path.
    EXPECT_EQ(DeviceRoot::resolve("/"), root.string() + "/");
    EXPECT_EQ(DeviceRoot::resolve("/.."), root.string() + "/");
    EXPECT_EQ(DeviceRoot::resolve("/var/mobile/../mobile/"), root.string() + "/var/mobile/");
    EXPECT_EQ(DeviceRoot::resolve("relative/../x"), "relative/../x");
}

// Symbolic links inside the device root are followed as in a chroot: an absolute target is
// taken from the root, and ".." stops at its top, so no link leads out. Reads, existence
// tests and both kinds of write are checked, by the kernel's resolution and by the walk used
// where the kernel lacks it. Outside the root sits a folder with a settings file that no
// case may read or change.
TEST_F(FileManager, SymbolicLinksNeverLeaveTheDeviceRoot) {
    test::TempDir scratch;
    const fs::path root = scratch.path() / "device";
    const fs::path outside = scratch.path() / "outside";
    const std::string outsideList =
        "<plist><dict><key>currency</key><string>GBP</string></dict></plist>";
    const std::string phone = "/var/mobile/Library/Preferences/org.marrowfin.prefs.plist";
    const fs::path library = root / "var/mobile/Library";
    struct Case {
        const char* name;
        std::function<void()> lay; // the links, inside a fresh root
        const char* reads;         // the currency read back before the write; null: nothing
        bool written;              // whether an atomic write succeeds (and then reads back)
    } cases[] = {
        {"preferences folder linked to a folder outside",
         [&] { fs::create_directory_symlink(outside, library / "Preferences"); }, nullptr, false},
        {"settings file linked to a file outside",
         [&] {
             fs::create_directories(library / "Preferences");
             fs::create_symlink(outside / "x.plist",
                                library / "Preferences" / fs::path(phone).filename());
         },
         nullptr, true}, // the link itself is replaced
        {"relative link climbing out with ..",
         [&] { fs::create_directory_symlink("../../../../outside", library / "Preferences"); },
         nullptr, false},
        {"absolute link pointing inside",
         [&] {
             fs::create_directories(library / "Real");
             test::writeFile(library / "Real" / fs::path(phone).filename(),
                             "<plist><dict><key>currency</key><string>EUR</string></dict></plist>");
             fs::create_directory_symlink("/var/mobile/Library/Real", library / "Preferences");
         },
         "EUR", true},
        {"relative link pointing inside",
         [&] {
             fs::create_directories(library / "Real");
             test::writeFile(library / "Real/x.plist",
                             "<plist><dict><key>currency</key><string>JPY</string></dict></plist>");
             fs::create_directories(library / "Preferences");
             fs::create_symlink("../Real/x.plist",
                                library / "Preferences" / fs::path(phone).filename());
         },
         "JPY", true},
        {"links in a loop",
         [&] {
             fs::create_directory_symlink("Loop", library / "Preferences");
             fs::create_directory_symlink("Preferences", library / "Loop");
         },
         nullptr, false},
        {"a link to itself as the settings file",
         [&] {
             fs::create_directories(library / "Preferences");
             fs::create_symlink(fs::path(phone).filename(),
                                library / "Preferences" / fs::path(phone).filename());
         },
         nullptr, true},
    };
    NSDictionary::Storage entries{{"currency", NSString::stringWithUTF8String("CHF")}};
    Ref<NSDictionary> settings = make<NSDictionary>(std::move(entries));
    for (bool walk : {false, true}) {
        DeviceRoot::setWalkWithoutKernelHelpForTesting(walk);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (walk ? ", walked" : ", by the kernel"));
            fs::remove_all(root);
            fs::remove_all(outside);
            fs::create_directories(library);
            fs::create_directories(outside);
            test::writeFile(outside / "x.plist", outsideList);
            fs::copy_file(outside / "x.plist", outside / fs::path(phone).filename());
            DeviceRoot::set(root.string());
            c.lay();

            Ref<NSDictionary> read = NSDictionary::dictionaryWithContentsOfFile(phone);
            EXPECT_EQ(read ? NSDescription(read->objectForKey("currency")) : "",
                      c.reads ? c.reads : "");
            EXPECT_EQ(NSFileManager::defaultManager()->fileExistsAtPath(phone), c.reads != nullptr);
            EXPECT_EQ(settings->writeToFile(phone, true), c.written);
            if (c.written) {
                Ref<NSDictionary> back = NSDictionary::dictionaryWithContentsOfFile(phone);
                ASSERT_TRUE(back);
                EXPECT_EQ(NSDescription(back->objectForKey("currency")), "CHF");
            }
            settings->writeToFile(phone, false);
            EXPECT_EQ(listing(outside), "org.marrowfin.prefs.plist x.plist");
            EXPECT_EQ(test::readFile(outside / "x.plist"), outsideList);
            EXPECT_EQ(test::readFile(outside / fs::path(phone).filename()), outsideList);
            EXPECT_EQ(listing(scratch.path()), "device outside");
        }
    }
    DeviceRoot::setWalkWithoutKernelHelpForTesting(false);
}
