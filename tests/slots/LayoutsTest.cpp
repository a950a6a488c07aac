// The five slot layouts: every member, selector and picture the screen asks of them, each machine
// with its own art; and broken assets refused without bringing the screen down.

#include <set>

#include "ReelStrips.h"
#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "UserData.h"
#include "engine/base/Log.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;
using slotstest::kMachines;
using slotstest::Machine;
using slotstest::SlotScreenTest;

namespace {}  // namespace

TEST_F(SlotScreenTest, EveryLayoutBindsTheMembersAndSelectorsOfTheScreen) {
    for (const Machine& machine : kMachines) {
        SCOPED_TRACE(machine.slotPrefix);
        LogCapture log;
        CustomSlotsUI* screen = openShipped(machine.slotPrefix, machine.machinePrefix);
        ASSERT_NE(screen, nullptr);
        // Nothing declined, of the wrong kind or unresolved.
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find("function:"), std::string::npos) << line;
            EXPECT_EQ(line.find("has no member"), std::string::npos) << line;
            EXPECT_EQ(line.find("resolves no selector"), std::string::npos) << line;
            EXPECT_EQ(line.find("layouts/"), std::string::npos) << line;
        }
        EXPECT_NE(driver_.findMember<Sprite>("m_slotsBG"), nullptr);
        EXPECT_NE(driver_.findMember<Sprite>("m_levelBarBG"), nullptr);
        EXPECT_NE(driver_.findByMember("m_colorNode"), nullptr);
        for (const char* name :
             {"m_winnerPaid", "m_credit", "m_bet", "m_message", "m_closeWebViewLabel", "m_reward1",
              "m_reward2", "m_reward3", "m_reward4", "m_reward5", "m_reward6", "m_reward7", "m_levelLabel"})
            EXPECT_NE(label(name), nullptr) << name;
        EXPECT_EQ(label("m_levelLabel")->getParent(), driver_.findByMember("m_levelBarBG"));
        for (const char* name :
             {"m_spinButton", "m_changeBetButton", "m_leaderBoardButton", "m_optionButton"}) {
            auto* button = driver_.findMember<MenuItemImage>(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(static_cast<bool>(button->getCallback())) << name;
            // Every button can be reached by a finger: inside the window, not under the banner.
            const Vec2 centre = engine::testing::TestDriver::centreOf(button);
            EXPECT_GT(centre.y, 54.0f) << name;
            EXPECT_LT(centre.y, 854.0f) << name;
        }
        // The pay table shows the symbols of the machine's labels.
        const VariantMap& labels =
            valueForKey(*SlotsDataManager::sharedManager()->getSlotsItemMap(), "RewardLabel").asMap();
        for (int n = 1; n <= 7; ++n) {
            const std::string key = valueForKey(labels, std::to_string(n)).asString();
            if (key == "any_bars") continue;
            std::array<int, 3> ids = ReelStrips::splitResult(key);
            for (int k = 0; k < 3; ++k) {
                auto* picture = dynamic_cast<Sprite*>(
                    driver_.findByName("pay" + std::to_string(n) + "_" + std::to_string(k)));
                ASSERT_NE(picture, nullptr);
                EXPECT_EQ(picture->getSpriteFrame(), SpriteFrameCache::getInstance().getSpriteFrameByName(
                                                         std::string(machine.machinePrefix) + "_slot_" +
                                                         std::to_string(ids[k]) + ".png"))
                    << "row " << n;
            }
        }
        // No symbol of a shipped machine needs a placeholder.
        for (int reel = 0; reel < 3; ++reel) {
            for (int index = 0; index < screen->getReelLength(reel); ++index)
                EXPECT_FALSE(screen->getReelItem(reel, index)->isPlaceholder());
        }
    }
}

TEST_F(SlotScreenTest, EachMachineHasItsOwnCabinet) {
    std::set<SpriteFrame*> cabinets;
    for (const Machine& machine : kMachines) {
        SCOPED_TRACE(machine.slotPrefix);
        ASSERT_NE(openShipped(machine.slotPrefix, machine.machinePrefix), nullptr);
        auto* background = driver_.findMember<Sprite>("m_slotsBG");
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->getContentSize(), Size(480, 854));
        EXPECT_EQ(background->getPosition(), Vec2(240, 427));
        cabinets.insert(background->getSpriteFrame());
    }
    EXPECT_EQ(cabinets.size(), 5u);
}

TEST_F(SlotScreenTest, AMissingSymbolPictureShowsAPlaceholderAndIsLoggedOnce) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    // 66 has no picture in the Delux sheet; it stands on every reel.
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4, 66, 8, 10, 12, 14, 16, 18, 20});
    machine.plainSymbol(66);
    machine.reward("66_66_66", 9);
    LogCapture log;
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    int lines = 0;
    for (const std::string& line : log.lines()) lines += line.find("Delux_slot_66.png") != std::string::npos;
    EXPECT_EQ(lines, 1);
    SlotItem* placeholder = screen->getReelItem(0, 5);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_EQ(placeholder->getItemID(), 66);
    // The machine still plays, the placeholders included.
    setCredits(1000);
    scriptSpin(true, {66, 66, 66});
    screen->spinSelector(nullptr);
    runUntilIdle();
    EXPECT_EQ(screen->getCurrentResultString(), "66_66_66");
    EXPECT_EQ(screen->getLastWin(), 90);
}

TEST_F(SlotScreenTest, ABrokenLayoutLeavesMembersOutWithoutBreakingTheScreen) {
    // A layout of the right class whose bet display has the wrong kind and that lacks the rest.
    folder_.write(LayoutReader::layoutPath("DeluxSlotsUI"), R"({
  "class": "CustomSlotsUI",
  "spriteSheets": ["Delux_Slots.plist"],
  "root": {"kind": "layer", "children": [
    {"kind": "sprite", "member": "m_slotsBG", "file": "Delux_reelBG.png", "position": ["50%", "50%"]},
    {"kind": "sprite", "member": "m_bet", "frame": "Slot_bet.png"}
  ]}
})");
    LogCapture log;
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    rules->applyMachineTables("Delux", slotstest::twentyPositionMachine().build(), false);
    CustomSlotsUI* screen = openScreen("DeluxSlots");
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(log.contains("function:onAssignMember"));
    EXPECT_EQ(screen->getReelLength(0), 20);
    setCredits(100);
    screen->syncCredits();
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    runUntilIdle();
    EXPECT_EQ(screen->getCurrentResultString(), "13_13_13");
    screen->changeBetSelector(nullptr);
    driver_.pressBack();
    driver_.advance(1.5);
    screen_ = nullptr;
}

TEST_F(SlotScreenTest, AStripTheReelWindowCannotShowLeavesItsReelEmpty) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.reel(1, {12, 4});  // four positions
    LogCapture log;
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(log.contains("reel 1"));
    EXPECT_EQ(screen->getReelLength(1), 0);
    EXPECT_EQ(screen->getReelLength(0), 20);
    scriptSpin(false, {13, 1, 13});
    screen->spinSelector(nullptr);
    runUntilIdle();
    EXPECT_EQ(screen->getCurrentResultString(), "13_0_13");
}

TEST_F(SlotScreenTest, PayTableLabelsKeepTheirLayoutScaleInEveryBucket) {
    // Text is laid out in points and drawn at the window's density: a bucket's content scale on
    // top would draw the pay table twice as large on the large bucket, rows over each other.
    std::vector<float> layoutScales;
    for (float contentScale : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(contentScale);
        Director::getInstance().setContentScaleFactor(contentScale);
        CustomSlotsUI* screen = openShipped("DeluxSlots", "Delux");
        ASSERT_NE(screen, nullptr);
        std::vector<float> scales;
        for (const char* name : {"m_reward1", "m_reward4", "m_reward7"})
            scales.push_back(label(name)->getScaleX());
        if (layoutScales.empty()) layoutScales = scales;
        EXPECT_EQ(scales, layoutScales);
    }
    Director::getInstance().setContentScaleFactor(1.0f);
}
