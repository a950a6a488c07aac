#pragma once

#include "engine/scene/Color.h"
#include "engine/scene/Scene.h"

namespace engine {

/// A scene that shows one scene giving way to another. At its start the old scene hears
/// onExitTransitionDidStart and the new one onEnter; at its end the old one hears onExit and is
/// cleaned up and let go, and the new one hears onEnterTransitionDidFinish and becomes the running
/// scene.
class TransitionScene : public Scene {
public:
    const char* kindName() const override { return "TransitionScene"; }
    Scene* getInScene() const { return inScene_.get(); }
    Scene* getOutScene() const { return outScene_.get(); }
    float getDuration() const { return duration_; }

    void onEnter() override;
    void onExit() override;
    void cleanup() override;
    /// Draws the old and the new scene as the transition shows them.
    void draw(const DrawContext& context) override;

    bool initWithDuration(float duration, Scene* scene);
    /// Ends the transition (run by its own actions).
    void finish();

protected:
    /// Begins the transition's own actions; the old scene is in outScene_.
    virtual void startTransition() = 0;
    RefPtr<Scene> inScene_;
    RefPtr<Scene> outScene_;
    float duration_ = 0.0f;
    bool showInScene_ = false;
    bool finished_ = false;
};

/// Fades the old scene out to a colour (black by default) over the first half of the duration,
/// then the new scene in over the second half.
class TransitionFade : public TransitionScene {
public:
    /// A fade to the new scene; null for a null scene.
    static TransitionFade* create(float duration, Scene* scene, const Color3B& color = Color3B::BLACK);
    const char* kindName() const override { return "TransitionFade"; }
    void draw(const DrawContext& context) override;
    /// Opacity of the colour over the scenes now, 0 … 255.
    uint8_t getCoverOpacity() const;

protected:
    void startTransition() override;

private:
    Color3B color_;
    RefPtr<Node> cover_;
};

}  // namespace engine
