#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Menu.h"
#include "engine/scene/Scene.h"
#include "engine/testing/TestDriver.h"

namespace inputtest {

using engine::EventKeyboard;
using engine::Vec2;

/// A running scene with one full-screen layer (the "screen") on the headless driver.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_ = engine::Layer::create();
        driver_.runNode(screen_.get());
    }

    engine::EventDispatcher& dispatcher() { return engine::EventDispatcher::getInstance(); }

    /// A node of a given size, to stand in for a picture.
    static engine::Node* box(float width, float height) {
        engine::Node* node = engine::Node::create();
        node->setContentSize(engine::Size(width, height));
        return node;
    }

    /// A touch listener that writes "<name>:<phase>" into the log and claims when asked to.
    engine::EventListenerTouchOneByOne* recorder(const std::string& name, bool claims, bool swallows) {
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallows);
        listener->onTouchBegan = [this, name, claims](engine::Touch*, engine::Event*) {
            events_.push_back(name + ":began");
            return claims;
        };
        listener->onTouchMoved = [this, name](engine::Touch*, engine::Event*) {
            events_.push_back(name + ":moved");
        };
        listener->onTouchEnded = [this, name](engine::Touch*, engine::Event*) {
            events_.push_back(name + ":ended");
        };
        listener->onTouchCancelled = [this, name](engine::Touch*, engine::Event*) {
            events_.push_back(name + ":cancelled");
        };
        return listener;
    }

    /// A key listener that writes "<name>:down:<code>" and "<name>:up:<code>".
    engine::EventListenerKeyboard* keyRecorder(const std::string& name) {
        auto* listener = engine::EventListenerKeyboard::create();
        listener->onKeyPressed = [this, name](EventKeyboard::KeyCode code, engine::Event*) {
            events_.push_back(name + ":down:" + std::to_string(static_cast<int>(code)));
        };
        listener->onKeyReleased = [this, name](EventKeyboard::KeyCode code, engine::Event*) {
            events_.push_back(name + ":up:" + std::to_string(static_cast<int>(code)));
        };
        return listener;
    }

    engine::testing::TestDriver driver_;
    engine::RefPtr<engine::Layer> screen_;
    std::vector<std::string> events_;
};

}  // namespace inputtest
