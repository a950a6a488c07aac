// The store's files as the file system holds them: only plain files are used, a path is always a
// file name, and a reader's copy changes nothing beside the store.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "TestSupport.h"
#include "engine/base/Log.h"
#include "engine/base/SettingsStore.h"
#include "support/FolderFingerprint.h"

namespace {

using engine::SettingsStore;
using testsupport::folderFingerprint;
using testsupport::TempDir;

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// Makes a store with one value and closes it, so its journal and index are gone.
void makeStore(const std::string& path, const std::string& value) {
    auto store = SettingsStore::open(path);
    ASSERT_TRUE(store) << store.error();
    store.value()->setStringForKey("note", value);
}

class StoreFilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        SettingsStore::setDataDirectory("");
        // Never leave the shared store pointing at a folder of this test.
        ASSERT_TRUE(SettingsStore::reopenShared(":memory:").ok());
    }
    TempDir dir_;
};

TEST_F(StoreFilesTest, LinksInPlaceOfTheStoreItsJournalOrItsIndexAreRefusedAndWhatTheyPointAtIsLeftAlone) {
    const struct {
        const char* link;  // the name in the data folder that is a link
        bool storeFirst;   // a plain store is in place beside it
        bool targetExists;
    } cases[] = {
        {"settings.sqlite", false, true},      // at another player's store
        {"settings.sqlite", false, false},     // at a name where a store would be created
        {"settings.sqlite-wal", true, true},   // the journal at someone's file
        {"settings.sqlite-wal", true, false},  // the journal at a free name
        {"settings.sqlite-shm", true, true},   // the index at someone's file
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.link << (c.targetExists ? " to a file" : " to nothing"));
        const std::string data = dir_.file("data" + std::to_string(round));
        const std::string outside = dir_.file("outside" + std::to_string(round));
        ++round;
        ASSERT_TRUE(std::filesystem::create_directories(outside));
        const std::string path = data + "/settings.sqlite";
        if (c.storeFirst) makeStore(path, "ours");
        ASSERT_TRUE(std::filesystem::create_directories(data) || std::filesystem::is_directory(data));
        const std::string target = outside + "/target";
        if (c.targetExists) {
            if (std::string(c.link) == "settings.sqlite") {
                makeStore(target, "someone else's");
            } else {
                ASSERT_TRUE(enginetest::writeFile(target, "someone's notes"));
            }
        }
        ASSERT_EQ(::symlink(target.c_str(), (data + "/" + c.link).c_str()), 0);
        const std::string outsideBefore = folderFingerprint(outside);
        const std::string dataBefore = folderFingerprint(data);

        for (const char* how : {"open", "openCopy"}) {
            engine::LogCapture capture;
            auto opened =
                std::string(how) == "open" ? SettingsStore::open(path) : SettingsStore::openCopy(path);
            ASSERT_FALSE(opened.ok()) << how;
            EXPECT_EQ(opened.error().rfind(path + ": ", 0), 0u) << opened.error();
            EXPECT_NE(opened.error().find("symbolic link"), std::string::npos) << opened.error();
            if (std::string(c.link) != "settings.sqlite") {
                EXPECT_NE(opened.error().find(c.link), std::string::npos) << opened.error();
            }
            EXPECT_EQ(capture.lines().size(), 1u) << how;
        }
        // The shared store takes nothing through the link and moves nothing aside.
        SettingsStore::setDataDirectory(data);
        {
            engine::LogCapture capture;
            EXPECT_EQ(SettingsStore::getInstance().path(), ":memory:");
        }
        EXPECT_NE(SettingsStore::sharedFallbackReason().find("symbolic link"), std::string::npos)
            << SettingsStore::sharedFallbackReason();
        EXPECT_EQ(folderFingerprint(outside), outsideBefore);
        EXPECT_EQ(folderFingerprint(data), dataBefore);
    }
}

TEST_F(StoreFilesTest, NamesThatLookLikeUrisAreFileNamesInTheCurrentFolder) {
    const std::string previous = std::filesystem::current_path();
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    const char* paths[] = {
        "file:y#z/settings.sqlite",            // read as a URI: the file "y"
        "file:y?mode=memory/settings.sqlite",  // read as a URI: an unknown mode
        "file:y%41/settings.sqlite",           // read as a URI: the folder "yA"
        "file:bare.sqlite",                    // read as a URI: "bare.sqlite"
        "file:/absolute/settings.sqlite",      // read as a URI: a file at the root
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const std::string name = path;
        {
            auto store = SettingsStore::open(name);
            ASSERT_TRUE(store) << store.error();
            store.value()->setIntegerForKey("kept", 7);
        }
        {
            auto again = SettingsStore::open(name);
            ASSERT_TRUE(again) << again.error();
            EXPECT_EQ(again.value()->getIntegerForKey("kept"), 7) << "not kept in a file";
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_.file(name)));
        const std::string top = name.substr(0, name.find('/'));
        EXPECT_EQ(namesIn(dir_.path()), std::set<std::string>{top});
        std::filesystem::remove_all(dir_.file(top));
    }
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists("/absolute/settings.sqlite"));
}

TEST_F(StoreFilesTest, ANewStoreIsNeverSeenEmptyEvenWhenTheDiskIsFullAsItIsMade) {
    const std::string folder = dir_.file("data");
    const std::string path = folder + "/settings.sqlite";
    {
        // No room for a single byte, as on a full disk.
        rlimit previous{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previous), 0);
        auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
        rlimit none = previous;
        none.rlim_cur = 0;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &none), 0);
        engine::LogCapture capture;
        auto opened = SettingsStore::open(path);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &previous), 0);
        ::signal(SIGXFSZ, previousHandler);
        EXPECT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().rfind(path + ": ", 0), 0u) << opened.error();
    }
    EXPECT_EQ(namesIn(folder), std::set<std::string>{}) << "an empty store was left behind";

    auto store = SettingsStore::open(path);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(enginetest::readFile(path).substr(0, 16), std::string("SQLite format 3", 16));
    EXPECT_EQ(namesIn(folder).count("settings.sqlite"), 1u);
    store.value()->setIntegerForKey("coins", 5);
    EXPECT_EQ(store.value()->getIntegerForKey("coins"), 5);
    for (const std::string& name : namesIn(folder))
        EXPECT_EQ(name.find(".new-"), std::string::npos) << name << " was left behind";
}

TEST_F(StoreFilesTest, AReadersCopyHoldsWhatTheJournalHoldsAndChangesNothingBesideTheStore) {
    const std::string path = dir_.file("data/settings.sqlite");
    auto writer = SettingsStore::open(path);
    ASSERT_TRUE(writer) << writer.error();
    // Left in the journal: no flush moves it into the store file while the writer stays open.
    writer.value()->setStringForKey("marker", "only-in-the-journal");
    writer.value()->setIntegerForKey("coins", 40);
    ASSERT_TRUE(std::filesystem::exists(path + "-wal"));
    ASSERT_EQ(enginetest::readFile(path).find("only-in-the-journal"), std::string::npos);
    const std::string before = folderFingerprint(dir_.file("data"));

    auto copy = SettingsStore::openCopy(path);
    ASSERT_TRUE(copy) << copy.error();
    EXPECT_EQ(copy.value()->path(), path);
    EXPECT_EQ(copy.value()->getStringForKey("marker"), "only-in-the-journal");
    EXPECT_EQ(copy.value()->getIntegerForKey("coins"), 40);
    // Writes stay in the copy; the file's later writes do not reach it.
    copy.value()->setIntegerForKey("coins", 1);
    EXPECT_TRUE(copy.value()->transact([&] { copy.value()->setIntegerForKey("gems", 2); }).ok());
    // Before the writer reads again: its own reads mark its index.
    EXPECT_EQ(folderFingerprint(dir_.file("data")), before);
    EXPECT_EQ(writer.value()->getIntegerForKey("coins"), 40);
    EXPECT_FALSE(writer.value()->hasKey("gems"));
    writer.value()->setIntegerForKey("coins", 41);
    EXPECT_EQ(copy.value()->getIntegerForKey("coins"), 1);

    // Nothing is made for a store that is not there.
    engine::LogCapture capture;
    auto missing = SettingsStore::openCopy(dir_.file("none/settings.sqlite"));
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("No such file"), std::string::npos) << missing.error();
    EXPECT_FALSE(std::filesystem::exists(dir_.file("none")));
}

}  // namespace
