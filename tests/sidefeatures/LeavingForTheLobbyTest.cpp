// Leaving a machine for the lobby, by the Back key on the bare machine or a popup's lobby button
// while a popup lies over it (Back over an overlay closes it or waits for it, in its own table): the lobby
// hides the banner as it is entered, and nothing the machine's screens do as they go (or close by themselves
// during the fade) shows it again or asks for an interstitial. Closed on the machine instead, the same
// screens still ask for what they should; and the lobby, going after a machine is entered, leaves the
// machine's banner alone.

#include <cctype>
#include <optional>
#include <sstream>

#include "DoubleEarning/DoubleEarningUI.h"
#include "GiftBox/GiftBoxUI.h"
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "LobbyUI/MainLobbyUI.h"
#include "Match3Game/Match3UI.h"
#include "NativeBridge/NativeMessages.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SideFeaturesFixture.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/base/HttpClient.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Director.h"
#include "support/ScoreServer.h"

namespace sidefeatures {
namespace {

using Methods = std::vector<std::string>;

enum class Overlay { None, GiftBox, RandomBox, PrizeWheel, MatchThree, Options, LevelUnlock, DoubleEarnings };

/// How far the player has got with the overlay when the machine is left.
enum class Moment {
    Opened,
    /// Played to its end: a bonus game's own close is due half a second into the fade.
    Played,
    /// The 45th spin has ended and its bonus game opens 0.2 s later, inside the fade.
    Due,
};

enum class Way { BackKey, OptionsLobbyButton, LevelUnlockLobbyButton };

const char* overlayName(Overlay overlay) {
    switch (overlay) {
        case Overlay::None:
            return "nothing";
        case Overlay::GiftBox:
            return "gift box";
        case Overlay::RandomBox:
            return "random box";
        case Overlay::PrizeWheel:
            return "prize wheel";
        case Overlay::MatchThree:
            return "match-three";
        case Overlay::Options:
            return "options popup";
        case Overlay::LevelUnlock:
            return "level-unlock popup";
        case Overlay::DoubleEarnings:
            return "double-earnings popup";
    }
    return "?";
}

bool isBonusGame(Overlay overlay) {
    return overlay == Overlay::RandomBox || overlay == Overlay::PrizeWheel || overlay == Overlay::MatchThree;
}

/// The slot screen with the real screens over it, opened as the game opens them, with a known
/// device so that the screens send nothing but ad requests.
class OverlayFlow : public SideFeaturesTest {
protected:
    OverlayFlow() { UserData::getInstance()->setMyDeviceUDID("device 7"); }

    /// Opens the slot screen with the overlay on it and hands the overlay back (null for none). At
    /// Moment::Due it stops as the bonus game's spin is counted, before the game opens, and hands
    /// back null. The messages recorded start after the opening.
    engine::Node* openWith(Overlay which, Moment moment = Moment::Opened) {
        if (which == Overlay::GiftBox) setClock(now() + 4 * 3600);
        if (isBonusGame(which)) {
            UserData::getInstance()->miniGameIndex = which == Overlay::RandomBox    ? 0
                                                     : which == Overlay::PrizeWheel ? 1
                                                                                    : 2;
            setTotalSpins(44);
        }
        if (!openSlotScreen()) return nullptr;
        engine::Node* shown = nullptr;
        switch (which) {
            case Overlay::None:
                return nullptr;
            case Overlay::GiftBox:
                driver_.advance(1.1);
                shown = overlay<GiftBoxUI>();
                break;
            case Overlay::RandomBox:
            case Overlay::PrizeWheel:
            case Overlay::MatchThree:
                scriptLoss();
                if (!playSpin()) return nullptr;
                driver_.platform().clear();
                if (moment == Moment::Due) return nullptr;
                runUntil([&] { return overlayCount() > 0; }, 30);
                if (which == Overlay::RandomBox) shown = overlay<RandomBoxUI>();
                if (which == Overlay::PrizeWheel) shown = overlay<WheelMiniGameUI>();
                if (which == Overlay::MatchThree) shown = overlay<Match3UI>();
                break;
            case Overlay::Options:
                driver_.tapNode(driver_.findByMember("m_optionButton", screen_));
                shown = overlay<PopupUI>();
                break;
            case Overlay::LevelUnlock:
                screen_->showLevelUpAlert();
                shown = overlay<LevelUnlockPopupUI>();
                break;
            case Overlay::DoubleEarnings:
                engine::NativeBridge::getInstance().deliver(NativeMessages::GiveRewardForVideoAds,
                                                            engine::Variant());
                driver_.step();
                shown = overlay<DoubleEarningUI>();
                break;
        }
        EXPECT_NE(shown, nullptr) << overlayName(which) << " not opened";
        driver_.platform().clear();
        return shown;
    }

    /// Does what the overlay asks: the gift box's award, the boxes, the wheel's spin, three tiles of
    /// one picture. A bonus game then closes by itself some seconds later.
    void play(Overlay overlay, engine::Node* shown) {
        switch (overlay) {
            case Overlay::GiftBox:
                ASSERT_TRUE(driver_.tapNode(driver_.findByName("collectButton", shown)));
                break;
            case Overlay::RandomBox:
                random_->queueLrand48(1);  // 4x
                random_->queueLrand48(5);  // 15x
                for (int tag : {RandomBoxUI::kFirstBoxTag, RandomBoxUI::kFirstBoxTag + 2})
                    ASSERT_TRUE(driver_.tapNode(driver_.findByTag(tag, shown))) << "box " << tag;
                break;
            case Overlay::PrizeWheel:
                random_->queueLrand48(30);  // 10x
                ASSERT_TRUE(driver_.tapNode(driver_.findByName("spinButton", shown)));
                break;
            case Overlay::MatchThree:
                for (int tile = 0; tile < 3; ++tile) {
                    random_->queueArc4random(1);  // the second picture
                    ASSERT_TRUE(driver_.tapNode(static_cast<Match3UI*>(shown)->getTile(tile)))
                        << "tile " << tile;
                    driver_.advance(0.3);
                }
                break;
            default:
                FAIL() << overlayName(overlay) << " has nothing to play";
        }
    }

    /// Seconds from the end of play() to the bonus game's own close.
    static double secondsToClose(Overlay overlay) {
        switch (overlay) {
            case Overlay::RandomBox:
                return 3.0;  // after the second box
            case Overlay::PrizeWheel:
                return 10.5;  // the spin and the landed wheel
            case Overlay::MatchThree:
                return 2.9;  // the win comes 0.2 s after the third tap
            default:
                return 0.0;
        }
    }

    /// Runs frames until the lobby is the running scene and no transition runs; false if it never is.
    bool runUntilLobbyEntered() {
        return runUntil(
            [&] { return !driver_.director().isInTransition() && shownScreen<MainLobbyUI>(driver_.scene()); },
            60 * 3);
    }
};

struct LeaveCase {
    Overlay overlay;
    Moment moment;
    Way way;
    /// Messages from leaving to the lobby's entry (its hidden banner), and from there to a while
    /// after the fade.
    Methods untilLobbyEntered;
    Methods afterLobbyEntered;
};

std::ostream& operator<<(std::ostream& out, const LeaveCase& c) {
    out << overlayName(c.overlay)
        << (c.moment == Moment::Played ? " played"
            : c.moment == Moment::Due  ? " due"
                                       : "")
        << (c.way == Way::BackKey              ? ", Back key"
            : c.way == Way::OptionsLobbyButton ? ", its Lobby button"
                                               : ", its lobby button");
    return out;
}

class LeavingForTheLobby : public OverlayFlow, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeavingForTheLobby, TheLobbysHiddenBannerStaysHiddenAndNoInterstitialFollows) {
    const LeaveCase& c = GetParam();
    engine::Node* shown = openWith(c.overlay, c.moment);
    ASSERT_NE(screen_, nullptr);
    ASSERT_EQ(shown == nullptr, c.overlay == Overlay::None || c.moment == Moment::Due);
    engine::RefPtr<engine::Node> keep(shown);
    engine::RefPtr<CustomSlotsUI> machine(screen_);

    if (c.moment == Moment::Played) {
        ASSERT_NO_FATAL_FAILURE(play(c.overlay, shown));
        // The bonus game's close is left to come half a second into the fade.
        if (isBonusGame(c.overlay)) driver_.advance(secondsToClose(c.overlay) - 0.5);
        ASSERT_EQ(shown->getParent(), screen_) << "closed before the machine was left";
    } else if (c.moment == Moment::Due) {
        ASSERT_TRUE(screen_->isMiniGamePending());
        ASSERT_EQ(overlayCount(), 0);
    }
    driver_.platform().clear();

    switch (c.way) {
        case Way::BackKey:
            driver_.pressBack();
            break;
        case Way::OptionsLobbyButton:
            ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_LobbyButton", shown)));
            break;
        case Way::LevelUnlockLobbyButton:
            ASSERT_TRUE(driver_.tapNode(driver_.findByTag(LevelUnlockPopupUI::kTagLobby, shown)));
            break;
    }
    ASSERT_TRUE(runUntil([&] { return shownScreen<MainLobbyUI>(driver_.scene()) != nullptr; }, 5));
    ASSERT_TRUE(driver_.director().isInTransition());
    EXPECT_EQ(sent(), c.untilLobbyEntered) << "up to the lobby's entry";
    driver_.platform().clear();

    // During the fade the machine still runs: a bonus game may open or close by itself there.
    bool openedInFade = false;
    bool closedInFade = false;
    ASSERT_TRUE(runUntil([&] {
        if (driver_.director().isInTransition()) {
            openedInFade |= c.moment == Moment::Due && overlayCount() > 0;
            closedInFade |=
                c.moment == Moment::Played && isBonusGame(c.overlay) && shown->getParent() == nullptr;
        }
        return !driver_.director().isInTransition();
    }));
    EXPECT_EQ(openedInFade, c.moment == Moment::Due);
    EXPECT_EQ(closedInFade, c.moment == Moment::Played && isBonusGame(c.overlay));
    screen_ = nullptr;
    EXPECT_NE(shownScreen<MainLobbyUI>(driver_.scene()), nullptr);
    driver_.advance(12.0);
    EXPECT_EQ(sent(), c.afterLobbyEntered) << "from the lobby's entry to 12 s after the fade";
    for (const std::string& method : sent()) {
        EXPECT_NE(method, NativeMessages::ShowBannerAd) << "the lobby never shows the banner";
        EXPECT_NE(method, NativeMessages::ShowInterstitial) << "no interstitial on the way to the lobby";
    }
}

const Methods kLobbyHides{NativeMessages::HideBannerAd};

INSTANTIATE_TEST_SUITE_P(
    OverEachScreen, LeavingForTheLobby,
    ::testing::Values(
        LeaveCase{Overlay::None, Moment::Opened, Way::BackKey, kLobbyHides, {}},
        // The game opens on the machine being left and hides the banner once more.
        LeaveCase{Overlay::RandomBox, Moment::Due, Way::BackKey, kLobbyHides, {NativeMessages::HideBannerAd}},
        LeaveCase{Overlay::Options, Moment::Opened, Way::OptionsLobbyButton, kLobbyHides, {}},
        LeaveCase{Overlay::LevelUnlock, Moment::Opened, Way::LevelUnlockLobbyButton, kLobbyHides, {}}));

/// What Back does with an overlay over the machine: a popup closes and the machine stays; a gift
/// not yet opened and a bonus game stay (the prize is the player's) until they have paid and
/// closed. Once nothing lies over the machine, Back leaves it.
enum class BackDoes { ClosesIt, WaitsForIt, LeavesTheMachine };

struct BackCase {
    Overlay overlay;
    Moment moment;
    BackDoes does;
};

std::ostream& operator<<(std::ostream& out, const BackCase& c) {
    return out << overlayName(c.overlay) << (c.moment == Moment::Played ? " played" : "");
}

class BackOverTheMachine : public OverlayFlow, public ::testing::WithParamInterface<BackCase> {};

TEST_P(BackOverTheMachine, ClosesThePopupOrWaitsForTheBonusAndOnlyTheBareMachineIsLeft) {
    const BackCase& c = GetParam();
    engine::Node* shown = openWith(c.overlay, c.moment);
    ASSERT_NE(screen_, nullptr);
    engine::RefPtr<engine::Node> keep(shown);
    engine::RefPtr<CustomSlotsUI> machine(screen_);
    if (c.moment == Moment::Played) {
        ASSERT_NO_FATAL_FAILURE(play(c.overlay, shown));
    }
    const double credits = UserData::getInstance()->getMyCredit();

    driver_.pressBack();
    driver_.step(3);
    EXPECT_FALSE(driver_.director().isInTransition() && c.does != BackDoes::LeavesTheMachine)
        << "the machine is not left from under an overlay";
    EXPECT_EQ(screen_->isLeaving(), c.does == BackDoes::LeavesTheMachine);
    if (shown) {
        EXPECT_EQ(shown->getParent() == nullptr, c.does == BackDoes::ClosesIt);
    }
    if (c.overlay == Overlay::DoubleEarnings) {
        EXPECT_EQ(driver_.platform().count(NativeMessages::ShowVideoAds), 0u) << "Back is NO THANKS";
    }
    if (c.does == BackDoes::LeavesTheMachine) {
        ASSERT_TRUE(runUntilLobbyEntered());
        screen_ = nullptr;
        return;
    }
    if (c.does == BackDoes::WaitsForIt && isBonusGame(c.overlay) && c.moment == Moment::Played) {
        // It closes by itself, and has paid.
        ASSERT_TRUE(runUntil([&] { return shown->getParent() == nullptr; }, 60 * 12));
        EXPECT_GT(UserData::getInstance()->getMyCredit(), credits);
    }
    if (shown && shown->getParent()) {
        EXPECT_EQ(shown->getParent(), screen_);
        return;
    }
    // The bare machine: Back now leaves it.
    driver_.advance(3.0);
    ASSERT_EQ(overlayCount(), 0);
    driver_.pressBack();
    EXPECT_TRUE(runUntilLobbyEntered());
    screen_ = nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    EachOverlay, BackOverTheMachine,
    ::testing::Values(BackCase{Overlay::None, Moment::Opened, BackDoes::LeavesTheMachine},
                      BackCase{Overlay::Options, Moment::Opened, BackDoes::ClosesIt},
                      BackCase{Overlay::LevelUnlock, Moment::Opened, BackDoes::ClosesIt},
                      BackCase{Overlay::DoubleEarnings, Moment::Opened, BackDoes::ClosesIt},
                      BackCase{Overlay::GiftBox, Moment::Opened, BackDoes::WaitsForIt},
                      BackCase{Overlay::GiftBox, Moment::Played, BackDoes::ClosesIt},
                      BackCase{Overlay::RandomBox, Moment::Opened, BackDoes::WaitsForIt},
                      BackCase{Overlay::RandomBox, Moment::Played, BackDoes::WaitsForIt},
                      BackCase{Overlay::PrizeWheel, Moment::Opened, BackDoes::WaitsForIt},
                      BackCase{Overlay::PrizeWheel, Moment::Played, BackDoes::WaitsForIt},
                      BackCase{Overlay::MatchThree, Moment::Opened, BackDoes::WaitsForIt},
                      BackCase{Overlay::MatchThree, Moment::Played, BackDoes::WaitsForIt}),
    [](const ::testing::TestParamInfo<BackCase>& param) {
        std::ostringstream name;
        name << param.param;
        std::string text = name.str();
        for (char& ch : text) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return text;
    });

/// What closes an overlay on the machine itself.
struct CloseCase {
    Overlay overlay;  // None: the leaderboard page
    Methods closing;
};

std::ostream& operator<<(std::ostream& out, const CloseCase& c) {
    return out << (c.overlay == Overlay::None ? "leaderboard" : overlayName(c.overlay));
}

class ClosingOnTheMachine : public OverlayFlow, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosingOnTheMachine, AsksForWhatItShouldThenTheLobbyHidesTheBannerForGood) {
    const CloseCase& c = GetParam();
    std::optional<testsupport::ScoreServer> server;
    std::optional<testsupport::EnvGuard> scores;
    engine::Node* shown = openWith(c.overlay);
    ASSERT_NE(screen_, nullptr);
    engine::RefPtr<engine::Node> keep(shown);
    engine::RefPtr<CustomSlotsUI> machine(screen_);

    switch (c.overlay) {
        case Overlay::None:
            server.emplace();
            scores.emplace("VANTORELLE_SCORE_SERVER", server->base());
            ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_leaderBoardButton", screen_)));
            ASSERT_TRUE(screen_->isLeaderBoardShown());
            ASSERT_EQ(sent(), Methods{NativeMessages::HideBannerAd});
            driver_.platform().clear();
            driver_.pressBack();
            EXPECT_FALSE(screen_->isLeaderBoardShown());
            break;
        case Overlay::GiftBox:
            ASSERT_NO_FATAL_FAILURE(play(c.overlay, shown));
            ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_giftResultAlertSprite", shown)));
            break;
        case Overlay::RandomBox:
        case Overlay::PrizeWheel:
        case Overlay::MatchThree:
            ASSERT_NO_FATAL_FAILURE(play(c.overlay, shown));
            ASSERT_TRUE(runUntil([&] { return shown->getParent() == nullptr; }, 60 * 12));
            break;
        case Overlay::Options:
            ASSERT_TRUE(driver_.tapNode(driver_.findByName("closeButton", shown)));
            break;
        case Overlay::LevelUnlock:
            ASSERT_TRUE(driver_.tapNode(driver_.findByTag(LevelUnlockPopupUI::kTagClose, shown)));
            break;
        case Overlay::DoubleEarnings:
            ASSERT_TRUE(driver_.tapNode(driver_.findByName("newPeriodOkButton", shown)));
            break;
    }
    if (shown) {
        EXPECT_EQ(shown->getParent(), nullptr);
    }
    driver_.advance(3.0);
    EXPECT_EQ(overlayCount(), 0);
    EXPECT_EQ(sent(), c.closing) << "closed on the machine";

    driver_.platform().clear();
    driver_.pressBack();
    ASSERT_TRUE(runUntilLobbyEntered());
    screen_ = nullptr;
    driver_.advance(12.0);
    EXPECT_EQ(sent(), kLobbyHides) << "from the Back key to 12 s after the fade";
    if (server) {
        EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
    }
}

const Methods kAdsBackOnTheMachine{NativeMessages::ShowInterstitial, NativeMessages::ShowBannerAd};

INSTANTIATE_TEST_SUITE_P(
    EachScreen, ClosingOnTheMachine,
    ::testing::Values(CloseCase{Overlay::None, kAdsBackOnTheMachine}, CloseCase{Overlay::GiftBox, {}},
                      CloseCase{Overlay::RandomBox, kAdsBackOnTheMachine},
                      CloseCase{Overlay::PrizeWheel, kAdsBackOnTheMachine},
                      CloseCase{Overlay::MatchThree, kAdsBackOnTheMachine}, CloseCase{Overlay::Options, {}},
                      CloseCase{Overlay::LevelUnlock, {}}, CloseCase{Overlay::DoubleEarnings, {}}));

TEST_F(OverlayFlow, TheLobbysLeaderboardClosesWithAnInterstitialAndLeavesTheBannerHidden) {
    testsupport::ScoreServer server;
    testsupport::EnvGuard scores("VANTORELLE_SCORE_SERVER", server.base());
    openWith(Overlay::None);
    ASSERT_NE(screen_, nullptr);
    driver_.pressBack();
    ASSERT_TRUE(runUntilLobbyEntered());
    screen_ = nullptr;
    MainLobbyUI* lobby = shownScreen<MainLobbyUI>(driver_.scene());
    ASSERT_NE(lobby, nullptr);
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_leaderBoardButton", lobby)));
    ASSERT_TRUE(lobby->isLeaderBoardShown());
    driver_.pressBack();
    EXPECT_FALSE(lobby->isLeaderBoardShown());
    driver_.advance(3.0);
    EXPECT_EQ(sent(), (Methods{NativeMessages::HideBannerAd, NativeMessages::ShowInterstitial}));
    EXPECT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
}

TEST_F(OverlayFlow, TheLobbyGoingAfterTheMachineIsEnteredLeavesTheMachinesBannerShown) {
    driver_.runScene(MainLobbyUI::createScene());
    driver_.step();
    MainLobbyUI* lobby = shownScreen<MainLobbyUI>(driver_.scene());
    ASSERT_NE(lobby, nullptr);
    driver_.platform().clear();
    ASSERT_TRUE(driver_.tapNode(driver_.findByMember("m_deluxSlotsButton", lobby)));
    ASSERT_TRUE(runUntil([&] { return !driver_.director().isInTransition(); }, 60 * 3));
    EXPECT_NE(shownScreen<CustomSlotsUI>(driver_.scene()), nullptr);
    driver_.advance(12.0);
    EXPECT_EQ(sent(), Methods{NativeMessages::ShowBannerAd});
}

}  // namespace
}  // namespace sidefeatures
