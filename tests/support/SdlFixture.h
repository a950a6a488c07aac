#pragma once

// Shared by the SDL backend's tests: SDL started once with no display and no sound card, an
// offscreen target wired into a fresh director, and small pictures and sheet indexes written on
// the fly.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Services.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/sdl/SdlOffscreen.h"
#include "engine/sdl/SdlSystem.h"
#include "support/TestSupport.h"

namespace sdltest {

inline constexpr float kFrame = 1.0f / 60.0f;

/// Starts SDL once per process; the drivers need neither a display nor a sound card.
inline void startSdl() {
    static std::unique_ptr<engine::sdl::SdlSystem> system = [] {
        ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        auto started = engine::sdl::SdlSystem::start({});
        if (!started) ADD_FAILURE() << started.error();
        return started ? std::move(started.value()) : nullptr;
    }();
}

/// A picture of one colour.
inline engine::sdl::Image solid(int width, int height, engine::Color4B color) {
    engine::sdl::Image image;
    image.width = width;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(width) * height, color);
    return image;
}

/// Whether two colours agree within a tolerance per channel.
inline bool near(engine::Color4B a, engine::Color4B b, int tolerance = 2) {
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

inline std::string describe(engine::Color4B c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

/// A director drawing into an offscreen target whose pixels are the design points (or a frame of
/// another size over the same design), with a private folder first on the search paths.
class OffscreenTest : public ::testing::Test {
protected:
    void SetUp() override { open(100, 100, 100, 100); }

    void TearDown() override {
        engine::Director::getInstance().reset();
        engine::EventDispatcher::getInstance().reset();
        engine::SpriteFrameCache::getInstance().removeSpriteFrames();
        renderer_.reset();
        target_.reset();
        engine::FileUtils::getInstance().setSearchPaths(savedPaths_);
    }

    /// Re-creates the target: a frame of frameW × frameH pixels over a design of designW × designH,
    /// its draws reaching SDL in that order.
    void open(int frameW, int frameH, float designW, float designH,
              engine::sdl::DrawOrder order = engine::sdl::DrawOrder::AsDrawn) {
        startSdl();
        engine::Director& director = engine::Director::getInstance();
        director.reset();
        renderer_.reset();
        target_.reset();
        auto made = engine::sdl::OffscreenTarget::create(frameW, frameH, order);
        ASSERT_TRUE(made) << made.error();
        target_ = std::move(made.value());
        engine::View* view = engine::View::create("test", engine::Size(frameW, frameH));
        view->setDesignResolutionSize(designW, designH, engine::ResolutionPolicy::EXACT_FIT);
        director.setView(view);
        engine::Services services = engine::ScopedServices::installed();
        services.renderBackend = target_->renderer();
        renderer_.emplace(std::move(services));
        if (savedPaths_.empty()) savedPaths_ = engine::FileUtils::getInstance().getSearchPaths();
        engine::FileUtils::getInstance().setSearchPaths({folder_.path()});
    }

    /// Runs the node in a new scene and draws one frame.
    engine::Scene* show(engine::Node* node) {
        engine::Scene* scene = engine::Scene::create();
        scene->addChild(node);
        engine::Director::getInstance().runWithScene(scene);
        frame();
        return scene;
    }
    void frame() { engine::Director::getInstance().mainLoop(kFrame); }

    /// Pixel at design point (x, y) when design and frame agree (y up, as the game counts).
    engine::Color4B at(float x, float y) const {
        return target_->pixelAt(static_cast<int>(x), target_->height() - 1 - static_cast<int>(y));
    }

    /// Writes a picture into the private folder; returns its full path.
    std::string writePicture(const std::string& name, const engine::sdl::Image& image) {
        folder_.write(name, "");
        engine::Status written = engine::sdl::writePng(folder_.file(name), image);
        EXPECT_TRUE(written) << written.error();
        return folder_.file(name);
    }

    testsupport::TempDir folder_;
    std::unique_ptr<engine::sdl::OffscreenTarget> target_;
    /// The target's renderer installed; goes before the target does.
    std::optional<engine::ScopedServices> renderer_;
    std::vector<std::string> savedPaths_;
};

}  // namespace sdltest
