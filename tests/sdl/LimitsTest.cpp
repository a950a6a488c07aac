// What the SDL backend refuses or clamps rather than spend gigabytes or crash: pictures larger than
// a texture, and nodes scaled or sized beyond anything that can be drawn.

#include <cmath>
#include <functional>
#include <limits>

#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "support/SdlFixture.h"

using engine::Color4B;
using sdltest::near;

namespace {

constexpr Color4B kBlack(0, 0, 0, 255);
constexpr Color4B kGreen(0, 255, 0, 255);
constexpr Color4B kRed(255, 0, 0, 255);
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

const std::string kFont = std::string(VANTORELLE_RESOURCES_DIR) + "/Graphics/data/fonts/AgencyFB-Bold.ttf";

class LimitsTest : public sdltest::OffscreenTest {};

TEST_F(LimitsTest, APictureLargerThanATextureIsRefusedFromItsHeaderBeforeDecoding) {
    // Headers alone: a decoder given one of these fails, so only a refusal from the header says
    // "not decoded".
    struct Case {
        const char* name;
        std::string bytes;
        std::string logged;  // empty: the size is taken
    };
    const std::string tooLarge = " pixels, more than the largest texture (8192x8192); not decoded";
    const Case cases[] = {
        {"huge.png", testsupport::pngHeader(20000, 20000), "Texture huge.png: 20000x20000" + tooLarge},
        {"wide.png", testsupport::pngHeader(8193, 1), "Texture wide.png: 8193x1" + tooLarge},
        {"tall.png", testsupport::pngHeader(1, 8193), "Texture tall.png: 1x8193" + tooLarge},
        {"widest.png", testsupport::pngHeader(8192, 8192), ""},
        {"text.png", "not a picture at all",
         "Texture text.png: not a PNG or JPEG picture, or its header is damaged"},
    };
    engine::RenderBackend* backend = engine::Director::getInstance().getRenderBackend();
    ASSERT_NE(backend, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.write(c.name, c.bytes);
        engine::LogCapture log;
        EXPECT_FALSE(backend->textureInfo(c.name).has_value());
        ASSERT_EQ(log.lines().size(), 1u);
        if (c.logged.empty()) {
            // Within the limit the decoder gets the file, and fails on a header without pixels.
            EXPECT_NE(log.lines()[0].find("cannot be read"), std::string::npos) << log.lines()[0];
        } else {
            EXPECT_EQ(log.lines()[0], c.logged);
        }
        // Refused once: asking again costs nothing and logs nothing.
        EXPECT_FALSE(backend->textureInfo(c.name).has_value());
        EXPECT_EQ(log.lines().size(), 1u);
    }

    // A real picture within the limit still loads and draws.
    writePicture("fine.png", sdltest::solid(8, 8, kGreen));
    engine::Sprite* sprite = engine::Sprite::create("fine.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(50, 50);
    show(sprite);
    EXPECT_TRUE(near(at(50, 50), kGreen));
    EXPECT_TRUE(near(at(10, 10), kBlack));
}

TEST_F(LimitsTest, NodesScaledOrSizedPastDrawingAreLeftOutAndTheFrameGoesOn) {
    // Large enough that texels times area at a scale of 1e10 pass what an int holds.
    writePicture("red.png", sdltest::solid(256, 256, kRed));
    writePicture("green.png", sdltest::solid(4, 4, kGreen));
    struct Case {
        const char* name;
        std::function<engine::Node*()> make;
        bool coversCorner;  // whether the red node is expected at the far corner (5, 95)
    };
    auto sprite = [](float scaleX, float scaleY) {
        return [scaleX, scaleY]() -> engine::Node* {
            engine::Sprite* red = engine::Sprite::create("red.png");
            red->setPosition(50, 50);
            red->setScale(scaleX, scaleY);
            return red;
        };
    };
    auto skewed = [](float degrees) {
        return [degrees]() -> engine::Node* {
            engine::Sprite* red = engine::Sprite::create("red.png");
            red->setPosition(50, 50);
            red->setSkewX(degrees);
            return red;
        };
    };
    auto layer = [](float width, float height, float scale) {
        return [width, height, scale]() -> engine::Node* {
            engine::LayerColor* red = engine::LayerColor::create(kRed, width, height);
            red->setScale(scale);
            return red;
        };
    };
    const Case cases[] = {
        // The fault this guards: the grid of a 1e10 quad overflowed an int and asked for a vector
        // of 2^62 corners.
        {"scale 1e10", sprite(1e10f, 1e10f), false},
        {"scale -1e10", sprite(-1e10f, -1e10f), false},
        {"scale 1e10 one way only", sprite(1e10f, 1.0f), false},
        {"scale infinite", sprite(kInf, kInf), false},
        {"scale not a number", sprite(kNaN, kNaN), false},
        {"scale 1e4, too big to cut into pieces", sprite(1e4f, 1e4f), false},
        {"scale 10 covers the frame", sprite(10.0f, 10.0f), true},
        {"scale 0", sprite(0.0f, 0.0f), false},
        {"skew 90", skewed(90.0f), false},
        {"skew not a number", skewed(kNaN), false},
        {"colour layer 1e30 wide", layer(1e30f, 1e30f, 1.0f), false},
        {"colour layer scaled 1e10", layer(100.0f, 100.0f, 1e10f), false},
        {"colour layer scaled infinite", layer(100.0f, 100.0f, kInf), false},
        {"colour layer of the frame", layer(100.0f, 100.0f, 1.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::Node* root = engine::Node::create();
        root->addChild(c.make(), 0);
        engine::Sprite* green = engine::Sprite::create("green.png");
        green->setPosition(50, 50);
        root->addChild(green, 1);
        show(root);
        frame();
        // Drawn after the red node, the green one must still land where it belongs.
        EXPECT_TRUE(near(at(50, 50), kGreen)) << sdltest::describe(at(50, 50));
        EXPECT_TRUE(near(at(5, 95), c.coversCorner ? kRed : kBlack)) << sdltest::describe(at(5, 95));
    }
}

TEST_F(LimitsTest, LabelsTakeOnlyPositiveFiniteSizesAndHugeOnesDrawWithoutHarm) {
    writePicture("green.png", sdltest::solid(4, 4, kGreen));
    struct Case {
        const char* name;
        float fontSize;
        bool made;
    };
    const Case cases[] = {
        {"zero", 0.0f, false},     {"negative", -12.0f, false}, {"not a number", kNaN, false},
        {"infinite", kInf, false}, {"1e9", 1e9f, true},         {"1e-9", 1e-9f, true},
        {"ordinary", 20.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::LogCapture log;
        engine::Label* label = engine::Label::createWithTTF("777", kFont, c.fontSize);
        ASSERT_EQ(label != nullptr, c.made);
        if (!label) {
            EXPECT_TRUE(log.contains("is not a positive number")) << c.name;
            continue;
        }
        label->setPosition(50, 50);
        engine::Node* root = engine::Node::create();
        root->addChild(label);
        engine::Sprite* green = engine::Sprite::create("green.png");
        ASSERT_NE(green, nullptr);
        green->setPosition(90, 90);
        root->addChild(green, 1);
        show(root);
        EXPECT_TRUE(near(at(90, 90), kGreen)) << sdltest::describe(at(90, 90));
        // Scaled far past the frame, the text is left out like any other quad.
        label->setScale(1e10f);
        frame();
        EXPECT_TRUE(near(at(90, 90), kGreen)) << sdltest::describe(at(90, 90));
    }
}

}  // namespace
