// The ledger and the stuck check catching what they are there for, in runs of the driver in a child
// process (each one starts the game afresh): credits put into the store behind the game's back,
// double earnings ended early behind the bot's back, and a popup the bot cannot answer. The
// same run without meddling ends well, so the exits below come from the faults.

#include <gtest/gtest.h>

#include <cstdlib>

#include "AutoplayFixture.h"
#include "GameUtils.h"
#include "GiftBox/GiftBoxUI.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "UserData.h"
#include "autoplay/AutoplayScreens.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Layer.h"

namespace {

using autoplaytest::settingsFor;

constexpr int64_t kSpins = 150;
constexpr uint64_t kSeed = 4242;

// The slot screen when it waits for a press: no spin, no popup, no free spins.
CustomSlotsUI* idleSlotScreen(AutoplayDriver& driver) {
    const autoplay::ScreenView view = autoplay::lookAt(driver.desktopOverlay());
    if (!view.slots || view.overlay || view.slots->isBusy()) return nullptr;
    if (SlotsDataManager::sharedManager()->isFreeSpin()) return nullptr;
    return view.slots;
}

// A popup of no kind the game has: it covers the screen and takes every touch.
class MysteryPopup : public engine::Layer {
public:
    static MysteryPopup* create() { return engine::createAutoreleased<MysteryPopup>(); }
    void onEnter() override {
        Layer::onEnter();
        auto* listener = engine::EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(true);
        listener->onTouchBegan = [](engine::Touch*, engine::Event*) { return true; };
        engine::EventDispatcher::getInstance().addEventListenerWithSceneGraphPriority(listener, this);
    }
};

int playInChild(const std::string& folder, double stuckAfter, const AutoplayDriver::FrameHook& hook) {
    AutoplaySettings settings = settingsFor(folder, kSpins, kSeed);
    settings.stuckAfterSeconds = stuckAfter;
    AutoplayDriver driver(settings);
    driver.setFrameHook(hook);
    return driver.run(stdout, stderr);
}

class AutoplayDeathTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    testsupport::TempDir data_;
};

TEST_F(AutoplayDeathTest, TheSameRunWithoutMeddlingEndsWell) {
    EXPECT_EXIT(std::exit(playInChild(data_.path(), 300, nullptr)), ::testing::ExitedWithCode(0), "");
}

TEST_F(AutoplayDeathTest, CreditsPutIntoTheStoreBehindTheGamesBackBreakTheLedger) {
    auto meddle = [done = false](AutoplayDriver& driver) mutable {
        if (done || driver.settledSpins() < 20 || !idleSlotScreen(driver)) return;
        done = true;
        const double balance = UserData::getInstance()->getMyCredit();
        engine::SettingsStore::getInstance().setStringForKey(SettingsKeys::CreditString,
                                                             GameUtils::getStringFromDouble(balance + 100));
    };
    EXPECT_EXIT(std::exit(playInChild(data_.path(), 300, meddle)), ::testing::ExitedWithCode(1),
                "ledger broke at spin [0-9]+ .*balance");
}

TEST_F(AutoplayDeathTest, DoubleEarningsEndedBehindTheBotsBackBreakItsTally) {
    auto meddle = [done = false](AutoplayDriver& driver) mutable {
        if (done || driver.settledSpins() < 3 || !idleSlotScreen(driver)) return;
        // While a video the bot watched still doubles its pays, the period is wiped from the store.
        if (!driver.ledger().doubleTime().doubledAt(driver.nowSeconds())) return;
        done = true;
        engine::SettingsStore& store = engine::SettingsStore::getInstance();
        store.setStringForKey(SettingsKeys::DoubleWinStartTime, "0.000000");
        store.setIntegerForKey(SettingsKeys::DoubleWinTime, 0);
    };
    EXPECT_EXIT(std::exit(playInChild(data_.path(), 300, meddle)), ::testing::ExitedWithCode(1),
                "ledger broke .*the pay is not what the machine's rules give.*expected: [0-9]+ for");
}

TEST_F(AutoplayDeathTest, APopupTheBotCannotAnswerIsReportedAsStuck) {
    auto meddle = [done = false](AutoplayDriver& driver) mutable {
        if (done || driver.settledSpins() < 3) return;
        if (CustomSlotsUI* slots = idleSlotScreen(driver)) {
            done = true;
            slots->addChild(MysteryPopup::create(), autoplay::kPopupLevel);
        }
    };
    EXPECT_EXIT(std::exit(playInChild(data_.path(), 20, meddle)), ::testing::ExitedWithCode(3),
                "autoplay stuck after [0-9]+ spins.*nothing happened for 20 game seconds.*screen shown: slot "
                "screen.*top-most unknown overlay.*MysteryPopup");
}

TEST_F(AutoplayDeathTest, AnOverlayCoveredForAWhileIsMetOnce) {
    // The options popup laid over the gift box once its prize shows: the bot closes the popup, finds
    // the gift box again, and must neither count it nor see its prize twice.
    auto meddle = [done = false](AutoplayDriver& driver) mutable {
        if (done) return;
        const autoplay::ScreenView view = autoplay::lookAt(driver.desktopOverlay());
        auto* gift = dynamic_cast<GiftBoxUI*>(view.overlay);
        // Once the bot has read the prize off it.
        if (!view.slots || !gift || !gift->isResultShown() || driver.report().giftBoxes == 0) return;
        done = true;
        view.slots->addChild(PopupUI::createPopupUI(), autoplay::kPopupLevel);
    };
    auto play = [&] {
        AutoplaySettings settings = settingsFor(data_.path(), 20, kSeed);
        AutoplayDriver driver(settings);
        driver.setFrameHook(meddle);
        const int status = driver.run(stdout, stderr);
        std::fprintf(stderr, "gift boxes %lld, options opened %lld\n",
                     static_cast<long long>(driver.report().giftBoxes),
                     static_cast<long long>(driver.report().optionsOpened));
        std::exit(status);
    };
    EXPECT_EXIT(play(), ::testing::ExitedWithCode(0), "gift boxes 1, options opened [1-9]");
}

// --- the pieces the checks rest on ------------------------------------------------------------------

TEST(AutoplayDoubleTime, FollowsThePlayerProfilesPeriods) {
    // Granted at T = 1000: doubled from T up to T + 599; a grant within the period (its last second
    // included) lengthens it, a later one starts a new period. Asked no earlier than the last grant,
    // as the run's clock only goes forward.
    struct Case {
        std::vector<int64_t> grants;
        int64_t at;
        bool doubled;
    };
    const Case cases[] = {
        {{}, 1000, false},           {{1000}, 1000, true},       {{1000}, 1599, true},
        {{1000}, 1600, false},       {{1000, 1100}, 2199, true}, {{1000, 1100}, 2200, false},
        {{1000, 1600}, 2199, true},  {{1000, 1601}, 1601, true}, {{1000, 1601}, 2200, true},
        {{1000, 1601}, 2201, false},
    };
    for (const Case& c : cases) {
        AutoplayDoubleTime time;
        for (int64_t at : c.grants) time.granted(at);
        std::string grants;
        for (int64_t at : c.grants) grants += std::to_string(at) + " ";
        EXPECT_EQ(time.doubledAt(c.at), c.doubled) << "granted at " << grants << "asked at " << c.at;
    }
    AutoplayDoubleTime stored;
    stored.start(5000, 90);  // a period the store held when the run began
    EXPECT_TRUE(stored.doubledAt(5089));
    EXPECT_FALSE(stored.doubledAt(5090));
}

TEST(AutoplayScreens, ReadsNumbersAsTheLabelsShowThem) {
    struct Case {
        const char* text;
        bool ok;
        long long value;
    };
    const Case cases[] = {
        {"0", true, 0},          {"999", true, 999}, {"1,000", true, 1000}, {"1,234,567", true, 1234567},
        {"-2,500", true, -2500}, {"", false, 0},     {"-", false, 0},       {"12 credits", false, 0},
        {"1.5", false, 0},       {",", false, 0},    {"Level 3", false, 0},
    };
    for (const Case& c : cases) {
        long long value = -99;
        EXPECT_EQ(autoplay::readShownNumber(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

}  // namespace
