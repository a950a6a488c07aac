/*
 * Drives the frame loop and owns the running scene, along with the scheduler and action manager.
 * Each animated frame handles input, timers, actions, a pending scene change, the autorelease pool
 * and drawing, in that order. replaceScene just records the next scene while one is running, and
 * switchToNextScene performs the change after the updates. Transitions are scenes themselves, so
 * the switching code must also settle who still holds the scenes they show. Ending is likewise put
 * off until the frame is over.
 */
#include "engine/scene/Director.h"

#include "SceneBridgeDelivery.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/Ref.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/TransitionFade.h"

namespace engine {

Director& Director::getInstance() {
    // Never destroyed: nodes that die at exit still reach the scheduler and action manager.
    static Director* director = [] {
        auto* created = new Director();
        // The director's thread is the main thread; bridge messages reach nodes as actions.
        MainThreadQueue::getInstance();
        installSceneBridgeDelivery();
        return created;
    }();
    return *director;
}

Size Director::getWinSize() const {
    return view_ ? view_->getDesignResolutionSize() : Size::ZERO;
}

Size Director::getWinSizeInPixels() const {
    return view_ ? view_->getFrameSize() : Size::ZERO;
}

Size Director::getVisibleSize() const {
    return view_ ? view_->getVisibleSize() : Size::ZERO;
}

Vec2 Director::getVisibleOrigin() const {
    return view_ ? view_->getVisibleOrigin() : Vec2::ZERO;
}

void Director::setContentScaleFactor(float scale) {
    // Zero, negative and NaN scales fail this test and leave the previous value in place.
    if (scale > 0.0f) contentScaleFactor_ = scale;
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    if (runningScene_) {
        log("Director::runWithScene: a scene is already running; replacing it");
        replaceScene(scene);
        return;
    }
    runningScene_ = scene;
    scene->onEnter();
    // For a transition this call is left out; finishTransition later makes it on the incoming
    // scene.
    if (!dynamic_cast<TransitionScene*>(scene)) scene->onEnterTransitionDidFinish();
}

void Director::replaceScene(Scene* scene) {
    if (!scene) return;
    if (!runningScene_) {
        runWithScene(scene);
        return;
    }
    // A second request before the switch overwrites the first, so the latest scene wins.
    nextScene_ = scene;
}

bool Director::isInTransition() const {
    return dynamic_cast<TransitionScene*>(runningScene_.get()) != nullptr;
}

void Director::releaseScene(RefPtr<Scene>& scene) {
    if (!scene) return;
    // Moving the reference empties the caller's variable before callbacks run, while the local one
    // keeps the scene alive to the end of cleanup.
    RefPtr<Scene> old = std::move(scene);
    if (old->isRunning()) {
        old->onExitTransitionDidStart();
        old->onExit();
    }
    // Cleanup also runs for a scene that is not running, which skips the two exit calls.
    old->cleanup();
}

void Director::switchToNextScene() {
    RefPtr<Scene> next = std::move(nextScene_);
    RefPtr<Scene> old = std::move(runningScene_);
    auto* nextTransition = dynamic_cast<TransitionScene*>(next.get());
    if (old) {
        if (auto* oldTransition = dynamic_cast<TransitionScene*>(old.get())) {
            // Fetched before the transition is cleaned up, because the incoming scene of an
            // interrupted transition may still be needed or must be released here.
            RefPtr<Scene> shown = oldTransition->getInScene();
            if (oldTransition->isRunning()) oldTransition->onExit();
            oldTransition->cleanup();
            // The shown scene is passed on if it is the next scene itself or the one the next
            // transition fades out from. With A to B interrupted by a transition from B to C, B
            // stays alive; interrupted by plain C, B is released.
            const bool handedOn =
                shown && (shown == next || (nextTransition && nextTransition->getOutScene() == shown));
            if (!handedOn) releaseScene(shown);
        } else if (!(nextTransition && nextTransition->getOutScene() == old.get())) {
            releaseScene(old);
        }
    }
    runningScene_ = next;
    // A scene handed on by an interrupted transition may be running already, and entering it twice
    // would repeat its setup.
    if (!next->isRunning()) next->onEnter();
    if (!nextTransition) next->onEnterTransitionDidFinish();
}

void Director::finishTransition(Scene* inScene) {
    // This reference keeps the transition alive after runningScene_ is reassigned, so its exit and
    // cleanup can still be called.
    RefPtr<Scene> transition = runningScene_;
    RefPtr<Scene> in(inScene);
    runningScene_ = in;
    if (transition) {
        if (transition->isRunning()) transition->onExit();
        transition->cleanup();
    }
    if (in) {
        if (!in->isRunning()) in->onEnter();
        in->onEnterTransitionDidFinish();
    }
}

void Director::mainLoop(float dt) {
    if (ended_) return;
    if (!animating_) {
        // The pool is drained even while animation is stopped, so autoreleased objects do not pile
        // up.
        AutoreleasePool::current().drain();
        return;
    }
    inFrame_ = true;
    ++totalFrames_;
    if (inputHandler_) {
        // A copy is called because the handler may replace or clear inputHandler_ while it runs.
        std::function<void()> handler = inputHandler_;
        handler();
    } else {
        EventDispatcher::getInstance().dispatchQueued();
    }
    scheduler_.update(dt);
    actionManager_.update(dt);
    // Switching here, outside the scheduler and action passes, means no callback of theirs has its
    // scene torn down by this step, and the new scene is drawn in the same frame.
    if (nextScene_) switchToNextScene();
    AutoreleasePool::current().drain();
    drawScene();
    inFrame_ = false;
    // The flag is cleared first, and inFrame_ is already false, so end() now goes through instead
    // of postponing itself again.
    if (endPending_) {
        endPending_ = false;
        end();
    }
}

void Director::drawScene() {
    if (!renderBackend_ || !drawingEnabled_) return;
    FrameInfo frame;
    frame.designSize = getWinSize();
    frame.frameSize = getWinSizeInPixels();
    if (view_) {
        frame.scaleX = view_->getScaleX();
        frame.scaleY = view_->getScaleY();
    }
    // Held for the whole frame in case drawing code replaces the backend.
    std::shared_ptr<RenderBackend> backend = renderBackend_;
    backend->beginFrame(frame);
    if (runningScene_) {
        DrawContext context;
        context.backend = backend.get();
        runningScene_->visit(context);
    }
    backend->endFrame();
}

void Director::tearDownScenes() {
    // A scene that was waiting to be shown is simply dropped; it gets no exit or cleanup calls
    // from here.
    nextScene_ = nullptr;
    // A transition holds the scene it brings in; that one goes too.
    if (auto* transition = dynamic_cast<TransitionScene*>(runningScene_.get())) {
        // The incoming scene must be read out before the transition is released, since releasing
        // empties runningScene_.
        RefPtr<Scene> shown = transition->getInScene();
        releaseScene(runningScene_);
        releaseScene(shown);
    } else {
        releaseScene(runningScene_);
    }
    scheduler_.unscheduleAll();
    actionManager_.removeAllActions();
    AutoreleasePool::current().drain();
}

void Director::end() {
    if (ended_) return;
    // Tearing down in the middle of a frame would remove the scene and actions still in use, so
    // mainLoop finishes the job.
    if (inFrame_) {
        endPending_ = true;
        return;
    }
    ended_ = true;
    tearDownScenes();
    if (endCallback_) {
        // Moving the callback into a local lets it run without depending on the member, which it
        // may set anew.
        std::function<void()> callback = std::move(endCallback_);
        callback();
    }
}

// Returns the director to a state where it can run again after end(). The scenes go first, and
// renderBackend_ is left as it is.
void Director::reset() {
    tearDownScenes();
    view_ = nullptr;
    contentScaleFactor_ = 1.0f;
    displayStats_ = false;
    animationInterval_ = 1.0 / 60.0;
    animating_ = true;
    drawingEnabled_ = true;
    ended_ = false;
    inFrame_ = false;
    endPending_ = false;
    endCallback_ = nullptr;
    inputHandler_ = nullptr;
    totalFrames_ = 0;
}

}  // namespace engine
