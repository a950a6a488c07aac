/*
 * Drives the engine's process-wide singletons on behalf of the scene tests. SetUp clears the
 * director, then gives it a backend, a view, search paths and a scene; step() advances it by
 * frames of fixed length, and renderer() shows what they drew. TearDown takes these apart in an
 * order that lets go of users before the things they use.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/FileUtils.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/testing/RecordingBackend.h"
#include "support/TestSupport.h"

namespace scenetest {

inline constexpr float kFrame = 1.0f / 60.0f;

using testsupport::pngHeader;

/// A running 480 × 854 scene on the recording backend, a private folder on the search paths,
/// and everything put back afterwards.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // State left by an earlier test, which may not have used this fixture, must not reach the
        // new backend.
        engine::Director::getInstance().reset();
        backend_ = std::make_unique<engine::testing::RecordingBackend>();
        engine::View* view = engine::View::create("test", engine::Size(480, 854));
        view->setDesignResolutionSize(480, 854, engine::ResolutionPolicy::EXACT_FIT);
        director().setView(view);
        // Saved before the list is replaced as a whole; from then on files are looked up in the
        // private folder.
        savedPaths_ = engine::FileUtils::getInstance().getSearchPaths();
        scratch_ = std::make_unique<testsupport::TempDir>();
        folder_ = scratch_->path();
        engine::FileUtils::getInstance().setSearchPaths({folder_.string()});
        scene_ = engine::Scene::create();
        director().runWithScene(scene_);
    }

    void TearDown() override {
        // The scene reference goes before the reset, and the backend stays alive until the
        // director has let go of it.
        scene_ = nullptr;
        engine::Director::getInstance().reset();
        engine::SpriteFrameCache::getInstance().removeSpriteFrames();
        backend_.reset();
        engine::FileUtils::getInstance().setSearchPaths(savedPaths_);
        scratch_.reset();
    }

    static engine::Director& director() { return engine::Director::getInstance(); }
    engine::testing::RecordingRenderer& renderer() { return backend_->renderer(); }
    engine::testing::RecordingBackend& backend() { return *backend_; }
    engine::Scene* scene() const { return scene_.get(); }

    /// Runs frames of 1/60 s.
    static void step(int frames = 1) {
        // Time comes from the constant, not from a real clock, so frame counts are repeatable.
        for (int i = 0; i < frames; ++i) director().mainLoop(kFrame);
    }

    /// Writes a file into the private folder; returns its path.
    std::string writeFile(const std::string& name, const std::string& content) {
        const std::filesystem::path path = folder_ / name;
        // The name may contain folders, as in "sheets/a.png". The stream below is a temporary that
        // closes at the end of its statement, so the content is on disk before the path is
        // returned.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    std::unique_ptr<testsupport::TempDir> scratch_;
    std::filesystem::path folder_;

private:
    std::unique_ptr<engine::testing::RecordingBackend> backend_;
    std::vector<std::string> savedPaths_;
    engine::RefPtr<engine::Scene> scene_;
};

}  // namespace scenetest
