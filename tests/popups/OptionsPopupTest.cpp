// The options popup over the slot screen and over the lobby: the sound switch and what it stores,
// the Lobby button, the close button, and the Back key left to that screen. Touches:
// tests/overlays.

#include "LobbyUI/MainLobbyUI.h"
#include "PopupsFixture.h"
#include "SettingsKeys.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Audio.h"
#include "engine/scene/Director.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"

namespace popupstest {
namespace {

using engine::SettingsStore;

// Opens the options popup over a plain screen, the slot screen or the lobby, presses its buttons,
// and reads the result from the settings store, the audio volumes and the running scene. The sound
// switch has two items, index 0 for off and 1 for on, and its state comes from the stored setting
// each time the popup opens. open() is for popups laid over a screen; the lobby tests add the
// popup themselves and then call updatePopupUI, which adapts it to the lobby. Tests that close the
// popup and look at it afterwards hold a RefPtr.
class OptionsPopupTest : public PopupsTest {
protected:
    /// Builds the popup and adds it over the screen as the screens do; one frame runs.
    PopupUI* open(engine::Node* screen) {
        PopupUI* popup = PopupUI::createPopupUI();
        // A null screen also gives a null popup, so a caller can assert on the result alone.
        if (!popup || !screen) return nullptr;
        testsupport::layOver(driver_, screen, popup);
        return popup;
    }

    engine::Node* member(PopupUI* popup, const char* name) const { return driver_.findByMember(name, popup); }

    /// Whether the switch shows the picture of the frame.
    static bool shows(const engine::MenuItemToggle* toggle, const char* frameName) {
        // Goes from the selected item to its normal image and compares that image with the cached
        // frame; a cast that fails or a frame name the cache doesn't know gives false.
        auto* item = dynamic_cast<engine::MenuItemSprite*>(toggle->getSelectedItem());
        auto* image = item ? dynamic_cast<engine::Sprite*>(item->getNormalImage()) : nullptr;
        engine::SpriteFrame* frame = engine::SpriteFrameCache::getInstance().getSpriteFrameByName(frameName);
        return image && frame && image->isFrameDisplayed(frame);
    }

    static bool storedSound() {
        // The default is true, so an absent key reads as sound on; where the difference matters
        // the tests ask hasKey as well.
        return SettingsStore::getInstance().getBoolForKey(SettingsKeys::Sounds, true);
    }
    float musicVolume() { return driver_.audio().getBackgroundMusicVolume(); }
    float effectsVolume() { return driver_.audio().getEffectsVolume(); }
};

TEST_F(OptionsPopupTest, SwitchShowsTheStoredSettingWhenOpened) {
    struct Case {
        // Empty means that the key is absent, which is a different state from a stored true
        // although both show the switch on.
        std::optional<bool> stored;
        unsigned int index;
        const char* frame;
    };
    const Case cases[] = {
        {std::nullopt, 1, "Popup_soundon.png"},  // fresh install: sound on
        {true, 1, "Popup_soundon.png"},
        {false, 0, "Popup_soundoff.png"},
    };
    engine::Layer* screen = showPlainScreen();
    for (const Case& c : cases) {
        // Without this, the value of the previous case would still be there for a case that wants
        // no key.
        SettingsStore::getInstance().deleteValueForKey(SettingsKeys::Sounds);
        if (c.stored) SettingsStore::getInstance().setBoolForKey(SettingsKeys::Sounds, *c.stored);
        PopupUI* popup = open(screen);
        ASSERT_NE(popup, nullptr);
        engine::MenuItemToggle* toggle = popup->getSoundToggle();
        ASSERT_NE(toggle, nullptr);
        EXPECT_EQ(toggle->getTag(), PopupUI::kTagSound);
        EXPECT_EQ(toggle->getSubItems().size(), 2u);
        EXPECT_EQ(toggle->getSelectedIndex(), c.index) << c.frame;
        EXPECT_TRUE(shows(toggle, c.frame));
        // The toggle's direct parent is the menu, and the menu's parent is the panel.
        EXPECT_EQ(toggle->getParent()->getParent(), member(popup, "m_soundSprite"))
            << "the switch's menu lives in the sound panel";
        // Compares the presence of the key with what the case set up, so a popup that saved its
        // default on opening would fail the first case.
        EXPECT_EQ(SettingsStore::getInstance().hasKey(SettingsKeys::Sounds), c.stored.has_value())
            << "opening writes nothing";
        popup->removeFromParent();
    }
}

TEST_F(OptionsPopupTest, EachPressSwitchesStoredSettingAndBothVolumes) {
    engine::Layer* screen = showPlainScreen();
    // Music has to be playing before the press, or the check below that it goes on playing would
    // have nothing to show.
    engine::audio().playBackgroundMusic("Sounds/spin_music.mp3", true);
    PopupUI* popup = open(screen);
    ASSERT_NE(popup, nullptr);
    engine::MenuItemToggle* toggle = popup->getSoundToggle();
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(shows(toggle, "Popup_soundon.png"));

    ASSERT_TRUE(driver_.tapNode(toggle));
    EXPECT_TRUE(SettingsStore::getInstance().hasKey(SettingsKeys::Sounds));
    // False can only come from a stored value, because the default is true.
    EXPECT_FALSE(storedSound());
    EXPECT_FLOAT_EQ(musicVolume(), 0.0f);
    EXPECT_FLOAT_EQ(effectsVolume(), 0.0f);
    EXPECT_TRUE(shows(toggle, "Popup_soundoff.png"));
    EXPECT_TRUE(driver_.audio().isBackgroundMusicPlaying()) << "sound off is a volume, not a stop";

    driver_.step(20);  // the press animation ends
    ASSERT_TRUE(driver_.tapNode(toggle));
    // The key is known to exist from the first press, so this true is the stored value and not the
    // default.
    EXPECT_TRUE(storedSound());
    EXPECT_FLOAT_EQ(musicVolume(), 1.0f);
    EXPECT_FLOAT_EQ(effectsVolume(), 1.0f);
    EXPECT_TRUE(shows(toggle, "Popup_soundon.png"));
    EXPECT_EQ(popup->getParent(), screen) << "the switch leaves the popup open";
}

TEST_F(OptionsPopupTest, SettingSurvivesIntoTheNextOpeningAndTheStoreFile) {
    engine::Layer* screen = showPlainScreen();
    PopupUI* first = open(screen);
    ASSERT_NE(first, nullptr);
    // The test starts without a stored setting, so the switch begins at on and a single press
    // stores off.
    ASSERT_TRUE(driver_.tapNode(first->getSoundToggle()));
    first->removeFromParent();

    PopupUI* second = open(screen);
    ASSERT_NE(second, nullptr);
    // Index 0 is the off picture, so the new popup took its state from the store and not from a
    // default.
    EXPECT_EQ(second->getSoundToggle()->getSelectedIndex(), 0u);

    // What a restart would read: the file itself, through a second connection.
    auto reopened = SettingsStore::open(store_.path());
    ASSERT_TRUE(reopened) << reopened.error();
    EXPECT_TRUE(reopened.value()->hasKey(SettingsKeys::Sounds));
    // With a default of true, false proves that the value was written to the file and not just
    // held by the first connection.
    EXPECT_FALSE(reopened.value()->getBoolForKey(SettingsKeys::Sounds, true));
}

TEST_F(OptionsPopupTest, FromTheLobbyTheLobbyButtonIsHiddenAndTheSoundPanelMoves) {
    engine::Node* lobby = showLobby();
    ASSERT_NE(lobby, nullptr);
    PopupUI* popup = PopupUI::createPopupUI();
    ASSERT_NE(popup, nullptr);
    lobby->addChild(popup, kPopupZOrder);
    engine::Node* sound = member(popup, "m_soundSprite");
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(sound->getParent(), nullptr);
    // Both coordinates are taken before updatePopupUI moves the panel, so that the move can be
    // measured.
    const float x = sound->getPositionX();
    const float y = sound->getPositionY();
    popup->updatePopupUI();
    driver_.step();

    engine::Node* lobbyButton = member(popup, "m_LobbyButton");
    ASSERT_NE(lobbyButton, nullptr);
    EXPECT_EQ(lobbyButton->getTag(), PopupUI::kTagLobby);
    EXPECT_FALSE(lobbyButton->isVisible());
    EXPECT_FLOAT_EQ(sound->getPositionX(), x);
    // The new height is half of the parent's own y position, not half of the panel's old one: a
    // parent at y 400 would put the panel at 200.
    EXPECT_FLOAT_EQ(sound->getPositionY(), sound->getParent()->getPositionY() / 2);
    EXPECT_LT(sound->getPositionY(), y) << "the panel moves down into the room the button left";

    // The hidden button is dead: a tap where it is leaves the lobby as it was.
    driver_.tap(driver_.centreOf(lobbyButton));
    // Longer than the 1.0 s fade, so a lobby opened by mistake would be in place by now.
    driver_.advance(1.2);
    // Compares the object and not just its type, because the Lobby button leads to a new lobby of
    // the same class.
    EXPECT_EQ(shown<MainLobbyUI>(), lobby);
    EXPECT_EQ(popup->getParent(), lobby);
    // The switch still works in the lobby.
    ASSERT_TRUE(driver_.tapNode(popup->getSoundToggle()));
    EXPECT_FALSE(storedSound());
}

TEST_F(OptionsPopupTest, LobbyButtonOverTheSlotScreenFadesToANewLobby) {
    engine::Node* slots = showSlotScreen();
    ASSERT_NE(slots, nullptr);
    PopupUI* popup = open(slots);
    ASSERT_NE(popup, nullptr);
    engine::Node* lobbyButton = member(popup, "m_LobbyButton");
    ASSERT_NE(lobbyButton, nullptr);
    EXPECT_TRUE(lobbyButton->isVisible()) << "the slot screen does not call updatePopupUI";

    ASSERT_TRUE(driver_.tapNode(lobbyButton));
    // A frame runs before the running scene is read; during the change that scene is the fade
    // itself and not yet the lobby.
    driver_.step();
    auto* fade = dynamic_cast<engine::TransitionFade*>(engine::Director::getInstance().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_FLOAT_EQ(fade->getDuration(), 1.0f);
    // Just past the 1.0 s of the fade, so the transition is over and the lobby is the running
    // scene.
    driver_.advance(1.1);
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
    EXPECT_NE(shown<MainLobbyUI>(), nullptr);
    // Without a root the search isn't limited to the old popup, which may be gone along with its
    // screen.
    EXPECT_EQ(driver_.findByMember("m_soundSprite"), nullptr) << "the popup went with the slot screen";
}

TEST_F(OptionsPopupTest, CloseButtonRemovesThePopupAndTheScreenHearsTouchesAgain) {
    engine::Layer* screen = showPlainScreen();
    PopupUI* popup = open(screen);
    ASSERT_NE(popup, nullptr);
    engine::Node* close = driver_.findByTag(PopupUI::kTagClose, popup);
    ASSERT_NE(close, nullptr);
    // Kept for comparison, since closing must not change the setting.
    const bool soundBefore = storedSound();
    ASSERT_TRUE(driver_.tapNode(close));
    EXPECT_EQ(driver_.findByMember("m_soundSprite"), nullptr);
    EXPECT_EQ(storedSound(), soundBefore);
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
    driver_.tap(engine::Vec2(240, 427));
    // Exactly one touch means that the tap on the close button didn't get through to the screen,
    // while the tap after it did.
    EXPECT_EQ(screenTouches_, 1);
}

TEST_F(OptionsPopupTest, BackKeyClosesThePopupAndOnlyTheBareLobbyQuits) {
    // Over the slot screen it closes the popup; the next Back returns to the lobby.
    engine::Node* slots = showSlotScreen();
    ASSERT_NE(slots, nullptr);
    // Back takes the popup off its parent, and the check after it still reads the popup.
    engine::RefPtr<PopupUI> popup(open(slots));
    ASSERT_NE(popup, nullptr);
    driver_.pressBack();
    EXPECT_EQ(popup->getParent(), nullptr);
    EXPECT_FALSE(driver_.director().isInTransition()) << "the machine stays";
    // With the popup gone this press belongs to the slot screen, which fades to the lobby; the
    // wait outlasts the 1.0 s fade.
    driver_.pressBack();
    driver_.advance(1.1);
    EXPECT_NE(shown<MainLobbyUI>(), nullptr);
    EXPECT_FALSE(exitStatus_.has_value());

    // Over the lobby it closes the popup; Back on the bare lobby ends the app.
    engine::Node* lobby = shown<MainLobbyUI>();
    // This is the lobby the slot screen just led to, so the second half of the test depends on the
    // first.
    ASSERT_NE(lobby, nullptr);
    engine::RefPtr<PopupUI> overLobby(PopupUI::createPopupUI());
    ASSERT_NE(overLobby, nullptr);
    lobby->addChild(overLobby.get(), kPopupZOrder);
    overLobby->updatePopupUI();
    driver_.pressBack();
    EXPECT_EQ(overLobby->getParent(), nullptr);
    EXPECT_FALSE(exitStatus_.has_value()) << "the game goes on";
    driver_.pressBack();
    // The fixture's exit handler records the status, so the test goes on running where the app
    // would have ended.
    EXPECT_EQ(exitStatus_, std::optional<int>(0));
}

TEST_F(OptionsPopupTest, OtherTagsOnlyAnimate) {
    engine::Layer* screen = showPlainScreen();
    PopupUI* popup = open(screen);
    ASSERT_NE(popup, nullptr);
    auto* other = engine::MenuItem::create();
    other->setTag(7);
    // Called directly because the item isn't part of the popup's menus and can't be tapped there.
    popup->popupSelector(other);
    EXPECT_LT(other->getScaleX(), 1.0f) << "the press animation runs";
    driver_.step(30);
    EXPECT_EQ(popup->getParent(), screen);
    EXPECT_FALSE(engine::Director::getInstance().isInTransition());
    // No key was set up in this test, so an absent key shows that the sound setting wasn't
    // written.
    EXPECT_FALSE(SettingsStore::getInstance().hasKey(SettingsKeys::Sounds));
}

}  // namespace
}  // namespace popupstest
