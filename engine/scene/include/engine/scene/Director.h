#pragma once

// One frame (mainLoop): the input hook, the scheduler (which drains the main-thread queue), the
// actions, a pending scene change, the auto-release drain, then drawing through the render backend.

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/scene/ActionManager.h"
#include "engine/scene/Geometry.h"
#include "engine/scene/RenderBackend.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"
#include "engine/scene/View.h"

namespace engine {

class ScopedServices;

/// Runs the scenes and the frame loop; owns the scheduler, the action manager and the render backend.
class Director {
public:
    static Director& getInstance();

    // --- display ------------------------------------------------------------
    /// The drawing surface; null until one is set.
    View* getView() const { return view_.get(); }
    void setView(View* view) { view_ = view; }
    /// Window size in points: the design resolution, or the frame size while none is set.
    Size getWinSize() const;
    /// Window size in pixels (the frame size).
    Size getWinSizeInPixels() const;
    /// Visible part of the design area in points, and its origin.
    Size getVisibleSize() const;
    Vec2 getVisibleOrigin() const;
    /// Pixels of the texture bucket per point.
    void setContentScaleFactor(float scale);
    float getContentScaleFactor() const { return contentScaleFactor_; }
    /// Frame-statistics overlay (never drawn here; kept for the game to switch off).
    void setDisplayStats(bool display) { displayStats_ = display; }
    bool isDisplayStats() const { return displayStats_; }
    /// Seconds between frames wanted by the game.
    void setAnimationInterval(double interval) { animationInterval_ = interval; }
    double getAnimationInterval() const { return animationInterval_; }

    // --- scenes -------------------------------------------------------------
    /// Runs the first scene at once: it is entered before this returns.
    void runWithScene(Scene* scene);
    /// Replaces the running scene (or transition) in the current frame, after the actions: the old
    /// scene exits, is cleaned up and let go. A transition scene runs until it hands over.
    void replaceScene(Scene* scene);
    /// The scene being run (a transition scene while one runs); null before the first.
    Scene* getRunningScene() const { return runningScene_.get(); }
    /// Whether a transition is running.
    bool isInTransition() const;
    /// Takes over from a finished transition (called by the transition).
    void finishTransition(Scene* inScene);

    // --- frame loop ---------------------------------------------------------
    /// One frame of dt seconds. Does nothing after end(); only drains the auto-release pool while
    /// the animation is stopped.
    void mainLoop(float dt);
    /// Stops the frame loop (the app went to the background).
    void stopAnimation() { animating_ = false; }
    /// Starts it again.
    void startAnimation() { animating_ = true; }
    bool isAnimating() const { return animating_; }
    /// Ends the engine: the running scene exits, is cleaned up and released, timers and actions
    /// stop, the end callback runs, and later frames do nothing.
    void end();
    bool hasEnded() const { return ended_; }
    /// Runs once when the engine ends (the desktop runner closes its window).
    void setEndCallback(std::function<void()> callback) { endCallback_ = std::move(callback); }
    /// Runs first in every frame instead of the event dispatcher's queued touches and keys.
    void setInputHandler(std::function<void()> handler) { inputHandler_ = std::move(handler); }
    /// Frames run so far.
    uint64_t getTotalFrames() const { return totalFrames_; }
    /// Draws the running scene through the backend (part of mainLoop).
    void drawScene();
    /// Whether frames are drawn (on by default); off, the backend still sizes pictures and text.
    void setDrawingEnabled(bool enabled) { drawingEnabled_ = enabled; }
    bool isDrawingEnabled() const { return drawingEnabled_; }

    Scheduler& getScheduler() { return scheduler_; }
    ActionManager& getActionManager() { return actionManager_; }
    /// The installed services' backend that measures and draws (null: nothing is drawn and
    /// picture files are sized from their headers).
    RenderBackend* getRenderBackend() const { return renderBackend_.get(); }

    /// Back to the state of a new process: no scene, view or handlers, scale 1, 1/60 s, animating;
    /// everything scheduled or running is dropped. The render backend stays: it belongs to the
    /// services installed.
    void reset();

private:
    friend class ScopedServices;
    Director() = default;
    void switchToNextScene();
    void releaseScene(RefPtr<Scene>& scene);
    /// Lets go of every scene (and a transition's incoming one), timers and actions.
    void tearDownScenes();

    RefPtr<View> view_;
    RefPtr<Scene> runningScene_;
    RefPtr<Scene> nextScene_;
    float contentScaleFactor_ = 1.0f;
    bool displayStats_ = false;
    double animationInterval_ = 1.0 / 60.0;
    bool animating_ = true;
    bool drawingEnabled_ = true;
    bool ended_ = false;
    bool inFrame_ = false;
    bool endPending_ = false;
    std::function<void()> endCallback_;
    std::function<void()> inputHandler_;
    uint64_t totalFrames_ = 0;
    Scheduler scheduler_;
    ActionManager actionManager_;
    std::shared_ptr<RenderBackend> renderBackend_;
};

}  // namespace engine
