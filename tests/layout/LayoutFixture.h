#pragma once

#include <gtest/gtest.h>

#include <string>

#include "TestScreen.h"
#include "engine/base/Log.h"
#include "engine/scene/LayoutReader.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

namespace layouttest {

/// A headless driver, a temporary folder first on the search paths holding a 256 × 128 sprite
/// sheet ("bg.png" 200 × 60, "button.png" and "button_p.png" 100 × 40), a font file, and layouts
/// written on demand.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest();
    ~LayoutTest() override;

    /// Writes Graphics/data/layouts/<name>.json.
    void writeLayout(const std::string& name, const std::string& json);
    /// What the game's layout helper does: register the loader under the class name in the global
    /// library, read the layout through a reader over it, hand back the root (null on failure,
    /// with the message in lastError_).
    engine::Node* createLayoutNode(const std::string& className, const std::string& layoutName,
                                   engine::NodeLoader* loader);
    /// The test screen built from a layout, or null.
    TestScreenUI* createTestScreen(const std::string& layoutName);

    /// A complete screen: every kind, members (one of the wrong kind, one unknown), a resolved and
    /// an unresolved selector, tags, percentages.
    static const char* const kScreenLayout;

    engine::testing::TestDriver driver_;
    testsupport::TempDir folder_;
    testsupport::SearchPathGuard paths_{folder_.path()};
    std::string lastError_;
};

}  // namespace layouttest
