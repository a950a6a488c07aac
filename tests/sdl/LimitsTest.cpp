// What the SDL backend refuses or clamps rather than spend gigabytes or crash: pictures larger than
// a texture, and nodes scaled or sized beyond anything that can be drawn.

#include "SdlFixture.h"
#include "engine/core/Log.h"
#include "engine/core/Sprite.h"

using engine::Color4B;
using sdltest::near;

namespace {

constexpr Color4B kBlack(0, 0, 0, 255);
constexpr Color4B kGreen(0, 255, 0, 255);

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

}  // namespace
