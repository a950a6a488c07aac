/*
 * Records what the engine does to a screen, so that tests can read the results from its public
 * fields. While a layout loads, onAssignMember and onResolveMenuItemSelector tie named nodes and
 * the button selector to this object, and onNodeLoaded notes whether the ties it checks were in
 * place when it ran. After that, the touch listener, the Back key handler and the shared selector
 * add to the counters and the list of pressed tags.
 */
#include "TestScreen.h"

#include <cstring>

#include "engine/base/Log.h"
#include "engine/scene/EventDispatcher.h"

namespace layouttest {

int TestScreenUI::live = 0;

bool TestScreenUI::init() {
    if (!Layer::init()) return false;
    // Key events are enabled at set-up, before the screen is entered.
    setKeyboardEnabled(true);
    return true;
}

void TestScreenUI::onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event*) {
    if (keyCode == engine::EventKeyboard::KeyCode::KEY_BACK) ++backReleases;
}

void TestScreenUI::onEnter() {
    Layer::onEnter();
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch*, engine::Event*) {
        ++touches;
        return true;
    };
    engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(listener, this);
}

// True means that the name belongs to this screen, even when assignMember reports failure: that
// case is logged and still counts as handled.
bool TestScreenUI::onAssignMember(engine::Ref* target, const char* memberName, engine::Node* node) {
    if (target != this) return false;
    bool right = true;
    if (std::strcmp(memberName, "m_background") == 0) {
        right = engine::assignMember(m_background, node);
    } else if (std::strcmp(memberName, "m_panel") == 0) {
        right = engine::assignMember(m_panel, node);
    } else if (std::strcmp(memberName, "m_title") == 0) {
        right = engine::assignMember(m_title, node);
    } else if (std::strcmp(memberName, "m_badge") == 0) {
        right = engine::assignMember(m_badge, node);
    } else if (std::strcmp(memberName, "m_playButton") == 0) {
        right = engine::assignMember(m_playButton, node);
    } else {
        return false;
    }
    if (!right) engine::log("%s function:%s line:%d", __FILE__, __func__, __LINE__);
    return true;
}

engine::MenuCallback TestScreenUI::onResolveMenuItemSelector(engine::Ref* target, const char* selectorName) {
    if (target == this && std::strcmp(selectorName, "testScreenSelector") == 0) {
        return engine::menuCallback(this, &TestScreenUI::testScreenSelector);
    }
    return {};
}

void TestScreenUI::onNodeLoaded(engine::Node* node, engine::NodeLoader*) {
    ++loadedCount;
    // Overwritten by each call, so it holds the latest result; a title outside m_panel makes it
    // false.
    membersBoundAtLoad = node == this && m_title && m_playButton && m_title->getParent() == m_panel.get();
}

void TestScreenUI::testScreenSelector(engine::Ref* sender) {
    lastSender = sender;
    const int tag = static_cast<engine::Node*>(sender)->getTag();
    pressedTags.push_back(tag);
    if (onPress) onPress(*this, tag);
}

}  // namespace layouttest
