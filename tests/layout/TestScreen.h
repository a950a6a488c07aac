#pragma once

// A screen class as the game writes them, for the layout tests: a layer that binds members from
// its layout, resolves one selector for all its buttons, hears when its tree is loaded, counts
// its own touches and the Back key.

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/NodeLoadListener.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"

namespace layouttest {

class TestScreenUI : public engine::Layer,
                     public engine::MemberAssigner,
                     public engine::SelectorResolver,
                     public engine::NodeLoadListener {
public:
    static TestScreenUI* create() { return engine::createAutoreleased<TestScreenUI>(); }
    TestScreenUI() { ++live; }
    ~TestScreenUI() override { --live; }

    bool init() override;
    void onEnter() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;
    bool onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) override;
    void onNodeLoaded(engine::Node* node, engine::NodeLoader* loader) override;
    void testScreenSelector(engine::Ref* sender);

    /// Instances alive now.
    static int live;

    engine::RefPtr<engine::Sprite> m_background;
    engine::RefPtr<engine::Node> m_panel;
    engine::RefPtr<engine::Label> m_title;
    engine::RefPtr<engine::Sprite> m_badge;
    engine::RefPtr<engine::MenuItemImage> m_playButton;

    int loadedCount = 0;
    bool membersBoundAtLoad = false;
    std::vector<int> pressedTags;
    engine::Ref* lastSender = nullptr;
    int touches = 0;
    int backReleases = 0;
    /// Runs after a button press is recorded.
    std::function<void(TestScreenUI&, int tag)> onPress;
};

class TestScreenUIBuilderLoader : public engine::NodeLoaderFor<TestScreenUI> {
public:
    static TestScreenUIBuilderLoader* loader() {
        return engine::createAutoreleased<TestScreenUIBuilderLoader>();
    }
};

/// A loader whose class is a plain node, for a root that is not the layer its layout says.
class PlainNodeLoader : public engine::NodeLoaderFor<engine::Node> {
public:
    static PlainNodeLoader* loader() { return engine::createAutoreleased<PlainNodeLoader>(); }
};

}  // namespace layouttest
