// Offscreen drawing: what lands in the pixels for colour layers, sheet frames, skewed sprites and
// labels, and how the design area is stretched over a frame of another shape.

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>

#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "support/SdlFixture.h"

using engine::Color3B;
using engine::Color4B;
using sdltest::describe;
using sdltest::near;

namespace {

constexpr Color4B kBlack(0, 0, 0, 255);
constexpr Color4B kRed(255, 0, 0, 255);
constexpr Color4B kGreen(0, 255, 0, 255);
constexpr Color4B kBlue(0, 0, 255, 255);
constexpr Color4B kWhite(255, 255, 255, 255);
constexpr Color4B kYellow(255, 255, 0, 255);

const std::string kFont = std::string(VANTORELLE_RESOURCES_DIR) + "/Graphics/data/fonts/AgencyFB-Bold.ttf";

// A 16 × 16 picture in four quadrants: red top left, green top right, blue bottom left, white bottom right.
void paintQuadrants(engine::sdl::Image& image, int left, int top) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const Color4B c = y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
            image.pixels[static_cast<std::size_t>(top + y) * image.width + left + x] = c;
        }
    }
}

// The same quadrants stored turned 90° clockwise, as a packer stores a rotated frame.
void paintQuadrantsTurned(engine::sdl::Image& image, int left, int top) {
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // Turning clockwise sends the picture's (u, v) to (15 − v, u).
            const int u = y, v = 15 - x;
            const Color4B c = v < 8 ? (u < 8 ? kRed : kGreen) : (u < 8 ? kBlue : kWhite);
            image.pixels[static_cast<std::size_t>(top + y) * image.width + left + x] = c;
        }
    }
}

std::string frameEntry(const std::string& name, int x, int y, int w, int h, bool rotated = false) {
    return "<key>" + name + "</key><dict><key>x</key><integer>" + std::to_string(x) +
           "</integer><key>y</key><integer>" + std::to_string(y) + "</integer><key>w</key><integer>" +
           std::to_string(w) + "</integer><key>h</key><integer>" + std::to_string(h) + "</integer>" +
           (rotated ? "<key>rotated</key><true/>" : "") + "</dict>";
}

std::string sheetIndex(const std::string& texture, const std::string& frames) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
           "version=\"1.0\"><dict><key>texture</key><string>" +
           texture + "</string><key>frames</key><dict>" + frames + "</dict></dict></plist>\n";
}

class RenderTest : public sdltest::OffscreenTest {};

TEST_F(RenderTest, ColourLayerFillsItsRectangleWithItsColourAndOpacity) {
    auto* root = engine::Node::create();
    auto* layer = engine::LayerColor::create(Color4B(200, 30, 60, 255), 40, 30);
    layer->setPosition(10, 20);
    root->addChild(layer);
    auto* half = engine::LayerColor::create(Color4B(255, 255, 255, 128), 30, 30);
    half->setPosition(60, 60);
    root->addChild(half);
    show(root);

    const Color4B fill(200, 30, 60, 255);
    struct Probe {
        float x, y;
        Color4B expected;
    };
    const Probe probes[] = {
        {30, 35, fill},
        {10.5f, 20.5f, fill},
        {49.5f, 49.5f, fill},  // inside, at both corners
        {9, 35, kBlack},
        {51, 35, kBlack},
        {30, 19, kBlack},
        {30, 51, kBlack},                       // just outside each edge
        {75, 75, Color4B(128, 128, 128, 255)},  // half-opaque white over black
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(near(at(p.x, p.y), p.expected))
            << "at (" << p.x << ", " << p.y << "): " << describe(at(p.x, p.y));
    }
}

TEST_F(RenderTest, DesignAreaIsStretchedOverTheWholeFrameWithXAndYScaledApart) {
    // A 100 × 100 design over a 200 × 50 frame: x doubles, y halves, and y still grows upwards.
    open(200, 50, 100, 100);
    auto* layer = engine::LayerColor::create(Color4B(0, 200, 0, 255), 20, 20);
    layer->setPosition(10, 60);
    show(layer);
    // Design x 10…30 → pixels 20…60; design y 60…80 → rows 50 − 40 … 50 − 30, i.e. 10…20.
    EXPECT_TRUE(near(target_->pixelAt(40, 15), Color4B(0, 200, 0, 255)))
        << describe(target_->pixelAt(40, 15));
    EXPECT_TRUE(near(target_->pixelAt(18, 15), kBlack));
    EXPECT_TRUE(near(target_->pixelAt(62, 15), kBlack));
    EXPECT_TRUE(near(target_->pixelAt(40, 8), kBlack));
    EXPECT_TRUE(near(target_->pixelAt(40, 22), kBlack));
    // Nothing of the design area is cut off: the far corner maps onto the frame's far corner.
    auto* corner = engine::LayerColor::create(Color4B(0, 0, 200, 255), 5, 5);
    corner->setPosition(95, 0);
    engine::Director::getInstance().getRunningScene()->addChild(corner);
    frame();
    EXPECT_TRUE(near(target_->pixelAt(199, 49), Color4B(0, 0, 200, 255)))
        << describe(target_->pixelAt(199, 49));
}

TEST_F(RenderTest, SheetFramesShowTheirOwnRectangleTheRightWayUpEvenWhenStoredTurned) {
    engine::sdl::Image sheet = sdltest::solid(48, 16, kYellow);
    paintQuadrants(sheet, 0, 0);
    paintQuadrantsTurned(sheet, 32, 0);
    writePicture("tiny.png", sheet);
    folder_.write("tiny.plist", sheetIndex("tiny.png", frameEntry("quad.png", 0, 0, 16, 16) +
                                                           frameEntry("yellow.png", 16, 0, 16, 16) +
                                                           frameEntry("turned.png", 32, 0, 16, 16, true)));
    ASSERT_TRUE(engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("tiny.plist"));

    for (const char* name : {"quad.png", "turned.png"}) {
        SCOPED_TRACE(name);
        engine::Director::getInstance().reset();
        open(100, 100, 100, 100);
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(name);
        ASSERT_NE(sprite, nullptr);
        sprite->setScale(2.0f);
        sprite->setPosition(50, 50);  // covers 34…66 in x and y
        show(sprite);
        EXPECT_TRUE(near(at(42, 58), kRed)) << describe(at(42, 58));
        EXPECT_TRUE(near(at(58, 58), kGreen)) << describe(at(58, 58));
        EXPECT_TRUE(near(at(42, 42), kBlue)) << describe(at(42, 42));
        EXPECT_TRUE(near(at(58, 42), kWhite)) << describe(at(58, 42));
        // Neither the neighbouring frame nor anything outside the quad.
        for (float x : {31.0f, 69.0f}) {
            EXPECT_TRUE(near(at(x, 50), kBlack)) << describe(at(x, 50));
        }
    }
}

// The large bucket: a wide sheet at content scale 2 whose frame sits far along it, drawn big. The
// software rasteriser works out texels in 32 bits from texel × triangle area, so such a quad must
// still show its own rectangle, not a stretch of the sheet further left.
TEST_F(RenderTest, FarFramesOfWideSheetsShowTheirOwnRectangleWhenDrawnLarge) {
    constexpr int kSheetW = 4096, kSheetH = 256, kFrameX = 3800, kFrameY = 100;
    engine::sdl::Image sheet = sdltest::solid(kSheetW, kSheetH, kYellow);
    for (int y = 0; y < 128; ++y) {
        for (int x = 0; x < 128; ++x) {
            const Color4B c = y < 64 ? (x < 64 ? kRed : kGreen) : (x < 64 ? kBlue : kWhite);
            sheet.pixels[static_cast<std::size_t>(kFrameY + y) * kSheetW + kFrameX + x] = c;
        }
    }
    writePicture("wide.png", sheet);
    folder_.write("wide.plist", sheetIndex("wide.png", frameEntry("far.png", kFrameX, kFrameY, 128, 128)));

    struct Case {
        const char* name;
        float skewX;
        bool flipX;
    };
    const Case cases[] = {{"upright", 0.0f, false}, {"flipped", 0.0f, true}, {"skewed", 20.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::SpriteFrameCache::getInstance().removeSpriteFrames();
        engine::Director::getInstance().reset();
        // 600 × 600 pixels over a 300 × 300 design: two pixels per point, as the textures are made.
        open(600, 600, 300, 300);
        engine::Director::getInstance().setContentScaleFactor(2.0f);
        ASSERT_TRUE(engine::SpriteFrameCache::getInstance().addSpriteFramesWithFile("wide.plist"));
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName("far.png");
        ASSERT_NE(sprite, nullptr);
        ASSERT_FLOAT_EQ(sprite->getContentSize().width, 64.0f) << "pixels of the bucket become points";
        sprite->setScale(3.5f);  // 224 points, 448 pixels: large enough to overflow 32 bits
        sprite->setPosition(150, 150);
        sprite->setSkewX(c.skewX);
        sprite->setFlippedX(c.flipX);
        show(sprite);
        // Pixel of design point (x, y), y up; probes a quarter of the way in from each corner,
        // near the vertical middle, where a skew of 20° moves them little.
        auto pixel = [&](float x, float y) {
            return target_->pixelAt(static_cast<int>(x * 2), 599 - static_cast<int>(y * 2));
        };
        const Color4B left = c.flipX ? kGreen : kRed, right = c.flipX ? kRed : kGreen;
        const Color4B lowLeft = c.flipX ? kWhite : kBlue, lowRight = c.flipX ? kBlue : kWhite;
        EXPECT_TRUE(near(pixel(100, 180), left)) << describe(pixel(100, 180));
        EXPECT_TRUE(near(pixel(200, 180), right)) << describe(pixel(200, 180));
        EXPECT_TRUE(near(pixel(100, 120), lowLeft)) << describe(pixel(100, 120));
        EXPECT_TRUE(near(pixel(200, 120), lowRight)) << describe(pixel(200, 120));
        // Nothing of the yellow rest of the sheet anywhere inside the quad.
        int yellow = 0;
        for (int y = 0; y < 600; y += 4) {
            for (int x = 0; x < 600; x += 4) {
                if (near(target_->pixelAt(x, y), kYellow, 40)) ++yellow;
            }
        }
        EXPECT_EQ(yellow, 0);
    }
}

TEST_F(RenderTest, SpriteColourAndOpacityTintThePicture) {
    writePicture("white.png", sdltest::solid(10, 10, kWhite));
    engine::Sprite* sprite = engine::Sprite::create("white.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setScale(4.0f);
    sprite->setPosition(50, 50);
    sprite->setColor(Color3B(255, 128, 0));
    sprite->setOpacity(255);
    show(sprite);
    EXPECT_TRUE(near(at(50, 50), Color4B(255, 128, 0, 255), 3)) << describe(at(50, 50));
    sprite->setOpacity(64);
    frame();
    EXPECT_TRUE(near(at(50, 50), Color4B(64, 32, 0, 255), 3)) << describe(at(50, 50));
}

// A picture without an alpha channel (a JPEG) covers what is below at full opacity and is blended
// over it when faded, whether it is copied as a rectangle or drawn skewed.
TEST_F(RenderTest, OpaquePictureCoversWhatIsBelowAndFadesOverItWhenTranslucent) {
    SDL_Surface* blue = SDL_CreateRGBSurfaceWithFormat(0, 10, 10, 24, SDL_PIXELFORMAT_RGB24);
    ASSERT_NE(blue, nullptr);
    SDL_FillRect(blue, nullptr, SDL_MapRGB(blue->format, 0, 0, 255));
    folder_.write("blue.jpg", "");
    const int saved = IMG_SaveJPG(blue, folder_.file("blue.jpg").c_str(), 100);
    SDL_FreeSurface(blue);
    ASSERT_EQ(saved, 0) << IMG_GetError();
    struct Case {
        const char* name;
        float skewX;
        uint8_t opacity;
        Color4B expected;
    };
    const Case cases[] = {
        {"copied, opaque", 0.0f, 255, kBlue},
        {"copied, half faded", 0.0f, 128, Color4B(127, 0, 128, 255)},
        {"skewed, opaque", 10.0f, 255, kBlue},
        {"skewed, half faded", 10.0f, 128, Color4B(127, 0, 128, 255)},
    };
    for (const Case& c : cases) {
        auto* root = engine::Node::create();
        root->addChild(engine::LayerColor::create(kRed, 100, 100));
        engine::Sprite* sprite = engine::Sprite::create("blue.jpg");
        ASSERT_NE(sprite, nullptr);
        sprite->setScale(4.0f);
        sprite->setPosition(50, 50);
        sprite->setSkewX(c.skewX);
        sprite->setOpacity(c.opacity);
        root->addChild(sprite);
        show(root);
        EXPECT_TRUE(near(at(50, 50), c.expected, 4)) << c.name << ": " << describe(at(50, 50));
        EXPECT_TRUE(near(at(5, 5), kRed)) << c.name << ": " << describe(at(5, 5));
    }
}

TEST_F(RenderTest, SkewedSpriteIsDrawnAsTheParallelogramOfItsTransform) {
    writePicture("magenta.png", sdltest::solid(20, 20, Color4B(255, 0, 255, 255)));
    engine::Sprite* sprite = engine::Sprite::create("magenta.png");
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(50, 50);
    sprite->setSkewX(45.0f);
    show(sprite);
    // Skewed about its centre: bottom edge 30…50 at y 40, top edge 50…70 at y 60.
    const Color4B magenta(255, 0, 255, 255);
    EXPECT_TRUE(near(at(65, 57), magenta)) << "leans right at the top: " << describe(at(65, 57));
    EXPECT_TRUE(near(at(33, 42), magenta)) << "and left at the bottom: " << describe(at(33, 42));
    EXPECT_TRUE(near(at(42, 57), kBlack))
        << "the unskewed square's top left is empty: " << describe(at(42, 57));
    EXPECT_TRUE(near(at(58, 42), kBlack)) << "and so is its bottom right: " << describe(at(58, 42));
    EXPECT_TRUE(near(at(50, 50), magenta));
}

TEST_F(RenderTest, LabelDrawsItsTextInItsColourInsideItsBox) {
    engine::Label* label = engine::Label::createWithTTF("HHH", kFont, 40);
    ASSERT_NE(label, nullptr) << "font " << kFont;
    label->setColor(Color3B(0, 255, 0));
    label->setPosition(50, 50);
    show(label);

    const engine::Rect box = label->getBoundingBox();
    ASSERT_GT(box.size.width, 20);
    int lit = 0, litOutside = 0;
    float minX = 1e9f, maxX = -1e9f;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            const Color4B c = at(static_cast<float>(x), static_cast<float>(y));
            if (c.g < 128) continue;
            EXPECT_LT(c.r, 60);
            EXPECT_LT(c.b, 60);
            const bool inside = x >= box.getMinX() - 1 && x <= box.getMaxX() + 1 && y >= box.getMinY() - 1 &&
                                y <= box.getMaxY() + 1;
            inside ? ++lit : ++litOutside;
            minX = std::min(minX, static_cast<float>(x));
            maxX = std::max(maxX, static_cast<float>(x));
        }
    }
    EXPECT_EQ(litOutside, 0);
    EXPECT_GT(lit, box.size.width * box.size.height * 0.1f) << "the glyphs fill a fair share of the box";
    // The text spans the measured width: rendering and measuring agree.
    EXPECT_GT(maxX - minX, box.size.width * 0.75f);
}

TEST_F(RenderTest, LongerTextMeasuresWiderAndLinesAreAsTallAsTheFontSays) {
    engine::RenderBackend* backend = engine::Director::getInstance().getRenderBackend();
    ASSERT_TRUE(backend->canUseFont(kFont, 20));
    EXPECT_FALSE(backend->canUseFont(folder_.file("missing.ttf"), 20));
    const float one = backend->measureText(kFont, 20, "W");
    const float three = backend->measureText(kFont, 20, "WWW");
    EXPECT_GT(one, 5);
    EXPECT_NEAR(three, 3 * one, 2.0f);
    EXPECT_NEAR(backend->measureText(kFont, 40, "WWW"), 2 * three, 3.0f);
    EXPECT_GT(backend->lineHeight(kFont, 20), 18);
    EXPECT_LT(backend->lineHeight(kFont, 20), 32);
}

TEST_F(RenderTest, TextTexturesOfLinesNoLongerShownAreLetGo) {
    engine::Label* label = engine::Label::createWithTTF("0", kFont, 20);
    ASSERT_NE(label, nullptr);
    label->setPosition(50, 50);
    show(label);
    auto* renderer = target_->renderer().get();
    // A counting label shows a new number every frame.
    for (int i = 0; i < 600; ++i) {
        label->setString(std::to_string(i));
        frame();
    }
    EXPECT_LE(renderer->textLineCount(), 200u);
    label->setString("steady");
    for (int i = 0; i < 300; ++i) frame();
    EXPECT_LE(renderer->textLineCount(), 2u);
}

TEST_F(RenderTest, MissingPictureIsLoggedOnceAndDrawsNothing) {
    engine::LogCapture log;
    engine::SpriteFrame* frame0 = engine::SpriteFrame::create("nowhere.png", engine::Rect(0, 0, 10, 10));
    engine::Sprite* sprite = engine::Sprite::createWithSpriteFrame(frame0);
    ASSERT_NE(sprite, nullptr);
    sprite->setPosition(50, 50);
    show(sprite);
    frame();
    frame();
    const auto lines = std::count_if(log.lines().begin(), log.lines().end(), [](const std::string& line) {
        return line.find("nowhere.png") != std::string::npos;
    });
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(near(at(50, 50), kBlack));
}

TEST_F(RenderTest, PicturesAreLoadedOncePerResolvedPath) {
    writePicture("once.png", sdltest::solid(6, 4, kRed));
    auto* renderer = target_->renderer().get();
    auto info = renderer->textureInfo("once.png");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->pixelWidth, 6);
    EXPECT_EQ(info->pixelHeight, 4);
    const std::size_t before = renderer->textureCount();
    EXPECT_TRUE(renderer->textureInfo(folder_.file("once.png")).has_value());
    EXPECT_EQ(renderer->textureCount(), before) << "the bare name and its full path are one texture";
    EXPECT_FALSE(renderer->textureInfo("absent.png").has_value());
    folder_.write("broken.png", "not a picture");
    EXPECT_FALSE(renderer->textureInfo("broken.png").has_value());
}

}  // namespace
