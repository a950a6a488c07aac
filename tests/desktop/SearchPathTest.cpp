// The runner's display set-up: the texture bucket chosen by the frame height, and the search paths
// that make the bucket's copy of a picture win over the one in "Graphics".

#include "DesktopDisplay.h"
#include "engine/scene/Sprite.h"
#include "support/SdlFixture.h"

using engine::Color4B;
using sdltest::describe;
using sdltest::near;

namespace {

// Rows sit on both sides of each border: 1558 gives hdr and 1557 hd, 754 gives hd and 753 sd. The
// last row has a frame of 700, which would fall to sd beside a window of the same height, but its
// window of 1704 lifts it to hdr, so the window height counts too.
TEST(BucketChoice, FrameHeightPicksTheBucketAndItsContentScale) {
    struct Case {
        float frameHeight;
        float windowHeight;
        const char* directory;
        float scale;
    };
    const Case cases[] = {
        {1920, 1920, "Graphics/data/textures/hdr", 2.0f}, {1558, 1558, "Graphics/data/textures/hdr", 2.0f},
        {1557, 1557, "Graphics/data/textures/hd", 1.0f},  {1280, 1280, "Graphics/data/textures/hd", 1.0f},
        {854, 854, "Graphics/data/textures/hd", 1.0f},    {800, 800, "Graphics/data/textures/hd", 1.0f},
        {754, 754, "Graphics/data/textures/hd", 1.0f},    {753, 753, "Graphics/data/textures/sd", 0.5f},
        {427, 427, "Graphics/data/textures/sd", 0.5f},    {700, 1704, "Graphics/data/textures/hdr", 2.0f},
    };
    for (const Case& c : cases) {
        const TextureBucket& bucket = chooseBucket(c.frameHeight, c.windowHeight);
        // Both sides are character pointers, so the texts are compared; a plain equality check
        // would compare addresses.
        EXPECT_STREQ(bucket.directory, c.directory) << "frame height " << c.frameHeight;
        EXPECT_EQ(bucket.contentScale, c.scale) << "frame height " << c.frameHeight;
    }
}

TEST(BucketChoice, SearchPathsPutTheBucketFirstAndGraphicsLast) {
    // The order is the look-up order, and comparing whole vectors catches a swapped, missing or
    // extra path alike.
    const std::vector<std::string> expected = {"Graphics/data/textures/hd", "Graphics/data/layouts",
                                               "Graphics/data", "Graphics/data/fonts", "Graphics"};
    EXPECT_EQ(searchPathsFor(chooseBucket(854, 854)), expected);
}

class BucketLookupTest : public sdltest::OffscreenTest {
protected:
    void SetUp() override {
        sdltest::OffscreenTest::SetUp();
        // Read before drawnColour points the shared FileUtils at the test's own folder.
        savedRoot_ = engine::FileUtils::getInstance().getResourceRoot();
        // The same picture in three places, each copy its own colour and of its bucket's pixel size.
        put("Graphics/data/textures/sd/pic.png", sdltest::solid(10, 10, Color4B(0, 0, 255, 255)));
        put("Graphics/data/textures/hd/pic.png", sdltest::solid(20, 20, Color4B(0, 255, 0, 255)));
        // The 1708 frame that reaches this copy has content scale 2, so 40 pixels make 20 points,
        // just as 20 / 1 does for hd and 10 / 0.5 for sd.
        put("Graphics/pic.png", sdltest::solid(40, 40, Color4B(255, 0, 0, 255)));
        put("Graphics/only.png", sdltest::solid(8, 8, Color4B(255, 255, 0, 255)));
    }
    void TearDown() override {
        sdltest::OffscreenTest::TearDown();
        // FileUtils is one instance for the whole process, so a root left on this test's folder
        // would carry over into later tests.
        engine::FileUtils::getInstance().setResourceRoot(savedRoot_);
    }
    // The ASSERT leaves this helper alone on failure: the test is marked failed, but SetUp goes on
    // to its next line.
    void put(const std::string& name, const engine::sdl::Image& image) {
        folder_.write(name, "");
        ASSERT_TRUE(engine::sdl::writePng(folder_.file(name), image));
    }
    /// Opens a frame, configures the display for it, and draws the picture at the design centre.
    Color4B drawnColour(int frameW, int frameH, const std::string& picture, engine::Size* contentSize) {
        open(frameW, frameH, 480, 854);
        engine::FileUtils::getInstance().setResourceRoot(folder_.path());
        // Has to come before the sprite is created, because the picture is looked up and its size
        // worked out under the bucket chosen for this frame.
        configureDisplay(engine::Director::getInstance());
        engine::Sprite* sprite = engine::Sprite::create(picture);
        // Transparent black matches none of the expected colours, so a picture that was not found
        // fails the colour check. The caller's size is then left as it was.
        if (!sprite) return Color4B(0, 0, 0, 0);
        *contentSize = sprite->getContentSize();
        sprite->setPosition(240, 427);
        show(sprite);
        // The frame can be half or twice the 480 x 854 design, so the design centre is converted
        // before a pixel is read. The casts drop any fraction.
        const engine::Vec2 pixel =
            engine::Director::getInstance().getView()->convertPointToFramePixel(engine::Vec2(240, 427));
        return target_->pixelAt(static_cast<int>(pixel.x), static_cast<int>(pixel.y));
    }
    std::string savedRoot_;
};

TEST_F(BucketLookupTest, BucketCopyIsTakenBeforeTheOneInGraphics) {
    struct Case {
        int width, height;
        Color4B colour;
        const char* from;
    };
    // The frames are one, one half and two times the design size, which gives content scales 1,
    // 0.5 and 2.
    const Case cases[] = {
        {480, 854, Color4B(0, 255, 0, 255), "hd"},
        {240, 427, Color4B(0, 0, 255, 255), "sd"},
        // No large copy: the look-up falls through to "Graphics".
        {960, 1708, Color4B(255, 0, 0, 255), "Graphics"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("frame ") + std::to_string(c.width) + "x" + std::to_string(c.height));
        engine::Size size;
        const Color4B drawn = drawnColour(c.width, c.height, "pic.png", &size);
        EXPECT_TRUE(near(drawn, c.colour)) << "expected the " << c.from << " copy, drew " << describe(drawn);
        // Every copy is 20 points: pixels over the bucket's content scale.
        EXPECT_FLOAT_EQ(size.width, 20.0f);
        EXPECT_FLOAT_EQ(size.height, 20.0f);
    }
}

TEST_F(BucketLookupTest, PictureOnlyInGraphicsIsFoundFromEveryBucket) {
    for (int height : {427, 854, 1708}) {
        engine::Size size;
        // Multiplying first keeps the whole-number division exact: 427 * 480 / 854 is 240, while
        // 480 / 854 on its own would be 0.
        const Color4B drawn = drawnColour(height * 480 / 854, height, "only.png", &size);
        EXPECT_TRUE(near(drawn, Color4B(255, 255, 0, 255)))
            << "frame height " << height << ": " << describe(drawn);
    }
}

}  // namespace
