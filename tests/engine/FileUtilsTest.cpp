/*
 * Checks how FileUtils turns a name into a path, and the path into bytes or a dictionary. Tests
 * write files below root(), set search paths on the shared instance, and compare the path, content
 * or error that comes back. The later tests build on the look-up: readFile and readValueMap take
 * the same names and add size limits, parsing and error texts. Where a failure is expected, a
 * LogCapture is alive during the call, both to collect the line and to compare it with the
 * returned error.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/PropertyList.h"

namespace {

using engine::FileUtils;
using engine::Variant;
using engine::VariantList;
using engine::VariantMap;
using enginetest::writeFile;
using testsupport::TempDir;

// Gives each test its own resource root and puts the shared instance back afterwards.
class FileUtilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both settings are read before either is changed, so TearDown goes back to what was there
        // before this test.
        savedPaths_ = files().getSearchPaths();
        savedRoot_ = files().getResourceRoot();
        files().setResourceRoot(dir_.path());
        // With no search paths a relative name can be found in the root alone, until a test sets
        // its own.
        files().setSearchPaths({});
    }
    void TearDown() override {
        files().setSearchPaths(savedPaths_);
        files().setResourceRoot(savedRoot_);
    }
    static FileUtils& files() { return FileUtils::getInstance(); }
    // Ends in a slash, as getResourceRoot() returns it, so file names can be appended directly.
    std::string root() const { return dir_.path() + "/"; }

    // Destroyed after TearDown has run, so the shared instance no longer points here when the
    // folder goes.
    TempDir dir_;
    std::vector<std::string> savedPaths_;
    std::string savedRoot_;
};

TEST_F(FileUtilsTest, SearchPathsAreStoredWithATrailingSlashAndWithoutRepeats) {
    // Covers a bare name, one that has its slash already, an absolute path and an empty entry,
    // which is stored as "./".
    files().setSearchPaths({"a", "b/", "/abs/c", ""});
    EXPECT_EQ(files().getSearchPaths(), (std::vector<std::string>{"a/", "b/", "/abs/c/", "./"}));
    // "a" is already held as "a/", so this adds nothing: repeats are judged after the slash is
    // added. The true on the next call puts its path at the front; without it a path goes to the
    // end.
    files().addSearchPath("a");
    files().addSearchPath("first", true);
    files().addSearchPath("last");
    EXPECT_EQ(files().getSearchPaths(),
              (std::vector<std::string>{"first/", "a/", "b/", "/abs/c/", "./", "last/"}));
    EXPECT_EQ(files().getResourceRoot(), root());
}

TEST_F(FileUtilsTest, FirstSearchPathHoldingTheFileWins) {
    ASSERT_TRUE(writeFile(root() + "hd/Reel.plist", "hd"));
    ASSERT_TRUE(writeFile(root() + "sd/Reel.plist", "sd"));
    ASSERT_TRUE(writeFile(root() + "sd/OnlySd.plist", "sd only"));

    files().setSearchPaths({"hd", "sd"});
    EXPECT_EQ(files().fullPathForFilename("Reel.plist"), root() + "hd/Reel.plist");
    // "hd" has no such file, so the look-up moves on to the second path.
    EXPECT_EQ(files().fullPathForFilename("OnlySd.plist"), root() + "sd/OnlySd.plist");

    // Same names, reversed order. An answer remembered from the look-ups above would still point
    // into "hd".
    files().setSearchPaths({"sd", "hd"});
    EXPECT_EQ(files().fullPathForFilename("Reel.plist"), root() + "sd/Reel.plist");

    files().setSearchPaths({"sd"});
    files().addSearchPath("hd", true);
    EXPECT_EQ(files().fullPathForFilename("Reel.plist"), root() + "hd/Reel.plist");
    // Reading goes through the same look-up, so the content is that of the front path.
    EXPECT_EQ(files().readFile("Reel.plist").value(), "hd");
}

TEST_F(FileUtilsTest, RelativePathsFollowTheRootAbsoluteOnesDoNot) {
    TempDir elsewhere;
    ASSERT_TRUE(writeFile(elsewhere.file("fonts/Title.ttf"), "font"));
    ASSERT_TRUE(writeFile(root() + "data/Levels.plist", "levels"));
    // One relative path and one absolute path, so the two kinds are resolved side by side.
    files().setSearchPaths({"data", elsewhere.file("fonts")});
    EXPECT_EQ(files().fullPathForFilename("Levels.plist"), root() + "data/Levels.plist");
    EXPECT_EQ(files().fullPathForFilename("Title.ttf"), elsewhere.file("fonts/Title.ttf"));

    // Moving the root moves the relative paths with it, whenever it is set.
    TempDir otherRoot;
    ASSERT_TRUE(writeFile(otherRoot.file("data/Levels.plist"), "other levels"));
    // The search paths are not set again, so the relative "data" has to be joined to the new root.
    files().setResourceRoot(otherRoot.path());
    EXPECT_EQ(files().fullPathForFilename("Levels.plist"), otherRoot.file("data/Levels.plist"));
}

TEST_F(FileUtilsTest, FallsBackToTheRootButNotToTheWorkingDirectory) {
    ASSERT_TRUE(writeFile(root() + "AtRoot.txt", "root"));
    // A search path that does not exist is no error; the look-up goes on to the root.
    files().setSearchPaths({"missing-folder"});
    EXPECT_EQ(files().fullPathForFilename("AtRoot.txt"), root() + "AtRoot.txt");

    TempDir working;
    ASSERT_TRUE(writeFile(working.file("Stray.txt"), "stray"));
    std::string before = std::filesystem::current_path().string();
    ASSERT_EQ(::chdir(working.path().c_str()), 0);
    // The working directory belongs to the whole process, so the answer is kept and the directory
    // put back before the answer is checked. A failed check then cannot leave later tests inside a
    // deleted folder.
    std::string found = files().fullPathForFilename("Stray.txt");
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_EQ(found, "");
}

TEST_F(FileUtilsTest, OnlyRegularFilesMatch) {
    std::filesystem::create_directories(root() + "first/Thing.plist");  // a folder with the name
    ASSERT_TRUE(writeFile(root() + "second/Thing.plist", "file"));
    // The folder comes first, so stopping at any entry with the right name would return
    // "first/Thing.plist".
    files().setSearchPaths({"first", "second"});
    EXPECT_EQ(files().fullPathForFilename("Thing.plist"), root() + "second/Thing.plist");
    EXPECT_FALSE(files().isFileExist("first"));
    EXPECT_FALSE(files().isFileExist(""));
    // An empty name must not come back as the root folder itself.
    EXPECT_EQ(files().fullPathForFilename(""), "");
}

TEST_F(FileUtilsTest, AbsoluteNamesAreCheckedAsIs) {
    ASSERT_TRUE(writeFile(root() + "data/Abs.txt", "abs"));
    files().setSearchPaths({"data"});
    EXPECT_EQ(files().fullPathForFilename(root() + "data/Abs.txt"), root() + "data/Abs.txt");
    // "data" followed by "/Abs.txt" would name the file written above, so an absolute name that
    // was wrongly joined to a search path would be found here.
    EXPECT_EQ(files().fullPathForFilename("/Abs.txt"), "");
    EXPECT_TRUE(files().isFileExist(root() + "data/Abs.txt"));
    engine::LogCapture capture;
    auto missing = files().readFile(root() + "nope.txt");
    // An absolute name gets a plain "not found"; the failure table further down shows a relative
    // one adding "along the search paths".
    EXPECT_EQ(missing.error(), root() + "nope.txt: not found");
}

TEST_F(FileUtilsTest, ReadFileReturnsEveryByte) {
    // The length is given because a C string would end at the NUL after "head": 4 + 1 + 3 + 1 + 2
    // + 4 = 15 bytes. The \r\n also shows that line ends are not translated.
    std::string bytes("head\0mid\xFF\r\ntail", 15);
    ASSERT_TRUE(writeFile(root() + "blob.bin", bytes));
    ASSERT_TRUE(writeFile(root() + "empty.bin", ""));
    auto read = files().readFile("blob.bin");
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), bytes);
    // An empty file is a successful read here, while readValueMap refuses it as "empty file".
    auto empty = files().readFile("empty.bin");
    ASSERT_TRUE(empty.ok()) << empty.error();
    EXPECT_EQ(empty.value(), "");
}

TEST_F(FileUtilsTest, FilesOverTheLimitAreRefused) {
    // 64 * 2^20 = 67108864 bytes. The limit is inclusive: a file of exactly this size is read and
    // one byte more is refused.
    const std::uintmax_t limit = 64u << 20;
    ASSERT_TRUE(writeFile(root() + "atLimit.bin", ""));
    ASSERT_TRUE(writeFile(root() + "overLimit.bin", ""));
    std::filesystem::resize_file(root() + "atLimit.bin", limit);  // sparse: costs no disk
    std::filesystem::resize_file(root() + "overLimit.bin", limit + 1);

    auto atLimit = files().readFile("atLimit.bin");
    ASSERT_TRUE(atLimit.ok()) << atLimit.error();
    EXPECT_EQ(atLimit.value().size(), limit);

    engine::LogCapture capture;
    auto over = files().readFile("overLimit.bin");
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), "overLimit.bin: larger than 64 MiB, refused");
    // Comparing the whole list shows that the error was logged once and in the same words.
    EXPECT_EQ(capture.lines(), std::vector<std::string>{over.error()});
    // The same file meets the smaller limit for property lists, so the message names 8 MiB rather
    // than 64.
    EXPECT_EQ(files().readValueMap("overLimit.bin").error(), "overLimit.bin: larger than 8 MiB, refused");
}

TEST_F(FileUtilsTest, ReadValueMapReadsXmlAndBinaryDictionaries) {
    // This local hides the fixture's root(), which is why the calls below go through this->.
    Variant root(
        VariantMap{{"name", Variant("Deluxe")}, {"reels", Variant(VariantList{Variant(1), Variant(2)})}});
    ASSERT_TRUE(writeFile(this->root() + "x.plist", engine::writeXmlPropertyList(root)));
    ASSERT_TRUE(writeFile(this->root() + "b.plist", engine::writeBinaryPropertyList(root)));
    for (const char* name : {"x.plist", "b.plist"}) {
        auto map = files().readValueMap(name);
        ASSERT_TRUE(map.ok()) << map.error();
        // Wrapped in a Variant to compare the whole tree at once. The next line asks the same of
        // the call that returns a bare map instead of a result.
        EXPECT_EQ(Variant(map.value()), root) << name;
        EXPECT_EQ(Variant(files().getValueMapFromFile(name)), root) << name;
    }
}

// Files read again and again are parsed once per text; every change to a file is read as it now is.
TEST_F(FileUtilsTest, ReadValueMapReadsAChangedFileAsItNowIs) {
    auto dictionary = [](int reels) {
        return engine::writeXmlPropertyList(Variant(VariantMap{{"reels", Variant(reels)}}));
    };
    // Gives back either the number as text or the error, so one table column can expect both. The
    // capture keeps the line logged for the broken step out of the test output.
    auto reelsRead = [&](const char* name) -> std::string {
        engine::LogCapture quiet;
        auto map = files().readValueMap(name);
        if (!map) return map.error();
        return std::to_string(engine::valueForKey(map.value(), "reels").asInt());
    };
    const struct {
        const char* name;
        std::string text;
        std::string read;
    } steps[] = {
        {"first read", dictionary(3), "3"},
        {"read again", dictionary(3), "3"},
        {"a changed value", dictionary(5), "5"},
        {"the same value in binary",
         engine::writeBinaryPropertyList(Variant(VariantMap{{"reels", Variant(5)}})), "5"},
        {"broken", "<plist><dict><key>reels", "M.plist: "},
        {"back as it was", dictionary(3), "3"},
    };
    // Each step overwrites the same file, so the path stays the same while the text changes. A
    // result remembered by name alone would still say 3 at the "a changed value" step.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(writeFile(root() + "M.plist", step.text));
        // Compares just the start: for the broken step the file name is checked and the parser's
        // wording is left open.
        EXPECT_EQ(reelsRead("M.plist").substr(0, step.read.size()), step.read);
    }

    // A map handed out is the caller's own: changing it changes nothing read later.
    auto mine = files().readValueMap("M.plist");
    ASSERT_TRUE(mine.ok());
    // If the returned map shared its storage with a kept copy, the 99 would show up in the next
    // read.
    mine.value()["reels"] = Variant(99);
    EXPECT_EQ(reelsRead("M.plist"), "3");

    // More files than are kept: the first still reads right after the others pushed it out.
    for (int n = 0; n < 40; ++n) {
        const std::string name = "Other" + std::to_string(n) + ".plist";
        // Values run from 100 to 139, so an answer that belongs to another file cannot pass for
        // the right one.
        ASSERT_TRUE(writeFile(root() + name, dictionary(100 + n)));
        EXPECT_EQ(reelsRead(name.c_str()), std::to_string(100 + n));
    }
    EXPECT_EQ(reelsRead("M.plist"), "3");
}

TEST_F(FileUtilsTest, ReadValueMapFailuresNameTheFileAndAreLoggedOnce) {
    ASSERT_TRUE(writeFile(root() + "Levels.plist", "this is not a plist"));
    ASSERT_TRUE(
        writeFile(root() + "X.plist", engine::writeXmlPropertyList(Variant(VariantList{Variant(1)}))));
    ASSERT_TRUE(writeFile(root() + "N.plist", engine::writeBinaryPropertyList(Variant(7))));
    ASSERT_TRUE(writeFile(root() + "Empty.plist", ""));
    std::string deep;
    // The dictionaries are not closed, yet the table expects the nesting error: the depth check
    // speaks before the missing tags do.
    for (int i = 0; i < 1000; ++i) deep += "<dict><key>k</key>";
    ASSERT_TRUE(writeFile(root() + "Deep.plist", "<plist>" + deep + "</plist>"));
    // Property lists are held to 8 MiB before a byte is read: one at the cap is read and parsed.
    ASSERT_TRUE(writeFile(root() + "AtCap.plist", ""));
    ASSERT_TRUE(writeFile(root() + "OverCap.plist", ""));
    // resize_file fills the file with zero bytes. AtCap.plist thus passes the size check and fails
    // later as "not a property list", while one byte more is refused for its size.
    std::filesystem::resize_file(root() + "AtCap.plist", engine::kMaxPropertyListFileBytes);
    std::filesystem::resize_file(root() + "OverCap.plist", engine::kMaxPropertyListFileBytes + 1);
    std::string many = "<plist><array>";
    // 2^20 values plus the array around them make 1048577 objects, one too many. At 7 bytes each
    // the text is about 7.3 million bytes, below the 8 MiB cap, so the object count is what
    // refuses it.
    for (int i = 0; i < (1 << 20); ++i) many += "<true/>";
    ASSERT_TRUE(writeFile(root() + "Many.plist", many + "</array></plist>"));

    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"DeluxSlotItems.plist", "DeluxSlotItems.plist: not found along the search paths"},
        {"Levels.plist", "Levels.plist: not a property list"},
        {"X.plist", "X.plist: root is an array, expected a dictionary"},
        {"N.plist", "N.plist: root is an integer, expected a dictionary"},
        {"Empty.plist", "Empty.plist: empty file"},
        {"Deep.plist", "Deep.plist: nesting deeper than 256 levels"},
        {"AtCap.plist", "AtCap.plist: not a property list"},
        {"OverCap.plist", "OverCap.plist: larger than 8 MiB, refused"},
        {"Many.plist", "Many.plist: more than 1048576 objects"},
    };
    for (const auto& c : cases) {
        engine::LogCapture capture;
        auto map = files().readValueMap(c.name);
        ASSERT_FALSE(map.ok()) << c.name;
        EXPECT_EQ(map.error(), c.error);
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.error});

        // Starts the count again for the second reader, which reports a failure as an empty map
        // and a log line, not as a returned error.
        capture.clear();
        EXPECT_TRUE(files().getValueMapFromFile(c.name).empty());
        EXPECT_EQ(capture.lines(), std::vector<std::string>{c.error});
    }
}

}  // namespace
