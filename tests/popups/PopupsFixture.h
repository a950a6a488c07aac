#pragma once

// The options and double-earning popups driven headless from the built resources: a fresh
// settings store per test, the medium bucket's search paths, and a plain screen beneath that
// counts the touches reaching it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "UI/PopupZOrder.h"
#include "engine/scene/Layer.h"
#include "engine/testing/TestDriver.h"
#include "support/GameFixtures.h"
#include "support/TestSupport.h"

namespace popupstest {

class PopupsTest : public ::testing::Test {
protected:
    PopupsTest();
    ~PopupsTest() override;

    /// Runs a plain screen that counts the touches it hears; popups go over it.
    engine::Layer* showPlainScreen();
    /// Runs the first machine's slot screen and hands it back.
    engine::Node* showSlotScreen();
    /// Runs a new lobby scene and hands back the lobby in it.
    engine::Node* showLobby();
    /// The screen of a given class in the shown scene, or null.
    template <typename T>
    T* shown() const {
        engine::Scene* scene = driver_.scene();
        if (!scene) return nullptr;
        for (const auto& child : scene->getChildren()) {
            if (auto* found = dynamic_cast<T*>(child.get())) return found;
        }
        return nullptr;
    }
    /// How many times the platform side was sent the method.
    std::size_t sentCount(const std::string& method) { return driver_.platform().count(method); }

    testsupport::ResourcesGuard resources_;
    testsupport::StoreIsolation store_;
    engine::testing::TestDriver driver_;
    testsupport::FirstMachineGuard machine_;
    int screenTouches_ = 0;
    /// Status passed to the process exit, if the game asked for one.
    std::optional<int> exitStatus_;
};

}  // namespace popupstest
