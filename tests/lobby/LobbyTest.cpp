// The lobby: labels and locks from the player record, locked machines, a refused machine, the
// Back key, the sound setting and the bridge handlers of its group.

#include "AdsManager.h"
#include "GameApplication.h"
#include "GameUtils.h"
#include "LobbyFixture.h"
#include "LobbyUI/MainLobbyUI.h"
#include "NativeBridge/NativeMessages.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Director.h"
#include "engine/scene/EventKeyboard.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/TransitionFade.h"

namespace lobbytest {
namespace {

using engine::EventKeyboard;

// The helpers look members up by name in whatever the driver shows at that moment, so they answer
// for the latest showLobby() call and follow the scene once a machine opens.
class LobbyTest : public ScreensTest {
protected:
    /// A node's content rectangle in world points.
    static engine::Rect worldBox(const engine::Node* node) {
        // Both corners go through the node's own transform, so the scale of its ancestors counts
        // in the size. Taking the difference of two corners gives the true box only while nothing
        // is rotated or mirrored.
        const engine::Size size = node->getContentSize();
        const engine::Vec2 low = node->convertToWorldSpace(engine::Vec2(0, 0));
        const engine::Vec2 high = node->convertToWorldSpace(engine::Vec2(size.width, size.height));
        return engine::Rect(low.x, low.y, high.x - low.x, high.y - low.y);
    }
    // A missing label yields a text such as "<no m_coinsLabel>", so the comparison in the test
    // fails with the member's name instead of following a null pointer.
    std::string labelText(const char* member) const {
        auto* label = driver_.findMember<engine::Label>(member);
        return label ? label->getString() : "<no " + std::string(member) + ">";
    }
    // A missing node reads as hidden. A test that expects false therefore needs its own lookup to
    // prove that the node exists.
    bool visible(const char* member) const {
        engine::Node* node = driver_.findByMember(member);
        return node && node->isVisible();
    }
    // A failed ASSERT returns from this helper only; the calling test runs on, so its later checks
    // may fail as a consequence.
    void press(const char* member) {
        engine::Node* button = driver_.findByMember(member);
        ASSERT_NE(button, nullptr) << member;
        ASSERT_TRUE(driver_.tapNode(button));
    }
};

TEST_F(LobbyTest, LayoutProvidesEveryMemberAndTag) {
    ASSERT_NE(showLobby(), nullptr);
    // Each tag is tied to its member name, so two buttons with swapped tags fail here even though
    // the set of tags is still complete.
    const std::pair<const char*, int> buttons[] = {
        {"m_deluxSlotsButton", 31}, {"m_superSpinButton", 32},    {"m_flerySpinButton", 33},
        {"m_tenGrandButton", 34},   {"m_tripeHundredButton", 35}, {"m_leaderBoardButton", 36},
        {"m_settingButton", 37},
    };
    for (const auto& [member, tag] : buttons) {
        auto* item = driver_.findMember<engine::MenuItemImage>(member);
        ASSERT_NE(item, nullptr) << member;
        EXPECT_EQ(item->getTag(), tag) << member;
        // A button without a callback would be laid out correctly and still do nothing when
        // tapped.
        EXPECT_TRUE(static_cast<bool>(item->getCallback())) << member << " has no selector";
    }
    for (const char* member : {"m_coinsLabel", "m_levelLabel", "m_pointsLabel"})
        EXPECT_NE(driver_.findMember<engine::Label>(member), nullptr) << member;
    for (const char* member : {"m_super_lock", "m_flery_lock", "m_tenGrand_lock", "m_triplehundred_lock"})
        EXPECT_NE(driver_.findMember<engine::Sprite>(member), nullptr) << member;
    // The node is looked up first because visible() also answers false for one that is absent.
    EXPECT_NE(driver_.findByMember("m_colorNode"), nullptr);
    EXPECT_FALSE(visible("m_colorNode"));
}

TEST_F(LobbyTest, LabelsShowCreditPointsAndLevelFormatted) {
    UserData::getInstance()->updateMyCredit(1234567);
    // 2,000 spins at 100 points each give the 200,000 expected in the points label. Credit and
    // spins are both set before the lobby is made, so the test does not depend on a shown lobby
    // refreshing its labels.
    setTotalSpins(2000);
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_EQ(labelText("m_coinsLabel"), "1,234,567");
    EXPECT_EQ(labelText("m_pointsLabel"), "200,000");
    EXPECT_EQ(labelText("m_levelLabel"),
              "LVL " + GameUtils::getFormattedStringFromNumber(UserData::getInstance()->getCurrentLevel()));
    // The expected level text comes from the same getter as the level itself, so this separate
    // floor catches a record that ignored the spins and stayed at a low level.
    EXPECT_GE(UserData::getInstance()->getCurrentLevel(), 25);
}

TEST_F(LobbyTest, LevelOfAThousandShowsWithSeparator) {
    // Beyond the levels table each level is as wide as the last one, so a large count reaches 1,000.
    double spins = 0;
    // A search by halving: the step shrinks from 10,000,000 to about 1.19 in 24 rounds, and is
    // kept only while the level stays at or below 1,000. The sum ends close under the first count
    // that would give level 1,001. This relies on the level never falling as spins grow, and it
    // can reach counts just short of 20,000,000.
    for (double step = 1e7; step >= 1; step /= 2) {
        setTotalSpins(spins + step);
        if (UserData::getInstance()->getCurrentLevel() <= 1000) spins += step;
    }
    // The last round may have tried a step and rejected it, which leaves the record too high, so
    // the accepted count is written back.
    setTotalSpins(spins);
    // Stops the test if the level table changes so that the search no longer ends on 1,000; the
    // label check would mean nothing then.
    ASSERT_EQ(UserData::getInstance()->getCurrentLevel(), 1000);
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_EQ(labelText("m_levelLabel"), "LVL 1,000");
}

TEST_F(LobbyTest, LocksFollowTheUnlockLevels) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const int flery = rules->levelReuireToUnlockSlot(SlotGameFlerySpin);
    // With a level of 1 the Flery card would be open to a new player, and the search for its
    // boundary further down would stop without adding a spin.
    ASSERT_GT(flery, 1);
    struct Case {
        double spins;
        bool super, flery, tenGrand, tripleHundred;  // lock shown
    };
    // The two ends of the range: no spins leaves all four locked, and 2,000 spins opens all four.
    const Case cases[] = {{0, true, true, true, true}, {2000, false, false, false, false}};
    for (const Case& c : cases) {
        setTotalSpins(c.spins);
        // A new lobby is made for each amount of progress, so the locks are checked as set up on
        // entry, not as updated in a lobby already shown.
        ASSERT_NE(showLobby(), nullptr);
        EXPECT_EQ(visible("m_super_lock"), c.super) << c.spins;
        EXPECT_EQ(visible("m_flery_lock"), c.flery) << c.spins;
        EXPECT_EQ(visible("m_tenGrand_lock"), c.tenGrand) << c.spins;
        EXPECT_EQ(visible("m_triplehundred_lock"), c.tripleHundred) << c.spins;
    }
    // Between: exactly at Flery's level, the first two are open and the last two closed.
    double spins = 0;
    // The last case left 2,000 spins in the record, where Flery is already open. Starting again
    // from zero and adding one spin at a time stops at the first count that reaches its level,
    // which checks that the level itself unlocks and not only the one after it.
    setTotalSpins(spins);
    while (UserData::getInstance()->getCurrentLevel() < flery) setTotalSpins(++spins);
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_FALSE(visible("m_super_lock"));
    EXPECT_FALSE(visible("m_flery_lock"));
    EXPECT_TRUE(visible("m_tenGrand_lock"));
    EXPECT_TRUE(visible("m_triplehundred_lock"));
}

TEST_F(LobbyTest, LockedCardsShowTheirNamesAndTheLevelThatOpensThem) {
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const struct {
        SlotGame game;
        const char* card;
        const char* lock;
    } cards[] = {{SlotGameSuperSpin, "m_superSpinButton", "m_super_lock"},
                 {SlotGameFlerySpin, "m_flerySpinButton", "m_flery_lock"},
                 {SlotGameTenGrand, "m_tenGrandButton", "m_tenGrand_lock"},
                 {SlotGameTripleHundred, "m_tripeHundredButton", "m_triplehundred_lock"}};
    // Only these two amounts are used because each puts all four cards in the same state, which
    // lets the locked flag below be worked out from the spins alone.
    for (double spins : {0.0, 2000.0}) {
        setTotalSpins(spins);
        MainLobbyUI* lobby = showLobby();
        ASSERT_NE(lobby, nullptr);
        for (const auto& c : cards) {
            SCOPED_TRACE(std::string(c.card) + " after " + std::to_string(int(spins)) + " spins");
            const bool locked = spins == 0;
            engine::Label* level = lobby->getUnlockLevelLabel(c.game);
            // An open card must have no level label at all, so null is the expected answer after
            // 2,000 spins and a failure after none.
            ASSERT_EQ(level != nullptr, locked);
            if (!locked) continue;
            // The level is taken from the rules and not written out here, so a change to the
            // unlock levels needs no change in this test.
            EXPECT_EQ(level->getString(), "LEVEL " + std::to_string(rules->levelReuireToUnlockSlot(c.game)));
            // The card pictures draw the names in their lowest third: the padlock and its level stay above.
            engine::Node* card = driver_.findByMember(c.card);
            engine::Node* lock = driver_.findByMember(c.lock);
            ASSERT_NE(card, nullptr);
            ASSERT_NE(lock, nullptr);
            const engine::Rect cardBox = worldBox(card);
            // World y grows upwards, so the lowest third starts at the card's minimum y. A card
            // from y 100 with a height of 300 has its names below y 200, and the padlock must
            // start at 200 or higher.
            const float namesTop = cardBox.getMinY() + cardBox.size.height / 3;
            EXPECT_GE(worldBox(lock).getMinY(), namesTop);
            // The label's parent is measured, not the text alone, so the node that holds the level
            // must also fit between the names and the card's upper edge.
            EXPECT_GE(worldBox(level->getParent()).getMinY(), namesTop);
            EXPECT_LE(worldBox(level->getParent()).getMaxY(), cardBox.getMaxY());
            EXPECT_TRUE(lock->isVisible() && level->isVisible());
        }
    }
}

TEST_F(LobbyTest, LockedMachinesToastTheirLevelAnimateAndStay) {
    setTotalSpins(0);
    MainLobbyUI* lobby = showLobby();
    ASSERT_NE(lobby, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    const std::pair<const char*, SlotGame> machines[] = {{"m_superSpinButton", SlotGameSuperSpin},
                                                         {"m_flerySpinButton", SlotGameFlerySpin},
                                                         {"m_tenGrandButton", SlotGameTenGrand},
                                                         {"m_tripeHundredButton", SlotGameTripleHundred}};
    // toasts() returns every message sent so far and nothing clears it in the loop, so the
    // expected list grows with each press: one entry after the first machine, four after the last.
    // Comparing whole lists also catches a press that sends two toasts.
    std::vector<std::string> expected;
    for (const auto& [member, game] : machines) {
        engine::Node* button = driver_.findByMember(member);
        ASSERT_NE(button, nullptr);
        press(member);
        // The scale is read straight after the press, ahead of the two seconds advanced below,
        // while the button is still drawn smaller.
        EXPECT_LT(button->getScaleX(), 1.0f) << member << ": the press animation runs on a locked machine";
        expected.push_back("Requires level " + std::to_string(rules->levelReuireToUnlockSlot(game)));
        EXPECT_EQ(toasts(), expected);
    }
    // The other texts are built from the rules, so this one written-out level ties the first
    // machine to a known number.
    EXPECT_EQ(expected.front(), "Requires level 3");
    // Two seconds outlast the 1.0 s fade with which an open machine replaces the lobby, so a scene
    // change started by one of the presses would have finished by now.
    driver_.advance(2.0);
    EXPECT_EQ(shownLobby(), lobby) << "the lobby stays";
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
    // The chosen machine is kept in two places under two names, the rules' "Delux" and the player
    // record's "DeluxSlots". A refused press must leave both alone.
    EXPECT_EQ(rules->getSpinPrefix(), "Delux");
    EXPECT_EQ(UserData::getInstance()->getSlotPrefix(), "DeluxSlots");
}

TEST_F(LobbyTest, UnlockedMachinesOpenTheirOwnScreenAndMachine) {
    struct Case {
        const char* button;
        const char* slotPrefix;
        const char* machinePrefix;
        double spins;
    };
    // The two prefixes differ for Delux and Flery and are equal for the other three, so the first
    // two rows show whether the names are mixed up.
    const Case cases[] = {
        {"m_deluxSlotsButton", "DeluxSlots", "Delux", 0},  // open to a new player
        {"m_superSpinButton", "SuperSpin", "SuperSpin", 2000},
        {"m_flerySpinButton", "FlerySpin", "Flery", 2000},
        {"m_tenGrandButton", "TenGrand", "TenGrand", 2000},
        {"m_tripeHundredButton", "TripleHundred", "TripleHundred", 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        setTotalSpins(c.spins);
        // Start from another machine, so a prefix left behind would show.
        UserData::getInstance()->setSlotPrefix("TenGrand");
        // Neither starting value alone would do: SuperSpin is already right for the rules in the
        // second case, and TenGrand for the player record in the fourth. Together they leave at
        // least one value to change in every case.
        SlotsDataManager::sharedManager()->setSpinPrefix("SuperSpin");
        // Loading the machine, and not only setting its prefix, puts its reels in the shared
        // rules, so a press that changes the names without loading shows in the reel comparison.
        ASSERT_TRUE(SlotsDataManager::sharedManager()->loadSlots("SuperSpin").ok());
        ASSERT_NE(showLobby(), nullptr);
        // Messages from earlier rounds and from entering the lobby are dropped, so the empty toast
        // list speaks for this press alone.
        driver_.platform().clear();

        press(c.button);
        EXPECT_TRUE(toasts().empty());
        EXPECT_EQ(UserData::getInstance()->getSlotPrefix(), c.slotPrefix);
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        EXPECT_EQ(rules->getSpinPrefix(), c.machinePrefix);
        // A separate instance loads the same machine as a reference, leaving the shared rules
        // untouched. The reel setups are then compared by content, since the two objects hold
        // their own.
        engine::RefPtr<SlotsDataManager> expected(SlotsDataManager::create());
        ASSERT_TRUE(expected->loadSlots(c.machinePrefix).ok());
        EXPECT_EQ(*rules->getRheelsSetupVector(), *expected->getRheelsSetupVector())
            << "that machine is loaded";

        // While a transition runs, the director's running scene is the transition itself, which is
        // how its type and length can be read here.
        auto* fade = dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance().getRunningScene());
        ASSERT_NE(fade, nullptr);
        EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
        // Slightly more than the 1.0 s fade, so the machine's scene has taken over before its
        // children are examined.
        driver_.advance(1.1);
        ASSERT_FALSE(engine::Director::getInstance().isInTransition());
        engine::Scene* scene = driver_.scene();
        ASSERT_EQ(scene->getChildrenCount(), 1u);
        EXPECT_NE(dynamic_cast<CustomSlotsUI*>(scene->getChildren()[0].get()), nullptr);
        auto* background = driver_.findMember<engine::Sprite>("m_slotsBG");
        ASSERT_NE(background, nullptr);
        const std::string texture = background->getSpriteFrame()->getTextureFile();
        // Only the end of the path is matched, for example "Flery_reelBG.png", so the folder in
        // front of it does not matter.
        EXPECT_NE(texture.find(std::string(c.machinePrefix) + "_reelBG.png"), std::string::npos)
            << texture << ": the layout named by the slot prefix";
    }
}

TEST_F(LobbyTest, RefusedMachineIsNotOpenedAndThePrefixesComeBack) {
    setTotalSpins(2000);
    // A broken TenGrand file found before the real one.
    testsupport::TempDir folder;
    // The Bets key has no value after it, so the machine's data cannot be loaded although the file
    // is found.
    folder.write("TenGrandSlotItems.plist", "<?xml version=\"1.0\"?><plist><dict><key>Bets</key></dict>");
    // Declared after the folder, so it is destroyed first and the search path is put back before
    // the folder goes.
    testsupport::SearchPathGuard broken(folder.path());
    MainLobbyUI* lobby = showLobby();
    ASSERT_NE(lobby, nullptr);
    SlotsDataManager* rules = SlotsDataManager::sharedManager();
    // Read before the press as a sample of the loaded machine; an equal value afterwards shows
    // that the failed load did not replace it.
    const int winChance = rules->getWinChance();

    // The capture starts once the lobby is up, so a match on the machine's name can only come from
    // the press or what follows it.
    engine::LogCapture log;
    press("m_tenGrandButton");
    // The spins are enough to open this machine, so the one toast must be the unavailable message
    // and not a required level.
    EXPECT_EQ(toasts(), std::vector<std::string>{MainLobbyUI::kMachineUnavailableMessage});
    EXPECT_TRUE(log.contains("TenGrand")) << "the reason is logged";
    EXPECT_EQ(rules->getSpinPrefix(), "Delux");
    EXPECT_EQ(UserData::getInstance()->getSlotPrefix(), "DeluxSlots");
    EXPECT_EQ(rules->getWinChance(), winChance) << "the previous machine stays loaded";
    driver_.advance(2.0);
    EXPECT_EQ(shownLobby(), lobby);
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
}

TEST_F(LobbyTest, SettingsButtonOpensTheOptionsPopupWithoutItsLobbyButton) {
    MainLobbyUI* lobby = showLobby();
    ASSERT_NE(lobby, nullptr);
    press("m_settingButton");
    driver_.advance(1.5);
    EXPECT_EQ(shownLobby(), lobby);
    PopupUI* popup = nullptr;
    // The popup is expected directly under the lobby. The loop does not stop at the first match,
    // so the draw order is checked on each popup found there.
    for (const auto& child : lobby->getChildren()) {
        if (auto* found = dynamic_cast<PopupUI*>(child.get())) {
            EXPECT_EQ(found->getLocalZOrder(), 100000);
            popup = found;
        }
    }
    ASSERT_NE(popup, nullptr);
    // The search starts at the popup, so a node of the same name elsewhere in the scene cannot
    // answer for it.
    engine::Node* lobbyButton = driver_.findByMember("m_LobbyButton", popup);
    ASSERT_NE(lobbyButton, nullptr);
    EXPECT_FALSE(lobbyButton->isVisible());
    // The popup takes the touches: a machine button beneath it opens nothing.
    press("m_deluxSlotsButton");
    // Long enough for the 1.0 s fade of an opened machine to end, had the tap reached the button
    // under the popup.
    driver_.advance(1.5);
    EXPECT_EQ(shownLobby(), lobby);
}

TEST_F(LobbyTest, BackKeyEndsTheGameWithStatusZero) {
    ASSERT_NE(showLobby(), nullptr);
    engine::LogCapture log;
    driver_.pressBack();
    EXPECT_TRUE(engine::Director::getInstance().hasEnded());
    // The fixture's handler records the status and the process goes on, so the value can be
    // checked. It must be present before it is read on the next line.
    ASSERT_TRUE(exitStatus_.has_value());
    EXPECT_EQ(*exitStatus_, 0);
    // This is the line that the other keys write, as the next test shows, so the Back key must
    // leave before reaching it.
    EXPECT_FALSE(log.contains("came here")) << "the Back key that ends the game writes no line";
}

TEST_F(LobbyTest, OtherReleasedKeysWriteTheDebugLineAndChangeNothing) {
    MainLobbyUI* lobby = showLobby();
    ASSERT_NE(lobby, nullptr);
    engine::LogCapture log;
    driver_.typeKey(EventKeyboard::KeyCode::KEY_SPACE);
    EXPECT_TRUE(log.contains("came here"));
    EXPECT_FALSE(engine::Director::getInstance().hasEnded());
    EXPECT_FALSE(exitStatus_.has_value());
    EXPECT_EQ(shownLobby(), lobby);
}

TEST_F(LobbyTest, EnteringHidesTheBannerAsksForTheDeviceAndAppliesTheSoundSetting) {
    struct Case {
        // An empty value means that the setting was never stored, and it must act like sounds
        // switched on.
        std::optional<bool> sounds;
        float volume;
    };
    for (const Case& c : {Case{std::nullopt, 1.0f}, Case{false, 0.0f}, Case{true, 1.0f}}) {
        // The store keeps its values between rounds of this loop, so the key is removed first;
        // otherwise the unset case would depend on being the first one.
        engine::SettingsStore::getInstance().deleteValueForKey(SettingsKeys::Sounds);
        if (c.sounds) engine::SettingsStore::getInstance().setBoolForKey(SettingsKeys::Sounds, *c.sounds);
        // Half volume matches none of the expected results, so a lobby that leaves the volumes
        // alone fails in every case.
        driver_.audio().setBackgroundMusicVolume(0.5f);
        driver_.audio().setEffectsVolume(0.5f);
        driver_.platform().clear();
        ASSERT_NE(showLobby(), nullptr);
        EXPECT_FLOAT_EQ(driver_.audio().getBackgroundMusicVolume(), c.volume);
        EXPECT_FLOAT_EQ(driver_.audio().getEffectsVolume(), c.volume);
        EXPECT_TRUE(driver_.audio().musicHistory().empty()) << "the lobby plays no music";
        // The whole list is compared, so the order counts too: the device is asked for before the
        // banner is hidden. The request comes back in each round because no answer is ever stored.
        EXPECT_EQ(sent(),
                  (std::vector<std::string>{NativeMessages::GetDeviceUDID, NativeMessages::HideBannerAd}));
    }
    UserData::getInstance()->setMyDeviceUDID("device-7");
    driver_.platform().clear();
    ASSERT_NE(showLobby(), nullptr);
    EXPECT_EQ(sent(), std::vector<std::string>{NativeMessages::HideBannerAd})
        << "a known device is not asked for";
}

TEST_F(LobbyTest, BridgeHandlersStoreTheDeviceAndVideoAvailabilityWhileShown) {
    ASSERT_NE(showLobby(), nullptr);
    engine::NativeBridge& bridge = engine::NativeBridge::getInstance();
    // The handler's effect can only be seen if the record starts without a device, which the fresh
    // store of each test provides.
    ASSERT_FALSE(UserData::getInstance()->haveDeviceUDID());
    // The ads manager is shared by the whole process and not covered by the store's isolation, so
    // the flag is set to a known value here and put back at the end.
    AdsManager::sharedManager()->videoAdsAvailable = false;

    engine::LogCapture log;
    bridge.deliver(NativeMessages::SetDeviceUDID, engine::Variant(engine::VariantMap{{"udid", "abc-123"}}));
    bridge.deliver(NativeMessages::VideoAdsStatusUpdate,
                   engine::Variant(engine::VariantMap{{"ads_availables", true}}));
    bridge.deliver(NativeMessages::GiveRewardForVideoAds);
    const double credit = UserData::getInstance()->getMyCredit();
    // The stored values are checked only after a frame has run, so the test does not rely on a
    // message taking effect inside deliver().
    driver_.step();
    EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "abc-123");
    EXPECT_TRUE(AdsManager::sharedManager()->videoAdsAvailable);
    EXPECT_TRUE(log.contains("MainLobbyUI::videoAdsStatusUpdate: 1"));
    EXPECT_EQ(UserData::getInstance()->getMyCredit(), credit) << "the lobby grants no video reward";

    // Messages without their keys change nothing.
    bridge.deliver(NativeMessages::SetDeviceUDID, engine::Variant(engine::VariantMap{}));
    // Two forms of a missing key are covered: a map with nothing in it for the device, and a value
    // that is no map at all for the video status.
    bridge.deliver(NativeMessages::VideoAdsStatusUpdate, engine::Variant());
    driver_.step();
    EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "abc-123");
    EXPECT_TRUE(AdsManager::sharedManager()->videoAdsAvailable);

    // Leaving the lobby takes its handlers away.
    EXPECT_EQ(bridge.handlerCount(NativeMessages::SetDeviceUDID), 1u);
    driver_.runNode(engine::Layer::create());
    // Two frames pass before the handlers are counted, which gives the replaced lobby time to
    // leave the stage.
    driver_.step(2);
    EXPECT_EQ(bridge.handlerCount(NativeMessages::SetDeviceUDID), 0u);
    EXPECT_EQ(bridge.handlerCount(NativeMessages::VideoAdsStatusUpdate), 0u);
    EXPECT_EQ(bridge.handlerCount(NativeMessages::GiveRewardForVideoAds), 0u);
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

}  // namespace
}  // namespace lobbytest
