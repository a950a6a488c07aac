// Every popup and bonus game laid over a screen takes every touch: on its buttons, on its empty
// parts and outside it, before and after it has been played, the screen beneath hears none and
// nothing on it reacts; once the overlay has gone, the screen hears touches again.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "DoubleEarning/DoubleEarningUI.h"
#include "GiftBox/GiftBoxUI.h"
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "Match3Game/Match3UI.h"
#include "NativeBridge/NativeMessages.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SettingsKeys.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/SettingsStore.h"
#include "engine/testing/TestDriver.h"
#include "support/BonusDelegates.h"
#include "support/CountingScreen.h"
#include "support/GameFixtures.h"
#include "support/ScriptedRandom.h"
#include "support/TestSupport.h"

namespace overlaystest {
namespace {

using engine::Node;
using engine::Vec2;

/// The screen beneath, what the rows need to open an overlay over it, and what reached it.
struct Stage {
    Stage() = default;
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;
    ~Stage() { driver.followClock(nullptr); }

    testsupport::ResourcesGuard resources;
    testsupport::StoreIsolation store;
    engine::testing::TestDriver driver;
    testsupport::ScriptedRandomGuard<> scripted{99};
    testsupport::ScriptedRandom& random = *scripted.source();
    std::optional<testsupport::ManualClockGuard> clock;
    std::optional<testsupport::SlotScreenAtBet> slotsAtBet;
    std::optional<testsupport::PlainMachineGuard> plainMachine;
    testsupport::RecordingWheelDelegate wheelPrizes;
    testsupport::RecordingBoxDelegate boxTotals;
    testsupport::RecordingMatch3Delegate match3Reports{driver};
    testsupport::RecordingGiftDelegate giftRewards;

    Node* beneath = nullptr;
    CustomSlotsUI* slots = nullptr;
    /// Touches that reached the screen beneath.
    int touches = 0;
    /// The slot screen's state when the overlay opened.
    double credits = 0;
    double spins = 0;
    int bet = 0;

    /// Runs a plain screen that counts the touches reaching it.
    Node* plainScreen() {
        beneath = testsupport::countingScreen(touches);
        driver.runNode(beneath);
        return beneath;
    }
    /// From now on counts the touches reaching the slot screen, and remembers its state.
    void watch(CustomSlotsUI* screen) {
        beneath = slots = screen;
        testsupport::countTouches(screen, touches);
        credits = UserData::getInstance()->getMyCredit();
        spins = UserData::getInstance()->getTotalSpinsCount();
        bet = screen->getCurrentBet();
    }
    Node* lay(Node* overlay) {
        if (overlay) testsupport::layOver(driver, beneath, overlay);
        return overlay;
    }
    /// Overlays at the popup level on the screen beneath.
    int overlayCount() const {
        int count = 0;
        for (const engine::RefPtr<Node>& child : beneath->getChildren())
            count += child->getLocalZOrder() == kPopupZOrder;
        return count;
    }
};

/// A place to touch, found once the overlay is open; none when what it names is missing.
struct Spot {
    std::string what;
    std::function<std::optional<Vec2>(Stage&, Node* overlay)> where;
};

Spot at(float x, float y) {
    return {"(" + std::to_string(int(x)) + ", " + std::to_string(int(y)) + ")",
            [x, y](Stage&, Node*) { return std::optional<Vec2>(Vec2(x, y)); }};
}
std::optional<Vec2> centre(Node* node) {
    return node ? std::optional<Vec2>(engine::testing::TestDriver::centreOf(node)) : std::nullopt;
}
/// A button of the overlay, by the name its layout gives it.
Spot named(const char* name) {
    return {name, [name](Stage& s, Node* overlay) { return centre(s.driver.findByName(name, overlay)); }};
}
/// A button of the overlay (inside one of its members, when given), by its tag.
Spot tagged(int tag, const char* part = nullptr) {
    return {"tag " + std::to_string(tag) + (part ? std::string(" in ") + part : ""),
            [tag, part](Stage& s, Node* overlay) -> std::optional<Vec2> {
                Node* root = part ? s.driver.findByMember(part, overlay) : overlay;
                return root ? centre(s.driver.findByTag(tag, root)) : std::nullopt;
            }};
}
/// A button of the screen beneath, which the overlay lies over.
Spot beneathButton(const char* member) {
    return {std::string(member) + " beneath",
            [member](Stage& s, Node*) { return centre(s.driver.findByMember(member, s.beneath)); }};
}
Spot tile(int index) {
    return {"tile " + std::to_string(index), [index](Stage&, Node* overlay) {
                return centre(static_cast<Match3UI*>(overlay)->getTile(index));
            }};
}
/// A point of the gift's result box: the fractions `fx`, `fy` of its size from its lower left
/// corner, moved by `dx`, `dy` points.
Spot inResult(const char* what, float fx, float fy, float dx, float dy) {
    return {what, [=](Stage& s, Node* overlay) -> std::optional<Vec2> {
                Node* box = s.driver.findByMember("m_giftResultAlertSprite", overlay);
                if (!box) return std::nullopt;
                const engine::Size size = box->getContentSize();
                const Vec2 low = box->convertToWorldSpace(Vec2(0, 0));
                const Vec2 high = box->convertToWorldSpace(Vec2(size.width, size.height));
                return Vec2(low.x + (high.x - low.x) * fx + dx, low.y + (high.y - low.y) * fy + dy);
            }};
}

void touch(Stage& s, Node* overlay, const Spot& spot) {
    const std::optional<Vec2> point = spot.where(s, overlay);
    ASSERT_TRUE(point.has_value()) << spot.what << " not found";
    s.driver.tap(*point);
}

using Step = std::function<void(Stage&, Node* overlay)>;

/// Touches on the open overlay at one point of its life, and what they must not have changed.
struct Round {
    const char* when;
    /// Brings the overlay to this point first (may be empty).
    Step first;
    std::vector<Spot> taps;
    std::optional<std::pair<Vec2, Vec2>> drag;
    /// What still holds after the touches (may be empty).
    Step holds;
};

struct Row {
    /// Also the name of the test case.
    const char* name;
    /// Opens the overlay over its screen as the game does; null when it cannot be built.
    std::function<Node*(Stage&)> open;
    std::vector<Round> rounds;
    /// Makes the overlay go, by its own buttons or by playing it out.
    Step leave;
};

const std::vector<Spot> kCornersAndCentre = {at(5, 5), at(240, 427), at(470, 840)};
const std::pair<Vec2, Vec2> kAcross{Vec2(20, 20), Vec2(400, 700)};

template <typename T>
T* as(Node* overlay) {
    return static_cast<T*>(overlay);
}
void noVideoAsked(Stage& s, Node*) {
    EXPECT_EQ(s.driver.platform().count(NativeMessages::ShowVideoAds), 0u);
}
/// The slot screen neither spun nor changed its bet, credits or overlays.
void slotScreenUntouched(Stage& s, Node*) {
    EXPECT_FALSE(s.slots->isSpinRunning());
    EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), s.spins);
    EXPECT_DOUBLE_EQ(UserData::getInstance()->getMyCredit(), s.credits);
    EXPECT_EQ(s.slots->getCurrentBet(), s.bet);
    EXPECT_EQ(s.overlayCount(), 1) << "no popup opened under or over the overlay";
}

const Row kRows[] = {
    {"LevelUnlockPopup",
     [](Stage& s) -> Node* {
         s.plainScreen();
         LevelUnlockPopupUI* popup = LevelUnlockPopupUI::createLevelUnlockPopupUI();
         if (popup) popup->updateUI("credit", 500, 4);
         return s.lay(popup);
     },
     {{"on its empty parts and outside it", nullptr, kCornersAndCentre, std::nullopt,
       [](Stage& s, Node* popup) {
           EXPECT_NE(s.driver.findByMember("m_levelNumberLabel", popup), nullptr)
               << "touches outside the buttons do nothing";
       }}},
     [](Stage& s, Node* popup) { touch(s, popup, tagged(LevelUnlockPopupUI::kTagClose)); }},

    {"PrizeWheel",
     [](Stage& s) -> Node* {
         s.plainScreen();
         s.random.queueLrand48(130);
         WheelMiniGameUI* wheel = WheelMiniGameUI::createWheelMiniGameUI();
         if (wheel) wheel->setDelegate(&s.wheelPrizes);
         return s.lay(wheel);
     },
     {{"before the spin",
       nullptr,
       {at(3, 3), at(240, 427), at(477, 850)},
       std::nullopt,
       [](Stage&, Node* wheel) {
           EXPECT_FALSE(as<WheelMiniGameUI>(wheel)->isSpinning()) << "only the button spins the wheel";
       }},
      {"while it spins",
       nullptr,
       {named("spinButton")},
       std::pair{Vec2(40, 800), Vec2(420, 60)},
       [](Stage&, Node* wheel) { EXPECT_TRUE(as<WheelMiniGameUI>(wheel)->isSpinning()); }}},
     [](Stage& s, Node*) {
         s.driver.advance(10.6);
         EXPECT_EQ(s.wheelPrizes.prizes, (std::vector<std::pair<int, std::string>>{{6, "freeSpins"}}));
         EXPECT_EQ(s.beneath->getChildrenCount(), 0u);
     }},

    {"RandomBox",
     [](Stage& s) -> Node* {
         s.plainScreen();
         s.random.queueLrand48(0);
         s.random.queueLrand48(1);
         RandomBoxUI* box = RandomBoxUI::createRandomBoxUI();
         if (box) box->setDelegate(&s.boxTotals);
         return s.lay(box);
     },
     {{"outside the boxes, then on one",
       nullptr,
       {at(3, 3), at(240, 427), at(477, 850), at(240, 100), tagged(RandomBoxUI::kFirstBoxTag)},
       std::pair{Vec2(50, 700), Vec2(400, 200)},
       [](Stage&, Node* box) {
           EXPECT_EQ(as<RandomBoxUI>(box)->getOpenedCount(), 1) << "taps outside the boxes open nothing";
       }}},
     [](Stage& s, Node* box) {
         touch(s, box, tagged(RandomBoxUI::kFirstBoxTag + 1));
         s.driver.advance(3.1);
         EXPECT_EQ(s.beneath->getChildrenCount(), 0u);
     }},

    {"Match3",
     [](Stage& s) -> Node* {
         s.plainScreen();
         Match3UI* game = Match3UI::createMatch3UI();
         if (game) game->setDelegate(&s.match3Reports);
         return s.lay(game);
     },
     {{"before the win",
       [](Stage& s, Node*) {
           // Three tiles of the fifth picture win.
           for (int i = 0; i < 3; ++i) s.random.queueArc4random(4 + 6u * 1000u);
       },
       {at(3, 3), at(240, 840), at(470, 427), tile(0), tile(1), tile(2)},
       std::nullopt,
       nullptr},
      {"after the win",
       [](Stage& s, Node* game) {
           ASSERT_TRUE(testsupport::runUntil(
               s.driver, [&] { return as<Match3UI>(game)->isGameOver(); }, 600));
       },
       {at(3, 3), at(240, 840), at(470, 427), tile(3)},
       std::nullopt,
       [](Stage&, Node* game) { EXPECT_TRUE(as<Match3UI>(game)->isGameOver()); }}},
     [](Stage& s, Node*) { s.driver.advance(3.2); }},

    {"DoubleEarningOffer",
     [](Stage& s) -> Node* {
         s.plainScreen();
         return s.lay(DoubleEarningUI::createDoubleEarningUI());
     },
     {{"on its empty parts and outside it", nullptr, kCornersAndCentre, kAcross, noVideoAsked}},
     [](Stage& s, Node* popup) {
         touch(s, popup, tagged(DoubleEarningUI::kTagClose, "m_popup"));
         noVideoAsked(s, popup);
     }},

    {"DoubleEarningConfirmation",
     [](Stage& s) -> Node* {
         s.plainScreen();
         auto* popup = as<DoubleEarningUI>(s.lay(DoubleEarningUI::createDoubleEarningUI()));
         if (popup) popup->updateUI(900);
         s.driver.step();
         return popup;
     },
     {{"on its empty parts and outside it", nullptr, kCornersAndCentre, kAcross, noVideoAsked}},
     [](Stage& s, Node* popup) {
         touch(s, popup, tagged(DoubleEarningUI::kTagNoThanks, "m_10MinAdded"));
         noVideoAsked(s, popup);
     }},

    {"OptionsPopup",
     [](Stage& s) -> Node* {
         s.plainScreen();
         return s.lay(PopupUI::createPopupUI());
     },
     {{"on its empty parts and outside it",
       nullptr,
       {at(5, 5), at(240, 427), at(470, 840), at(240, 150)},
       kAcross,
       [](Stage&, Node*) {
           EXPECT_FALSE(engine::SettingsStore::getInstance().hasKey(SettingsKeys::Sounds));
       }}},
     [](Stage& s, Node* popup) { touch(s, popup, tagged(PopupUI::kTagClose)); }},

    {"GiftBox",
     [](Stage& s) -> Node* {
         s.plainScreen();
         GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();
         if (gift) gift->setDelegate(&s.giftRewards);
         return s.lay(gift);
     },
     {{"before the award, on the result's place and outside it",
       nullptr,
       {inResult("result centre", 0.5f, 0.5f, 0, 0), inResult("result top left", 0, 1, 2, -2), at(5, 5),
        at(475, 850)},
       std::nullopt,
       [](Stage& s, Node*) {
           EXPECT_TRUE(s.giftRewards.rewards.empty()) << "no touch but the button awards";
       }},
      {"on the button, then outside the result",
       nullptr,
       {named("collectButton"), inResult("left of the result", 0, 0.5f, -3, 0),
        inResult("above the result", 0.5f, 1, 0, 3), inResult("below the result", 0.5f, 0, 0, -3), at(2, 2)},
       std::nullopt,
       [](Stage& s, Node*) { EXPECT_EQ(s.giftRewards.rewards.size(), 1u); }}},
     [](Stage& s, Node* gift) {
         // The result closes at touch-began; the rest of that touch is the gift's too.
         touch(s, gift, inResult("result bottom right", 1, 0, -3, 3));
     }},

    {"GiftBoxOverTheSlotScreen",
     [](Stage& s) -> Node* {
         CustomSlotsUI* slots = s.slotsAtBet.emplace().open(s.driver, 10);
         if (!slots) return nullptr;
         s.watch(slots);
         GiftBoxUI* gift = GiftBoxUI::createGiftBoxUI();
         if (gift) gift->setDelegate(slots);
         return s.lay(gift);
     },
     {{"on the spin button, which lies outside the alerts",
       nullptr,
       {beneathButton("m_spinButton")},
       std::nullopt,
       [](Stage& s, Node* gift) {
           s.driver.step(5);
           slotScreenUntouched(s, gift);
       }}},
     [](Stage& s, Node* gift) {
         touch(s, gift, named("collectButton"));
         touch(s, gift, inResult("the result", 0.5f, 0.5f, 0, 0));
     }},

    {"BonusGameOverTheSlotScreen",
     [](Stage& s) -> Node* {
         // The 45th counted spin opens the first bonus game, the random box; the clock follows the
         // frames, as the slot screen's timed checks expect.
         s.driver.followClock(&s.clock.emplace().clock());
         s.plainMachine.emplace();
         testsupport::setTotalSpins(44);
         CustomSlotsUI* slots = testsupport::runSlotScreen(s.driver);
         if (!slots) return nullptr;
         s.beneath = slots;
         testsupport::scriptLoss(s.random);
         EXPECT_TRUE(testsupport::playSpin(s.driver, slots));
         RandomBoxUI* box = nullptr;
         testsupport::runUntil(
             s.driver,
             [&] {
                 for (const engine::RefPtr<Node>& child : slots->getChildren()) {
                     if (child->getLocalZOrder() != kPopupZOrder) continue;
                     if (auto* found = dynamic_cast<RandomBoxUI*>(child.get())) box = found;
                 }
                 return box != nullptr;
             },
             30);
         if (box) s.watch(slots);
         return box;
     },
     {{"on the slot screen's buttons",
       nullptr,
       {beneathButton("m_spinButton"), beneathButton("m_changeBetButton"), beneathButton("m_optionButton")},
       std::nullopt,
       [](Stage& s, Node* box) {
           s.driver.advance(3.0);
           slotScreenUntouched(s, box);
       }}},
     [](Stage& s, Node* box) {
         s.random.queueLrand48(1);
         s.random.queueLrand48(5);
         touch(s, box, tagged(RandomBoxUI::kFirstBoxTag));
         touch(s, box, tagged(RandomBoxUI::kFirstBoxTag + 2));
         EXPECT_TRUE(testsupport::runUntil(
             s.driver, [&] { return box->getParent() == nullptr; }, 60 * 12));
     }},
};

void PrintTo(const Row& row, std::ostream* out) {
    *out << row.name;
}

class OverlayTouchesTest : public ::testing::TestWithParam<Row> {
protected:
    Stage stage_;
};

TEST_P(OverlayTouchesTest, TouchesNeverReachTheScreenBeneath) {
    const Row& row = GetParam();
    Stage& s = stage_;
    Node* overlay = row.open(s);
    ASSERT_NE(overlay, nullptr) << row.name;
    ASSERT_NE(s.beneath, nullptr);
    ASSERT_EQ(overlay->getParent(), s.beneath);
    // Keeps it inspectable after it has removed itself.
    const engine::RefPtr<Node> held(overlay);
    for (const Round& round : row.rounds) {
        SCOPED_TRACE(round.when);
        if (round.first) round.first(s, overlay);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        for (const Spot& spot : round.taps) {
            touch(s, overlay, spot);
            EXPECT_EQ(s.touches, 0) << spot.what;
        }
        if (round.drag) s.driver.drag(round.drag->first, round.drag->second);
        EXPECT_EQ(s.touches, 0);
        EXPECT_EQ(overlay->getParent(), s.beneath) << "the touches leave it open";
        if (round.holds) round.holds(s, overlay);
    }
    row.leave(s, overlay);
    EXPECT_EQ(overlay->getParent(), nullptr) << "it has gone";
    EXPECT_EQ(s.touches, 0) << "the touches that made it go were its own";
    s.driver.tap(Vec2(240, 427));
    EXPECT_EQ(s.touches, 1) << "the screen hears touches again once the overlay has gone";
}

INSTANTIATE_TEST_SUITE_P(Overlays, OverlayTouchesTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

}  // namespace
}  // namespace overlaystest
