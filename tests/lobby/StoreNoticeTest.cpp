// What became of a broken saved game is told in the lobby before anything is played: the notice's
// text, the machines refused until OK, and play as usual afterwards.

#include <unistd.h>

#include <functional>
#include <string>

#include "LobbyFixture.h"
#include "UI/CustomSlotsUI.h"
#include "UI/StoreNotice.h"
#include "UserData.h"
#include "engine/base/SettingsStore.h"
#include "support/StoreAttacks.h"

namespace {

using engine::SettingsStore;

class StoreNoticeTest : public lobbytest::ScreensTest {
protected:
    // Restoring in the destructor covers the early returns too: a failed ASSERT leaves the test
    // body at once, and the next test must still find the fixture's own store rather than the last
    // scratch one.
    ~StoreNoticeTest() override {
        SettingsStore::setDataDirectory("");
        EXPECT_TRUE(SettingsStore::reopenShared(store_.path()).ok());
    }
    bool onSlotScreen() const {
        for (const auto& child : driver_.scene()->getChildren())
            if (dynamic_cast<CustomSlotsUI*>(child.get())) return true;
        return false;
    }
};

TEST_F(StoreNoticeTest, TheLobbyTellsWhatBecameOfTheSaveAndOpensNoMachineUntilOk) {
    for (const testsupport::StoreAttack& attack : testsupport::storeAttacks()) {
        SCOPED_TRACE(attack.what);
        // File permissions do not bind the superuser, so as root such an attack would leave the
        // store readable and the expected text wrong.
        if (attack.needsPermissions && ::geteuid() == 0) continue;
        testsupport::TempDir scratch;
        const std::string data = scratch.file("data");
        testsupport::writePlayedStore(data);
        attack.make(data);
        // A fatal failure inside a helper returns from that helper alone, so the loop has to ask
        // for it here.
        if (HasFatalFailure()) return;
        SettingsStore::setDataDirectory(data);
        {
            engine::LogCapture quiet;
            SettingsStore::getInstance();
        }
        // Copied before the undo, so the expected text rests on what the store met when it was
        // opened.
        const SettingsStore::Health health = SettingsStore::sharedHealth();
        if (attack.undo) attack.undo(data);
        std::string expected;
        // Tested first, because an attack marked as playable back may still leave the store in
        // memory, where nothing was recovered.
        if (health.state == SettingsStore::Health::State::InMemory) {
            expected =
                "Your saved game could not be opened: " + health.reason + ". Progress will not be saved.";
        } else if (attack.playedBack) {
            // 512 spins are 51,200 points: level 20 of the shipped levels.
            expected = "Recovered " + std::to_string(health.recovered) + " settings (balance 49,544, level " +
                       std::to_string(UserData::getInstance()->getCurrentLevel()) +
                       ") from the damaged save; it is kept as " + health.keptAs;
        } else {
            expected =
                "Nothing could be read from the damaged save, so a new game was started; it is kept as " +
                health.keptAs;
        }

        MainLobbyUI* lobby = showLobby();
        ASSERT_NE(lobby, nullptr);
        auto* notice = dynamic_cast<StoreNotice*>(driver_.findByTag(StoreNotice::kTag));
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->getText(), expected);
        EXPECT_EQ(notice->getLocalZOrder(), kPopupZOrder);
        bool shownInALabel = false;
        // A std::function, since the lambda calls itself. It visits the notice and everything
        // below it, and the |= keeps an early match from being cleared by later labels.
        std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
            if (auto* label = dynamic_cast<engine::Label*>(node))
                shownInALabel |= label->getString() == expected;
            for (const auto& child : node->getChildren()) walk(child.get());
        };
        walk(notice);
        EXPECT_TRUE(shownInALabel);
        if (attack.playedBack) {
            EXPECT_EQ(driver_.findMember<engine::Label>("m_coinsLabel")->getString(), "49,544");
        }

        // The Delux machine, always open: refused, by touch and by its handler, while the notice waits.
        auto* delux = driver_.findMember<engine::MenuItem>("m_deluxSlotsButton");
        ASSERT_NE(delux, nullptr);
        driver_.tapNode(delux);
        // The direct call goes round the touch handling, so the lobby itself must refuse, not just
        // the notice lying over the button.
        lobby->mainLobbyButtonselector(delux);
        // The same wait is enough for the slot screen to appear after OK, which gives the negative
        // check its meaning.
        driver_.advance(1.5f);
        EXPECT_FALSE(onSlotScreen());
        // Confirmation is asked of the class, not of one notice: from the second attack on, this
        // also shows that the OK of the pass before has not carried over.
        EXPECT_FALSE(StoreNotice::confirmed());

        ASSERT_TRUE(driver_.tapNode(notice->getOkButton()));
        EXPECT_EQ(driver_.findByTag(StoreNotice::kTag), nullptr);
        EXPECT_TRUE(StoreNotice::confirmed());
        lobby->mainLobbyButtonselector(delux);
        driver_.advance(1.5f);
        EXPECT_TRUE(onSlotScreen());
    }
}

}  // namespace
