#pragma once

#include "engine/scene/Layer.h"
#include "engine/scene/Scene.h"

/// The first screen: one picture stretched over the visible area, then the lobby after three seconds.
class SplashScene : public engine::Layer {
public:
    /// Seconds the picture shows before the lobby fades in.
    static constexpr float kShowSeconds = 3.0f;
    /// Length of the fade to the lobby.
    static constexpr float kFadeSeconds = 1.0f;

    /// A new scene holding a new splash.
    static engine::Scene* createScene();
    static SplashScene* create() { return engine::createAutoreleased<SplashScene>(); }

    bool init() override;
    /// Timer callback: the lobby replaces the splash.
    void loadScene(float dt);
};
