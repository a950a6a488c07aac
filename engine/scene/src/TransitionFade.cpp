/*
 * Replaces one scene with another by way of a temporary scene that holds both and draws one of
 * them at a time. Entering it starts the incoming scene and then the effect; the fade covers the
 * old scene with a colour, switches scenes behind the cover, uncovers the new one and calls
 * finish(). Finishing retires the old scene and hands the new one to the director. The finished_
 * flag makes sure the old scene is retired once, whether the transition completes or is itself
 * replaced.
 */
#include "engine/scene/TransitionFade.h"

#include "engine/base/Log.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Director.h"
#include "engine/scene/Layer.h"

namespace engine {

bool TransitionScene::initWithDuration(float duration, Scene* scene) {
    if (!scene || !Scene::init()) return false;
    // Negative and NaN durations become 0.
    duration_ = duration > 0.0f ? duration : 0.0f;
    inScene_ = scene;
    // Replacing a transition that still runs continues from the scene it was bringing in.
    Scene* running = Director::getInstance().getRunningScene();
    if (auto* transition = dynamic_cast<TransitionScene*>(running)) running = transition->getInScene();
    if (running == scene) {
        log("TransitionScene: the scene to bring in is already running");
        // With no outgoing scene, nothing is exited or cleaned up, which keeps the incoming scene
        // from being torn down as its own predecessor.
        running = nullptr;
    }
    outScene_ = running;
    return true;
}

void TransitionScene::onEnter() {
    Scene::onEnter();
    if (outScene_ && outScene_->isRunning()) outScene_->onExitTransitionDidStart();
    if (!inScene_->isRunning()) inScene_->onEnter();
    startTransition();
}

void TransitionScene::onExit() {
    Scene::onExit();
    // After finish() the old scene is already gone and this block is skipped.
    if (!finished_) {
        // Replaced before it handed over: the old scene goes now.
        finished_ = true;
        if (outScene_) {
            if (outScene_->isRunning()) outScene_->onExit();
            outScene_->cleanup();
            outScene_ = nullptr;
        }
    }
}

void TransitionScene::cleanup() {
    Scene::cleanup();
    outScene_ = nullptr;
    inScene_ = nullptr;
}

void TransitionScene::finish() {
    if (finished_) return;
    finished_ = true;
    showInScene_ = true;
    // Holds a reference to this object until the function returns, even if the director lets go of
    // the transition during the hand-over.
    RefPtr<TransitionScene> keep(this);
    {
        // The old scene goes before the new one hears that the transition is over.
        RefPtr<Scene> out = std::move(outScene_);
        if (out) {
            if (out->isRunning()) out->onExit();
            out->cleanup();
        }
    }
    Director::getInstance().finishTransition(inScene_.get());
}

void TransitionScene::draw(const DrawContext& context) {
    Scene* shown = showInScene_ ? inScene_.get() : outScene_.get();
    if (shown) shown->visit(context);
}

TransitionFade* TransitionFade::create(float duration, Scene* scene, const Color3B& color) {
    auto* transition = new TransitionFade();
    if (transition->initWithDuration(duration, scene)) {
        transition->color_ = color;
        transition->autorelease();
        // Only a transition that initialised is handed to the autorelease pool; a failed one is
        // deleted directly below.
        return transition;
    }
    delete transition;
    return nullptr;
}

void TransitionFade::startTransition() {
    const Size size = Director::getInstance().getWinSize();
    cover_ = LayerColor::create(Color4B(color_, 0), size.width, size.height);
    addChild(cover_);
    // Half the time covers and half uncovers: a duration of 1 second switches scenes at 0.5, when
    // the cover is opaque.
    const float half = duration_ * 0.5f;
    cover_->runAction(Sequence::create(FadeIn::create(half),
                                       CallFunc::create([this] { showInScene_ = true; }),
                                       FadeOut::create(half), CallFunc::create([this] { finish(); })));
}

void TransitionFade::draw(const DrawContext& context) {
    TransitionScene::draw(context);
}

uint8_t TransitionFade::getCoverOpacity() const {
    return cover_ ? cover_->getOpacity() : 0;
}

}  // namespace engine
