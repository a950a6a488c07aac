// Draws grouped by texture: the frame held and handed over with draws of one texture run together
// must show exactly the pixels of the draws made one by one, whatever overlaps.

#include <string>
#include <vector>

#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"
#include "support/SdlFixture.h"

using engine::Color3B;
using engine::Color4B;
using sdltest::describe;

namespace {

const std::string kFont = std::string(VANTORELLE_RESOURCES_DIR) + "/Graphics/data/fonts/AgencyFB-Bold.ttf";

class DrawOrderTest : public sdltest::OffscreenTest {
protected:
    // Sprites of two pictures interleaved: some of a picture overlap one of the other drawn between
    // them (they must stay behind or in front of it), some are clear of everything between them (they
    // may join their picture's run); colour layers, a skewed sprite, a faded one and a label too.
    engine::Node* scene() {
        writePicture("a.png", checker());
        writePicture("b.png", sdltest::solid(16, 16, Color4B(0, 0, 255, 128)));
        auto* root = engine::Node::create();
        root->addChild(engine::LayerColor::create(Color4B(40, 40, 40, 255), 100, 100));
        struct Placed {
            const char* picture;
            float x, y, scale, skewX;
            uint8_t opacity;
        };
        const Placed placed[] = {
            {"a.png", 20, 20, 1.5f, 0, 255}, {"b.png", 26, 26, 1.5f, 0, 255},   // b over a
            {"a.png", 75, 20, 1.0f, 0, 255},                                    // clear of b: may move up
            {"a.png", 32, 32, 1.0f, 0, 255},                                    // over b: must stay after it
            {"b.png", 75, 24, 1.0f, 0, 200}, {"a.png", 50, 70, 2.0f, 15, 255},  // skewed
            {"b.png", 55, 75, 1.0f, 0, 255}, {"a.png", 20, 80, 1.0f, 0, 100},   // faded
        };
        for (const Placed& p : placed) {
            engine::Sprite* sprite = engine::Sprite::create(p.picture);
            EXPECT_NE(sprite, nullptr) << p.picture;
            if (!sprite) continue;
            sprite->setPosition(p.x, p.y);
            sprite->setScale(p.scale);
            sprite->setSkewX(p.skewX);
            sprite->setOpacity(p.opacity);
            root->addChild(sprite);
        }
        auto* half = engine::LayerColor::create(Color4B(255, 255, 0, 128), 30, 20);
        half->setPosition(60, 10);
        root->addChild(half);
        engine::Label* label = engine::Label::createWithTTF("88", kFont, 24);
        if (label) {
            label->setPosition(40, 50);
            label->setColor(Color3B(255, 128, 0));
            root->addChild(label);
        }
        engine::Sprite* last = engine::Sprite::create("a.png");  // over the label and the yellow layer
        if (last) {
            last->setPosition(70, 20);
            root->addChild(last);
        }
        return root;
    }

    static engine::sdl::Image checker() {
        engine::sdl::Image image = sdltest::solid(16, 16, Color4B(255, 0, 0, 255));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if ((x / 4 + y / 4) % 2 == 1)
                    image.pixels[static_cast<std::size_t>(y) * 16 + x] = Color4B(0, 255, 0, 255);
            }
        }
        return image;
    }

    std::vector<Color4B> pixels() const {
        std::vector<Color4B> all;
        for (int y = 0; y < target_->height(); ++y) {
            for (int x = 0; x < target_->width(); ++x) all.push_back(target_->pixelAt(x, y));
        }
        return all;
    }
};

TEST_F(DrawOrderTest, GroupedDrawsShowThePixelsOfDrawsMadeOneByOne) {
    show(scene());
    const std::vector<Color4B> oneByOne = pixels();
    open(100, 100, 100, 100, engine::sdl::DrawOrder::GroupedByTexture);
    show(scene());
    const std::vector<Color4B> grouped = pixels();
    ASSERT_EQ(grouped.size(), oneByOne.size());
    int differing = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i) {
        if (grouped[i] == oneByOne[i]) continue;
        if (++differing <= 5) {
            ADD_FAILURE() << "pixel (" << i % 100 << ", " << i / 100 << "): grouped " << describe(grouped[i])
                          << ", one by one " << describe(oneByOne[i]);
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
