/*
 * Checks the press animation of a button frame by frame, and the building of a screen from a
 * layout file. The press tests share a fixture that puts a node on a running scene and advance its
 * actions with driver.step. The layout test writes its own JSON to a temporary folder and lets a
 * small screen class receive the named node.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "GameUtils.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/testing/TestDriver.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

class PressFixture : public ::testing::Test {
protected:
    void SetUp() override {
        button = Node::create();
        // A scale other than 1 exposes an animation that ends at 1 instead of at the scale it
        // found.
        button->setScale(1.5f);
        driver.runNode(button);
    }
    engine::testing::TestDriver driver;
    Node* button = nullptr;
};

}  // namespace

TEST_F(PressFixture, APressShrinksTintsAndComesBackInTenFrames) {
    GameUtils::animateButton(button, true);
    // Read before the first step: the call itself shrinks the button to nine tenths, 1.5 * 0.9 =
    // 1.35, and tints it.
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.35f);
    EXPECT_EQ(button->getColor(), Color3B(166, 166, 166));
    driver.step(5);  // the scale-back has ended, the tint is under way
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.5f);
    EXPECT_NE(button->getColor(), Color3B(255, 255, 255));
    driver.step(5);
    EXPECT_FLOAT_EQ(button->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(button->getScaleY(), 1.5f);
    EXPECT_EQ(button->getColor(), Color3B(255, 255, 255));
    EXPECT_EQ(button->getNumberOfRunningActions(), 0u);
}

TEST_F(PressFixture, OverlappingPressesRestoreTheScaleBeforeTheFirst) {
    struct Case {
        const char* name;
        int framesBetween;
    };
    // Each gap puts the second press in another phase of the first. A press that took the shrunken
    // 1.35 for its resting scale would leave the button there instead of at 1.5. The cases reuse
    // one button, so each relies on the one before having come to rest.
    const Case cases[] = {
        {"same frame", 0}, {"while shrunk", 2}, {"during the tint", 7}, {"after the end", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameUtils::animateButton(button);
        driver.step(c.framesBetween);
        GameUtils::animateButton(button);
        GameUtils::animateButton(button);
        driver.step(10);
        EXPECT_FLOAT_EQ(button->getScaleX(), 1.5f);
        EXPECT_FLOAT_EQ(button->getScaleY(), 1.5f);
        EXPECT_EQ(button->getColor(), Color3B(255, 255, 255));
    }
}

namespace {

class TinyScreen : public Layer, public MemberAssigner, public SelectorResolver {
public:
    static TinyScreen* create() { return createAutoreleased<TinyScreen>(); }
    bool onAssignMember(Ref* target, const char* name, Node* node) override {
        // False leaves names other than m_panel unclaimed; a node that cannot be assigned is
        // logged but still counts as claimed.
        if (target != this || std::strcmp(name, "m_panel") != 0) return false;
        if (!assignMember(m_panel, node)) log("%s function:%s line:%d", __FILE__, __func__, __LINE__);
        return true;
    }
    MenuCallback onResolveMenuItemSelector(Ref*, const char*) override { return {}; }
    RefPtr<Node> m_panel;
};

class TinyScreenBuilderLoader : public NodeLoaderFor<TinyScreen> {
public:
    static TinyScreenBuilderLoader* loader() { return createAutoreleased<TinyScreenBuilderLoader>(); }
};

}  // namespace

TEST(CreateLayoutNode, BuildsTheScreenOfItsClassOrGivesNull) {
    engine::testing::TestDriver driver;
    testsupport::TempDir dir;
    testsupport::SearchPathGuard paths(dir.path());
    dir.write("Graphics/data/layouts/TinyUI.json", R"({
      "class": "TinyScreen",
      "root": {"kind": "layer", "children": [
        {"kind": "node", "member": "m_panel", "tag": 7, "position": ["50%", 100]}]}})");

    Node* root = GameUtils::createLayoutNode("TinyScreen", "TinyUI", TinyScreenBuilderLoader::loader());
    auto* screen = dynamic_cast<TinyScreen*>(root);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->m_panel);
    EXPECT_EQ(screen->m_panel->getTag(), 7);
    // The "50%" is taken of a width of 480, which gives 240.
    EXPECT_FLOAT_EQ(screen->m_panel->getPositionX(), 240.0f);

    // Capturing starts after the successful build, so the message found below comes from the
    // missing layout.
    LogCapture log;
    EXPECT_EQ(GameUtils::createLayoutNode("TinyScreen", "MissingUI", TinyScreenBuilderLoader::loader()),
              nullptr);
    EXPECT_TRUE(log.contains("MissingUI")) << "the refusal names the layout";
}
