// The art gallery the runner opens on: every frame of the bucket's sheets and every loose picture,
// labelled, paged by touches and keys.

#include <gtest/gtest.h>

#include <algorithm>

#include "DesktopDisplay.h"
#include "GalleryScene.h"
#include "engine/base/FileUtils.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

using engine::testing::DrawRecord;

namespace {

// Builds a sheet index whose frames are 4 by 4 squares in one row, frame i starting at x = 4i.
// With 14 frames the last starts at 52 and ends at 56, the width given to Reels.png. The two-digit
// numbers keep the names in order when sorted as text.
std::string sheetIndex(const std::string& texture, int frames) {
    std::string entries;
    for (int i = 0; i < frames; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%02d.png", i);
        entries += std::string("<key>") + name + "</key><dict><key>x</key><integer>" + std::to_string(i * 4) +
                   "</integer><key>y</key><integer>0</integer><key>w</key><integer>4</integer><key>h</key>"
                   "<integer>4</integer></dict>";
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
           "version=\"1.0\"><dict><key>texture</key><string>" +
           texture + "</string><key>frames</key><dict>" + entries + "</dict></dict></plist>\n";
}

using testsupport::pngHeader;

class GalleryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string hd = "Graphics/data/textures/hd/";
        folder_.write(hd + "Reels.plist", sheetIndex("Reels.png", 14));
        folder_.write(hd + "Reels.png", pngHeader(56, 4));
        // No index names this picture, which is what makes it loose; Reels.png is named by
        // Reels.plist.
        folder_.write(hd + "Splash.png", pngHeader(48, 85));
        folder_.write("Graphics/data/fonts/AgencyFB-Bold.ttf",
                      "any file will do for the recording renderer's font checks");
        // FileUtils is one instance shared by the whole test program, so its settings are saved
        // before the calls below change them.
        savedRoot_ = engine::FileUtils::getInstance().getResourceRoot();
        savedPaths_ = engine::FileUtils::getInstance().getSearchPaths();
        engine::FileUtils::getInstance().setResourceRoot(folder_.path());
        configureDisplay(driver_.director());
    }
    // Runs after a failed assertion too, so later tests do not inherit the temporary folder as
    // their resource root.
    void TearDown() override {
        engine::FileUtils::getInstance().setResourceRoot(savedRoot_);
        engine::FileUtils::getInstance().setSearchPaths(savedPaths_);
    }
    // Reads what the last frame drew, so a change in the scene is seen only once a frame has been
    // drawn after it.
    std::vector<std::string> texts() {
        std::vector<std::string> found;
        for (const DrawRecord& r : driver_.renderer().lastFrame()) {
            if (r.type == DrawRecord::Type::Text) found.push_back(r.text);
        }
        return found;
    }
    // Compares whole strings: asking for "Reels" would not match the title "Reels  1/2".
    bool shows(const std::string& text) {
        const auto all = texts();
        return std::find(all.begin(), all.end(), text) != all.end();
    }

    testsupport::TempDir folder_;
    engine::testing::TestDriver driver_;
    std::string savedRoot_;
    std::vector<std::string> savedPaths_;
};

TEST_F(GalleryTest, FindsTheBucketsSheetsAndLoosePictures) {
    const auto sheets = GalleryScene::findArt();
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].title, "Reels");
    EXPECT_EQ(sheets[0].names.size(), 14u);
    EXPECT_EQ(sheets[1].title, "Pictures");
    EXPECT_EQ(sheets[1].names, std::vector<std::string>{"Splash.png"})
        << "a sheet's own texture is not loose";
}

TEST_F(GalleryTest, PagesTurnWithTouchesAndKeysAndEachFrameIsLabelled) {
    GalleryScene* gallery = GalleryScene::create();
    ASSERT_NE(gallery, nullptr);
    driver_.runScene(gallery);
    driver_.step();
    // A page holds 12 frames, so the 14 of Reels take two pages, frame_00 to frame_11 and then
    // frame_12 and frame_13. The loose picture has the third.
    EXPECT_EQ(gallery->pageCount(), 3);
    EXPECT_EQ(gallery->currentPage(), 1);
    // The title counts pages within its sheet, while currentPage() counts through the whole
    // gallery, starting at 1.
    EXPECT_TRUE(shows("Reels  1/2"));
    EXPECT_TRUE(shows("frame_00.png"));
    EXPECT_TRUE(shows("frame_11.png"));
    EXPECT_FALSE(shows("frame_12.png"));

    // A touch at x = 400 turns forward and one at x = 80 turns back, matching the right and left
    // arrow keys.
    driver_.tap(engine::Vec2(400, 400));
    EXPECT_EQ(gallery->currentPage(), 2);
    EXPECT_TRUE(shows("frame_13.png"));
    driver_.typeKey(engine::EventKeyboard::KeyCode::KEY_RIGHT_ARROW);
    EXPECT_EQ(gallery->currentPage(), 3);
    EXPECT_TRUE(shows("Splash.png"));
    driver_.tap(engine::Vec2(400, 400));
    EXPECT_EQ(gallery->currentPage(), 3) << "the last page stays";
    driver_.tap(engine::Vec2(80, 400));
    EXPECT_EQ(gallery->currentPage(), 2);
    driver_.typeKey(engine::EventKeyboard::KeyCode::KEY_LEFT_ARROW);
    EXPECT_EQ(gallery->currentPage(), 1);
    driver_.pressBack();
    EXPECT_TRUE(driver_.director().hasEnded());
}

TEST_F(GalleryTest, OpensOnTheAskedPageWithinTheOnesThereAre) {
    GalleryScene* gallery = GalleryScene::create(99);
    ASSERT_NE(gallery, nullptr);
    // Page 99 is brought down to the last of the three, and this holds as soon as the scene is
    // made, before it runs.
    EXPECT_EQ(gallery->currentPage(), 3);
}

TEST_F(GalleryTest, WithoutArtItSaysWhereItLooked) {
    // Replaces the paths after SetUp with a picture folder that was never written. The font folder
    // stays in the list so that the message itself can be drawn.
    engine::FileUtils::getInstance().setSearchPaths({"Graphics/data/textures/hdr", "Graphics/data/fonts"});
    GalleryScene* gallery = GalleryScene::create();
    ASSERT_NE(gallery, nullptr);
    driver_.runScene(gallery);
    driver_.step();
    EXPECT_EQ(gallery->pageCount(), 0);
    EXPECT_TRUE(shows("No art found in Graphics/data/textures/hdr/"));
}

}  // namespace
