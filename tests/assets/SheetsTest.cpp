/*
 * Checks the built sprite sheets and full-size pictures in three resolution buckets, first as
 * plain files and then through the engine. The plain tests parse each index into named rectangles
 * and compare them with the frames the game needs, with the texture's real size and with the same
 * frames in the other buckets. The engine tests switch the content scale and search paths per
 * bucket and expect equal sizes in points and correct file lookups. Those settings live in shared
 * singletons, so a fixture saves them before each engine test and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BuiltResources.h"
#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/ImageHeader.h"
#include "engine/scene/SpriteFrameCache.h"

namespace {
namespace fs = std::filesystem;
using namespace assettest;

// A frame's place in its sheet, in texture pixels as the index states it, not in points.
struct Rect {
    int x, y, w, h;
};

// Keying by name lets tests look frames up across buckets. An index that could not be read arrives
// as an empty map, after readPlist has already recorded the failure.
std::map<std::string, Rect> framesOf(const engine::VariantMap& index) {
    std::map<std::string, Rect> frames;
    for (const auto& [name, value] : engine::valueForKey(index, "frames").asMap()) {
        const engine::VariantMap& f = value.asMap();
        frames[name] = Rect{engine::valueForKey(f, "x").asInt(), engine::valueForKey(f, "y").asInt(),
                            engine::valueForKey(f, "w").asInt(), engine::valueForKey(f, "h").asInt()};
    }
    return frames;
}

// The frames the game's screens name, by the sheet that must hold them.
std::vector<std::pair<std::string, std::string>> requiredFrames() {
    std::vector<std::pair<std::string, std::string>> required{
        {"Popup.plist", "Popup_close.png"},
        {"Popup.plist", "Popup_soundon.png"},
        {"Popup.plist", "Popup_soundoff.png"},
        {"Popup.plist", "Popup_panel.png"},
        {"Lobby.plist", "Lobby_lock.png"},
        {"Lobby.plist", "Lobby_coinsPanel.png"},
        {"Lobby.plist", "Lobby_pointsPanel.png"},
        {"Lobby.plist", "Lobby_levelPanel.png"},
        {"Lobby.plist", "Lobby_leaderboard.png"},
        {"Lobby.plist", "Lobby_settings.png"},
        {"GiftBox.plist", "GiftBox_alert.png"},
        {"GiftBox.plist", "GiftBox_result.png"},
        {"GiftBox.plist", "GiftBox_coins.png"},
        {"GiftBox.plist", "GiftBox_double.png"},
        {"Match3.plist", "Match3_board.png"},
        {"Match3.plist", "Match3_tile.png"},
        {"RandomBox.plist", "RandomBox_box.png"},
        {"Wheel.plist", "Wheel_wheel.png"},
        {"Wheel.plist", "Wheel_pointer.png"},
        {"Wheel.plist", "Wheel_spin.png"},
        {"DoubleEarning.plist", "DoubleEarning_offer.png"},
        {"DoubleEarning.plist", "DoubleEarning_new.png"},
        {"DoubleEarning.plist", "DoubleEarning_added.png"},
        {"LevelUnlock.plist", "LevelUnlock_levelText.png"},
        {"LevelUnlock.plist", "LevelUnlock_creditsText.png"},
        {"LevelUnlock.plist", "LevelUnlock_machine.png"}};
    // These names are built in code because they follow a number: MatchGame_type_1.png to
    // MatchGame_type_6.png here, and 2x.png to 15x.png for the multipliers below.
    for (int type = 1; type <= 6; ++type) {
        required.emplace_back("Match3.plist", "MatchGame_type_" + std::to_string(type) + ".png");
    }
    for (int multiplier : {2, 4, 6, 8, 10, 15}) {
        required.emplace_back("RandomBox.plist", std::to_string(multiplier) + "x.png");
    }
    // Each machine adds nine fixed frames plus two per symbol id. For Delux and id 12 these are
    // Delux_slot_12.png and Delux_slot_12_lit.png, both expected in Delux_Slots.plist. Because the
    // ids come from the machine file, a new symbol there demands its pictures without a change
    // here.
    for (const char* prefix : kMachines) {
        const std::string sheet = std::string(prefix) + "_Slots.plist";
        for (const char* frame :
             {"spin.png", "spin_p.png", "spin2x.png", "spin2x_p.png", "LevelBar_Filler2.png",
              "Popup_close.png", "black_win_1.png", "black_win_2.png"}) {
            required.emplace_back(sheet, frame);
        }
        required.emplace_back(sheet, std::string(prefix) + "_emptySlot.png");
        for (int id : symbolIds(prefix)) {
            const std::string base = std::string(prefix) + "_slot_" + std::to_string(id);
            required.emplace_back(sheet, base + ".png");
            required.emplace_back(sheet, base + "_lit.png");
        }
    }
    return required;
}

TEST(AssetSheets, EveryFrameTheGameNamesIsInItsSheetInEveryBucket) {
    const auto required = requiredFrames();
    // The list holds 83 frames before any symbol is counted: 38 shared ones and nine for each of
    // five machines. Passing 100 therefore takes at least nine symbol ids, so machine files that
    // yield no symbols cannot let the test pass with little checked.
    ASSERT_GT(required.size(), 100u);
    for (const char* bucket : kBuckets) {
        std::map<std::string, std::map<std::string, Rect>> sheets;
        for (const auto& [sheet, frame] : required) {
            // Each sheet is parsed once per bucket, at its first mention. An unreadable one is
            // kept as an empty map, so it is not read again and each of its required frames is
            // then reported as lacking.
            if (!sheets.count(sheet)) sheets[sheet] = framesOf(readPlist(bucketDir(bucket) + "/" + sheet));
            EXPECT_TRUE(sheets[sheet].count(frame)) << bucket << "/" << sheet << " lacks " << frame;
        }
    }
}

TEST(AssetSheets, EachMachineShowsEverySymbolIdItsFileNames) {
    // The symbol frames follow the machine file: every even id on a reel has a picture, and an id the
    // file does not name has none (a stale drawing would hide a renumbering).
    for (const char* prefix : kMachines) {
        const std::vector<int> ids = symbolIds(prefix);
        // Without this check, no ids and no drawn symbols would compare as equal sets and the test
        // would pass on nothing.
        ASSERT_FALSE(ids.empty()) << prefix;
        // Only hd is read here; the test comparing frame names across the buckets extends the
        // result to sd and hdr.
        const auto frames = framesOf(readPlist(bucketDir("hd") + "/" + prefix + "_Slots.plist"));
        std::set<int> drawn;
        const std::string lead = std::string(prefix) + "_slot_";
        for (const auto& [name, rect] : frames) {
            // The prefix must stand at the very start of the name, and lit variants are left out
            // so that they cannot stand in for a missing normal picture.
            if (name.rfind(lead, 0) == 0 && name.find("_lit") == std::string::npos) {
                // stoi stops at the first character that is not a digit, so Delux_slot_12.png
                // leaves "12.png" and yields 12.
                drawn.insert(std::stoi(name.substr(lead.size())));
            }
        }
        // Comparing whole sets catches both directions: an id without a picture and a picture
        // without an id.
        EXPECT_EQ(drawn, std::set<int>(ids.begin(), ids.end())) << prefix;
    }
}

TEST(AssetSheets, EveryIndexParsesAndItsFramesLieApartInsideTheTexture) {
    for (const char* bucket : kBuckets) {
        const std::vector<std::string> indexes = sheetIndexes(bucket);
        // Thirteen is the number of distinct sheets requiredFrames names, eight shared and one for
        // each of five machines. It also catches a directory that could not be opened, which gives
        // an empty list.
        ASSERT_GE(indexes.size(), 13u) << bucket;
        for (const std::string& name : indexes) {
            SCOPED_TRACE(std::string(bucket) + "/" + name);
            const engine::VariantMap index = readPlist(bucketDir(bucket) + "/" + name);
            const std::string texture = engine::valueForKey(index, "texture").asString();
            // An index and its texture share a stem, so Popup.plist must name Popup.png. The
            // texture is then looked for in the same bucket directory.
            ASSERT_EQ(texture, fs::path(name).stem().string() + ".png");
            const auto size = engine::readImageFileSize(bucketDir(bucket) + "/" + texture);
            ASSERT_TRUE(size.has_value()) << texture;
            const engine::VariantMap& declared = engine::valueForKey(index, "size").asMap();
            // The size the index declares has to match the image file itself, since a stale index
            // beside a repacked texture would place its frames wrongly.
            EXPECT_EQ(engine::valueForKey(declared, "w").asInt(), size->pixelWidth);
            EXPECT_EQ(engine::valueForKey(declared, "h").asInt(), size->pixelHeight);
            const auto frames = framesOf(index);
            ASSERT_FALSE(frames.empty());
            std::vector<Rect> placed;
            for (const auto& [frame, r] : frames) {
                // Two pixels stay free on each side of a frame. In a texture 64 pixels wide, a
                // frame at x = 2 can be at most 60 wide, as 2 + 60 + 2 = 64.
                EXPECT_TRUE(r.x >= 2 && r.y >= 2 && r.w > 0 && r.h > 0 && r.x + r.w + 2 <= size->pixelWidth &&
                            r.y + r.h + 2 <= size->pixelHeight)
                    << frame << " lies outside the texture with its border";
                placed.push_back(r);
            }
            // Frames and their 2-pixel borders never overlap, so filtering never picks up a neighbour.
            for (std::size_t i = 0; i < placed.size(); ++i) {
                // Starting at i + 1 visits each pair once and never compares a frame with itself.
                for (std::size_t j = i + 1; j < placed.size(); ++j) {
                    const Rect& a = placed[i];
                    const Rect& b = placed[j];
                    // A gap along one axis is enough. It must be 4 pixels because each frame
                    // brings its own 2-pixel border: with a at x = 2 and 10 wide, b to its right
                    // may start at 16 but not at 15.
                    const bool apart = a.x + a.w + 4 <= b.x || b.x + b.w + 4 <= a.x || a.y + a.h + 4 <= b.y ||
                                       b.y + b.h + 4 <= a.y;
                    EXPECT_TRUE(apart) << "two frames touch in " << name;
                }
            }
        }
    }
}

TEST(AssetSheets, TheThreeBucketsHoldTheSameFramesAtHalfSingleAndDoubleSize) {
    const std::vector<std::string> indexes = sheetIndexes("hd");
    // The hd list is the reference; file names must match exactly, in the sorted order
    // sheetIndexes returns.
    for (const char* bucket : {"sd", "hdr"}) EXPECT_EQ(sheetIndexes(bucket), indexes) << bucket;
    for (const std::string& name : indexes) {
        const auto hd = framesOf(readPlist(bucketDir("hd") + "/" + name));
        const auto sd = framesOf(readPlist(bucketDir("sd") + "/" + name));
        const auto hdr = framesOf(readPlist(bucketDir("hdr") + "/" + name));
        // Equal counts, together with finding each hd name in both other maps below, prove that
        // the three buckets hold the same names.
        ASSERT_EQ(sd.size(), hd.size()) << name;
        ASSERT_EQ(hdr.size(), hd.size()) << name;
        for (const auto& [frame, r] : hd) {
            ASSERT_TRUE(sd.count(frame) && hdr.count(frame)) << name << " " << frame;
            // The smaller size is doubled, not the larger one halved, because integer division
            // would hide an odd width: 15 / 2 gives 7, yet 7 * 2 is 14 and fails. Positions are
            // not compared, so each bucket may be packed differently.
            EXPECT_EQ(sd.at(frame).w * 2, r.w) << frame;
            EXPECT_EQ(sd.at(frame).h * 2, r.h) << frame;
            EXPECT_EQ(hdr.at(frame).w, r.w * 2) << frame;
            EXPECT_EQ(hdr.at(frame).h, r.h * 2) << frame;
        }
    }
}

TEST(AssetSheets, PicturesOfTheirOwnComeAtHalfSingleAndDoubleSize) {
    for (const char* picture : {"Splash.jpg", "Lobby_bg.jpg", "Delux_reelBG.png", "SuperSpin_reelBG.png",
                                "Flery_reelBG.png", "TenGrand_reelBG.png", "TripleHundred_reelBG.png"}) {
        const auto sd = engine::readImageFileSize(bucketDir("sd") + "/" + picture);
        const auto hd = engine::readImageFileSize(bucketDir("hd") + "/" + picture);
        const auto hdr = engine::readImageFileSize(bucketDir("hdr") + "/" + picture);
        // All three sizes are optional, and the assertion stops the test before an empty one is
        // dereferenced.
        ASSERT_TRUE(sd && hd && hdr) << picture;
        // The hd size fixes the others: 240 by 427 in sd and 960 by 1708 in hdr.
        EXPECT_EQ(hd->pixelWidth, 480) << picture;
        EXPECT_EQ(hd->pixelHeight, 854) << picture;
        EXPECT_EQ(sd->pixelWidth * 2, hd->pixelWidth) << picture;
        EXPECT_EQ(sd->pixelHeight * 2, hd->pixelHeight) << picture;
        EXPECT_EQ(hdr->pixelWidth, hd->pixelWidth * 2) << picture;
        EXPECT_EQ(hdr->pixelHeight, hd->pixelHeight * 2) << picture;
    }
}

// Loads every sheet through the engine's own reader, at each bucket's content scale, and checks that a
// frame measures the same in points whichever bucket it came from.
class EngineReader : public ::testing::Test {
protected:
    // The old values are read before the resource root is changed, since the file utilities and
    // the director are singletons that other tests in the same program share.
    void SetUp() override {
        savedPaths_ = files().getSearchPaths();
        savedRoot_ = files().getResourceRoot();
        savedScale_ = engine::Director::getInstance().getContentScaleFactor();
        files().setResourceRoot(resources());
    }
    // GoogleTest also runs this after a fatal assertion in the test body, so a failed test does
    // not leave its scale, paths or frames behind.
    void TearDown() override {
        engine::SpriteFrameCache::getInstance().removeSpriteFrames();
        files().setSearchPaths(savedPaths_);
        files().setResourceRoot(savedRoot_);
        engine::Director::getInstance().setContentScaleFactor(savedScale_);
    }
    static engine::FileUtils& files() { return engine::FileUtils::getInstance(); }

    std::vector<std::string> savedPaths_;
    std::string savedRoot_;
    float savedScale_ = 1.0f;
};

TEST_F(EngineReader, EverySheetLoadsAndFramesMeasureTheSameInPointsInEveryBucket) {
    auto& cache = engine::SpriteFrameCache::getInstance();
    // Filled from the first bucket, sd, and used as the reference for the other two.
    std::map<std::string, std::pair<float, float>> points;
    for (int b = 0; b < 3; ++b) {
        // The buckets use the same frame names, so the cache is emptied first to keep a lookup
        // from being answered by the previous bucket's frame.
        cache.removeSpriteFrames();
        // The scale is set before the sheets load so that it matches their pixels. A frame 20
        // pixels wide in sd, 40 in hd and 80 in hdr measures 40 points each time: 20 / 0.5, 40 / 1
        // and 80 / 2.
        engine::Director::getInstance().setContentScaleFactor(static_cast<float>(kBucketScales[b]));
        files().setSearchPaths({std::string("Graphics/data/textures/") + kBuckets[b], "Graphics/data/layouts",
                                "Graphics/data", "Graphics/data/fonts", "Graphics"});
        for (const std::string& index : sheetIndexes(kBuckets[b])) {
            // The bare file name is passed on purpose, so that the search paths set above decide
            // which bucket it comes from.
            ASSERT_TRUE(cache.addSpriteFramesWithFile(index).ok()) << kBuckets[b] << "/" << index;
            for (const auto& [name, rect] : framesOf(readPlist(bucketDir(kBuckets[b]) + "/" + index))) {
                const engine::SpriteFrame* frame = cache.getSpriteFrameByName(name);
                ASSERT_NE(frame, nullptr) << name;
                const std::pair<float, float> size{frame->getOriginalSize().width,
                                                   frame->getOriginalSize().height};
                if (b == 0) {
                    points[name] = size;
                } else {
                    // A name the first bucket lacked is created here as 0 by 0, so a frame with a
                    // real size fails the comparison.
                    EXPECT_FLOAT_EQ(size.first, points[name].first) << kBuckets[b] << " " << name;
                    EXPECT_FLOAT_EQ(size.second, points[name].second) << kBuckets[b] << " " << name;
                }
            }
        }
    }
    // A symbol fits the 55-point row pitch of the reels.
    EXPECT_LE(points["Delux_slot_12.png"].second, 56.0f);
}

TEST_F(EngineReader, TheGameSearchPathsFindEachBucketsFilesBeforeTheOthers) {
    std::set<std::string> hdFiles;
    for (const auto& entry : fs::directory_iterator(bucketDir("hd")))
        hdFiles.insert(entry.path().filename().string());
    for (int b = 0; b < 3; ++b) {
        const std::string bucket = std::string("Graphics/data/textures/") + kBuckets[b];
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(bucketDir(kBuckets[b]))) {
            names.insert(entry.path().filename().string());
        }
        // Whole directories are compared by file name, pictures and textures included, so a file
        // present in one bucket alone is reported.
        EXPECT_EQ(names, hdFiles) << kBuckets[b] << " differs from hd";
        // Just one bucket is on the path at a time, ahead of the shared directories, so a bucket
        // file must resolve to the current bucket.
        files().setSearchPaths(
            {bucket, "Graphics/data/layouts", "Graphics/data", "Graphics/data/fonts", "Graphics"});
        for (const char* name : {"Delux_Slots.plist", "Delux_Slots.png", "Popup.plist", "Splash.jpg"}) {
            EXPECT_EQ(files().fullPathForFilename(name), resources() + "/" + bucket + "/" + name);
        }
        EXPECT_EQ(files().fullPathForFilename("AgencyFB-Bold.ttf"),
                  resources() + "/Graphics/data/fonts/AgencyFB-Bold.ttf");
        // The name keeps its Sounds folder, so it is the last entry, Graphics, that completes the
        // expected path.
        EXPECT_EQ(files().fullPathForFilename("Sounds/reelStop.mp3"),
                  resources() + "/Graphics/Sounds/reelStop.mp3");
    }
}

}  // namespace
