#include "LayoutFixture.h"
#include "engine/scene/Director.h"
#include "engine/scene/TransitionFade.h"

namespace layouttest {
namespace {

using engine::Vec2;

const char* const kSecondLayout = R"({
  "class": "TestScreenUI",
  "spriteSheets": ["TestSheet.plist"],
  "root": {"kind": "layer", "children": [
    {"kind": "node", "member": "m_panel", "contentSize": ["100%", "100%"], "children": [
      {"kind": "label", "member": "m_title", "font": "Fonts/TestFont.ttf", "fontSize": 30, "text": "Second",
       "position": ["50%", "90%"]}]},
    {"kind": "menu", "children": [
      {"kind": "menuItemImage", "member": "m_playButton", "normal": {"frame": "button.png"},
       "selector": "testScreenSelector", "tag": 7, "position": ["50%", "50%"]}]}
  ]}
})";

TEST_F(LayoutTest, LayoutScreenIsBuiltTappedAndChangedHeadless) {
    writeLayout("TestScreenUI", kScreenLayout);
    writeLayout("SecondUI", kSecondLayout);
    TestScreenUI* first = createTestScreen("TestScreenUI");
    ASSERT_NE(first, nullptr) << lastError_;
    first->onPress = [this](TestScreenUI& screen, int tag) {
        if (tag == 7) screen.m_title->setString("Playing");
        if (tag == 8) {
            TestScreenUI* next = createTestScreen("SecondUI");
            ASSERT_NE(next, nullptr) << lastError_;
            engine::Scene* scene = engine::Scene::create();
            scene->addChild(next);
            engine::Director::getInstance().replaceScene(engine::TransitionFade::create(1.0f, scene));
        }
    };
    driver_.runNode(first);
    driver_.step();

    // The play button, found by its member name, changes the title.
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_playButton")));
    EXPECT_EQ(first->pressedTags, std::vector<int>{7});
    EXPECT_EQ(first->m_title->getString(), "Playing");
    const auto draws = driver_.renderer().drawsOf(first->m_title.get());
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].text, "Playing");
    // The button took the touch; the screen's own listener, beneath it, did not hear it.
    EXPECT_EQ(first->touches, 0);

    // The disabled button does nothing and lets the touch through to the screen.
    ASSERT_TRUE(driver_.tapNode(driver_.findByName("dead")));
    EXPECT_EQ(first->pressedTags, std::vector<int>{7});
    EXPECT_EQ(first->touches, 1);

    // Tag 8 fades to a new screen built from the second layout.
    ASSERT_NE(driver_.findByTag(8), nullptr);
    ASSERT_TRUE(driver_.tapNode(driver_.findByTag(8)));
    EXPECT_EQ(first->pressedTags, (std::vector<int>{7, 8}));
    EXPECT_EQ(TestScreenUI::live, 2);
    driver_.advance(1.0);
    driver_.step(2);
    ASSERT_FALSE(driver_.director().isInTransition());
    EXPECT_EQ(TestScreenUI::live, 1);  // the first screen went with its scene

    auto* second = dynamic_cast<TestScreenUI*>(driver_.findByMember("m_panel")->getParent());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(driver_.findMember<engine::Label>("m_title")->getString(), "Second");
    EXPECT_EQ(TestScreenUI::live, 1);

    driver_.tap(Vec2(240, 427));
    EXPECT_EQ(second->pressedTags, std::vector<int>{7});
    driver_.tap(Vec2(20, 20));
    EXPECT_EQ(second->touches, 1);
    driver_.pressBack();
    EXPECT_EQ(second->backReleases, 1);
}

}  // namespace
}  // namespace layouttest
