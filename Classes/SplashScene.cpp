/*
 * Shows a stretched picture and schedules the change to the lobby from init, so the scene needs no
 * input to move on.
 */
#include "SplashScene.h"

#include "LobbyUI/MainLobbyUI.h"
#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TransitionFade.h"

using namespace engine;

Scene* SplashScene::createScene() {
    Scene* scene = Scene::create();
    // If the splash cannot be created, the caller still gets a scene, but an empty one without the
    // timer.
    if (SplashScene* splash = create()) scene->addChild(splash);
    return scene;
}

bool SplashScene::init() {
    if (!Layer::init()) return false;
    Director& director = Director::getInstance();
    const Size visible = director.getVisibleSize();
    const Vec2 origin = director.getVisibleOrigin();

    // Stretched, not cropped: the picture fills the visible area whatever its shape.
    if (Sprite* picture = Sprite::create("Splash.jpg")) {
        picture->setPosition(origin.x + visible.width / 2, origin.y + visible.height / 2);
        const Size image = picture->getContentSize();
        // Each axis has its own factor, and the test avoids dividing by zero: a 500 by 400 picture
        // in a 1000 by 600 area scales by 2 and 1.5.
        if (image.width > 0 && image.height > 0)
            picture->setScale(visible.width / image.width, visible.height / image.height);
        addChild(picture, 0);
    }
    schedule(&SplashScene::loadScene, 0.0f, 0, kShowSeconds);
    return true;
}

void SplashScene::loadScene(float /*dt*/) {
    Director::getInstance().replaceScene(TransitionFade::create(kFadeSeconds, MainLobbyUI::createScene()));
}
