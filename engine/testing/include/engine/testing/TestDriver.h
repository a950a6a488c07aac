#pragma once

// Drives the engine headless, the way a player would: frames of 1/60 s on the recording backend,
// touches at design points through the event dispatcher, keys, and look-ups of nodes by the
// member names, names and tags their layouts gave them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/base/Clock.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventKeyboard.h"
#include "engine/scene/Scene.h"
#include "engine/testing/RecordingBackend.h"
#include "engine/testing/RecordingPlatform.h"

namespace engine::testing {

/// Sets up a 480 × 854 director on the recording backend with touch, key and bridge delivery
/// hooked into its frame, and puts the engine back to a fresh state when destroyed.
class TestDriver {
public:
    /// Seconds per frame.
    static constexpr float kFrame = 1.0f / 60.0f;

    TestDriver();
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    Director& director() { return Director::getInstance(); }
    RecordingBackend& backend() { return *backend_; }
    RecordingRenderer& renderer() { return backend_->renderer(); }
    RecordingAudio& audio() { return backend_->audio(); }
    /// The bridge's platform side for the driver's lifetime: records what the game sends.
    RecordingPlatform& platform() { return *platform_; }

    /// Runs the scene: the first one at once, later ones replace the running scene in the next frame.
    void runScene(Scene* scene);
    /// Puts a node into a new scene and runs that; returns the scene.
    Scene* runNode(Node* node);
    /// The scene shown: the running scene, or the incoming one while a transition runs.
    Scene* scene() const;

    // --- time -------------------------------------------------------------------
    /// Runs frames of 1/60 s.
    void step(int frames = 1);
    /// Runs as many frames as the seconds hold (rounded to the nearest frame).
    void advance(double seconds);
    /// Moves this wall clock with the frames from now on (null: the clock is left alone).
    void followClock(ManualWallClock* clock);
    /// Frames run through the driver.
    uint64_t framesRun() const { return frames_; }

    // --- touches (design points; each call ends with one frame) -----------------------
    void touchDown(const Vec2& point, int id = 0);
    void touchMove(const Vec2& point, int id = 0);
    void touchUp(const Vec2& point, int id = 0);
    void touchCancel(const Vec2& point, int id = 0);
    /// A finger down and up at one point, one frame apart.
    void tap(const Vec2& point, int id = 0);
    /// A finger down at `from`, moved in equal steps to `to`, lifted there.
    void drag(const Vec2& from, const Vec2& to, int steps = 4, int id = 0);
    /// Taps the world centre of the node's content; false (no tap) for a null node.
    bool tapNode(const Node* node);
    /// The world point at the centre of the node's content rectangle.
    static Vec2 centreOf(const Node* node);

    // --- keys (each call ends with one frame) -------------------------------------------
    void pressKey(EventKeyboard::KeyCode key);
    void releaseKey(EventKeyboard::KeyCode key);
    /// Press, frame, release, frame.
    void typeKey(EventKeyboard::KeyCode key);
    /// The Back key pressed and released.
    void pressBack() { typeKey(EventKeyboard::KeyCode::KEY_BACK); }

    // --- look-ups (depth first from the shown scene, or from `root`) -------------------
    /// The first node a layout bound to the member name.
    Node* findByMember(const std::string& memberName, Node* root = nullptr) const;
    /// The first node with the name.
    Node* findByName(const std::string& name, Node* root = nullptr) const;
    /// The first node with the tag.
    Node* findByTag(int tag, Node* root = nullptr) const;
    template <typename T>
    T* findMember(const std::string& memberName, Node* root = nullptr) const {
        return dynamic_cast<T*>(findByMember(memberName, root));
    }

private:
    Node* findFirst(Node* root, const std::function<bool(const Node&)>& test) const;

    std::unique_ptr<RecordingBackend> backend_;
    std::shared_ptr<RecordingPlatform> platform_;
    ManualWallClock* clock_ = nullptr;
    int64_t clockStartMicros_ = 0;
    uint64_t clockStartFrame_ = 0;
    uint64_t frames_ = 0;
};

}  // namespace engine::testing
