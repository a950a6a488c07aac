// Reels built from the strips, the spin moved frame by frame, stop sounds and bounces, suspense.

#include <algorithm>
#include <set>

#include "SlotsDataManager.h"
#include "SlotsFixture.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

constexpr float kPaylineY = 382.0f;

// Whether every sprite of every reel stands on a row 107 + 55 k, one sprite a row.
::testing::AssertionResult onRows(const CustomSlotsUI& screen) {
    for (int reel = 0; reel < 3; ++reel) {
        std::set<int> rows;
        const int length = screen.getReelLength(reel);
        for (int index = 0; index < length; ++index) {
            const float y = screen.getReelItem(reel, index)->getPositionY();
            const float k = (y - 107.0f) / 55.0f;
            if (k != static_cast<float>(static_cast<int>(k)) || k < 0 || k >= length)
                return ::testing::AssertionFailure()
                       << "reel " << reel << " index " << index << " at y " << y;
            rows.insert(static_cast<int>(k));
        }
        if (static_cast<int>(rows.size()) != length)
            return ::testing::AssertionFailure() << "reel " << reel << " has two sprites on one row";
    }
    return ::testing::AssertionSuccess();
}

int centreIdentifier(const CustomSlotsUI& screen, int reel) {
    return screen.getReelItem(reel, screen.getCentreIndex(reel))->getItemID();
}

}  // namespace

TEST_F(SlotScreenTest, ShippedMachinesAreBuiltOnTwelveWithTheirSpritesOnRows) {
    const std::pair<const char*, const char*> machines[] = {{"DeluxSlots", "Delux"},
                                                            {"SuperSpin", "SuperSpin"},
                                                            {"FlerySpin", "Flery"},
                                                            {"TenGrand", "TenGrand"},
                                                            {"TripleHundred", "TripleHundred"}};
    for (const auto& [slotPrefix, machinePrefix] : machines) {
        SCOPED_TRACE(slotPrefix);
        CustomSlotsUI* screen = openShipped(slotPrefix, machinePrefix);
        ASSERT_NE(screen, nullptr);
        const auto& strips = *SlotsDataManager::sharedManager()->getRheelsSetupVector();
        for (int reel = 0; reel < 3; ++reel) {
            ASSERT_EQ(screen->getReelLength(reel), static_cast<int>(strips.at(reel).size()));
            EXPECT_EQ(centreIdentifier(*screen, reel), 12);
            SlotItem* centre = screen->getReelItem(reel, screen->getCentreIndex(reel));
            EXPECT_EQ(centre->getPositionY(), kPaylineY);
            EXPECT_FLOAT_EQ(centre->getScaleY(), 1.0f);
            EXPECT_EQ(centre->getParent(), driver_.findByMember("m_slotsBG"));
            EXPECT_EQ(centre->getLocalZOrder(), -1);
            EXPECT_EQ(centre->getTag(), 12);
            EXPECT_FALSE(centre->isPlaceholder());
            EXPECT_EQ(centre->getPositionX(), CustomSlotsUI::kReelX[reel]);
        }
        EXPECT_TRUE(onRows(*screen));
        EXPECT_EQ(screen->getCurrentResultString(), "12_12_12");
        EXPECT_FALSE(screen->isBusy());
        // The placement plays nothing.
        EXPECT_TRUE(driver_.audio().effects().empty());
    }
}

TEST_F(SlotScreenTest, PerspectiveSquashesAndSkewsByTheDistanceFromThePayLine) {
    CustomSlotsUI* screen = openFixture(slotstest::twentyPositionMachine());
    ASSERT_NE(screen, nullptr);
    // Built at depth 500 and placed (moved) at depth 600; the 12 stood at index 11, so the placement
    // moved every reel by six positions and the last values come from the moving depth.
    for (int reel = 0; reel < 3; ++reel) {
        for (int index = 0; index < screen->getReelLength(reel); ++index) {
            SlotItem* item = screen->getReelItem(reel, index);
            const float d = item->getPositionY() - kPaylineY;
            const float r = std::min(std::fabs(d) / 600.0f, 1.0f);
            EXPECT_FLOAT_EQ(item->getScaleY(), std::max(1.0f - r, 0.5f));
            const float skew = reel == 1 ? 0.0f : (reel == 0) == (d > 0) ? 40.0f * r : -40.0f * r;
            EXPECT_FLOAT_EQ(item->getSkewX(), skew) << "reel " << reel << " y " << item->getPositionY();
        }
    }
}

TEST_F(SlotScreenTest, BuildDepthIsFiveHundredWhenTheReelsNeedNoPlacement) {
    // Twelve already at strip index 5: the reels are not moved, so the build's depth stays.
    testsupport::MachineBuilder machine;
    machine.winChance(50);
    for (int reel = 0; reel < 3; ++reel) machine.reel(reel, {2, 4, 12, 6, 8, 10, 14, 16, 18, 20, 2, 4, 6});
    for (int identifier : {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}) machine.plainSymbol(identifier);
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->getCentreIndex(0), 5);
    // Index 0 at y 107: 275 below the pay line, past 250, keeps half its height; index 25 at y 1482.
    SlotItem* lowest = screen->getReelItem(0, 0);
    EXPECT_EQ(lowest->getPositionY(), 107.0f);
    EXPECT_FLOAT_EQ(lowest->getScaleY(), 0.5f);
    EXPECT_FLOAT_EQ(lowest->getSkewX(), -40.0f * (275.0f / 500.0f));
    SlotItem* above = screen->getReelItem(2, 6);
    EXPECT_FLOAT_EQ(above->getScaleY(), 1.0f - 55.0f / 500.0f);
    EXPECT_FLOAT_EQ(above->getSkewX(), -40.0f * (55.0f / 500.0f));
}

TEST_F(SlotScreenTest, TargetsOneAboveThePayLineStopAfter42And82And122Frames) {
    CustomSlotsUI* screen = openFixture(slotstest::twentyPositionMachine());
    ASSERT_NE(screen, nullptr);
    // Twelve is list entry 5 (strip index 11); the blank above it is 13 on every reel.
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    EXPECT_TRUE(screen->isSpinRunning());
    EXPECT_EQ(screen->getStepsToGo(0), 21);
    EXPECT_EQ(screen->getStepsToGo(1), 41);
    EXPECT_EQ(screen->getStepsToGo(2), 61);
    EXPECT_FALSE(driver_.findMember<MenuItemImage>("m_spinButton")->isEnabled());
    EXPECT_FALSE(driver_.audio().currentMusic().empty());

    std::vector<int> stopFrames;
    std::vector<int> bouncingReels;
    for (int frame = 1; frame <= 130; ++frame) {
        const std::size_t before = driver_.audio().effects().size();
        driver_.step();
        if (driver_.audio().effects().size() > before) {
            stopFrames.push_back(frame);
            EXPECT_EQ(driver_.audio().effects().back().file, "Sounds/reelStop.mp3");
            // The stopped reel bounces, the others still turn.
            for (int reel = 0; reel < 3; ++reel) {
                if (screen->getReelItem(reel, 0)->getNumberOfRunningActions() > 0)
                    bouncingReels.push_back(reel);
            }
        }
    }
    EXPECT_EQ(stopFrames, (std::vector<int>{42, 82, 122}));
    // Each bounce (0.14 s) is over long before the next reel stops.
    EXPECT_EQ(bouncingReels, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(screen->getCurrentResultString(), "13_13_13");
    EXPECT_FALSE(screen->isSpinRunning());
    // The music stopped with the last reel.
    EXPECT_TRUE(driver_.audio().currentMusic().empty());
    driver_.step(10);
    EXPECT_TRUE(onRows(*screen)) << "after the bounce";
}

// Every stop bounces a sprite the same way, whether its bounce is new, ran to its end on the last
// stop, or was cut short.
TEST_F(SlotScreenTest, EachStopBouncesTheSameAsTheFirst) {
    CustomSlotsUI* screen = openFixture(slotstest::twentyPositionMachine());
    ASSERT_NE(screen, nullptr);
    constexpr int kBounceFrames = 10;  // 0.14 s and a frame to spare
    SlotItem* sprite = screen->getReelItem(2, 0);
    // Heights of a sprite of the last reel from the frame its reel stops on, less its row.
    auto lastReelBounce = [&](const std::vector<int>& targets, int framesAfterStop) {
        runUntilIdle();
        scriptSpin(false, targets);
        screen->spinSelector(nullptr);
        EXPECT_TRUE(screen->isSpinRunning());
        for (int frame = 0; frame < 1000 && screen->isSpinRunning(); ++frame) driver_.step();
        std::vector<float> heights;
        for (int frame = 0; frame < framesAfterStop; ++frame) {
            heights.push_back(sprite->getPositionY());
            driver_.step();
        }
        return heights;
    };
    auto offsets = [&](std::vector<float> heights) {
        const float row = sprite->getPositionY();
        for (float& height : heights) height -= row;
        return heights;
    };
    // Rows at other heights round differently in the last places.
    auto expectSameBounce = [](const std::vector<float>& bounce, const std::vector<float>& wanted,
                               const char* when) {
        ASSERT_EQ(bounce.size(), wanted.size()) << when;
        for (std::size_t frame = 0; frame < bounce.size(); ++frame)
            EXPECT_NEAR(bounce[frame], wanted[frame], 1e-3f) << when << ", frame " << frame;
    };
    const std::vector<float> first = offsets(lastReelBounce({13, 13, 13}, kBounceFrames));
    EXPECT_TRUE(onRows(*screen));
    EXPECT_LT(*std::min_element(first.begin(), first.end()), -10.0f) << "no bounce";
    EXPECT_EQ(first.back(), 0.0f);

    expectSameBounce(offsets(lastReelBounce({1, 7, 19}, kBounceFrames)), first, "after a bounce that ended");

    lastReelBounce({13, 13, 13}, 3);
    ASSERT_GT(sprite->getNumberOfRunningActions(), 0u);
    sprite->stopAllActions();
    expectSameBounce(offsets(lastReelBounce({1, 7, 19}, kBounceFrames)), first, "after a bounce cut short");
}

TEST_F(SlotScreenTest, EveryReelMovesInTwoFramesPerPositionAndLandsOnRows) {
    CustomSlotsUI* screen = openFixture(slotstest::twentyPositionMachine());
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {1, 7, 19});
    screen->spinSelector(nullptr);
    const int moves[] = {screen->getStepsToGo(0), screen->getStepsToGo(1), screen->getStepsToGo(2)};
    // From index 11 upwards, wrapping after 19: blank 1 (index 0) is 9 moves on, blank 7 (index 6)
    // 15, blank 19 (index 18) 7.
    EXPECT_EQ(moves[0], 9 + 20);
    EXPECT_EQ(moves[1], 15 + 40);
    EXPECT_EQ(moves[2], 7 + 60);
    driver_.step(2 * moves[2]);
    EXPECT_EQ(screen->getStepsToGo(2), 0);
    EXPECT_FALSE(screen->isSpinRunning());
    EXPECT_EQ(screen->getCurrentResultString(), "1_7_19");
    EXPECT_EQ(screen->getResult(), "1_7_19");
    driver_.step(10);
    EXPECT_TRUE(onRows(*screen));
}

TEST_F(SlotScreenTest, StopSoundsNameTheSymbolOnThePayLine) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.symbol(4, {{"type", 4}, {"sound", "luckySeven"}});
    machine.symbol(8, {{"type", 8}, {"sound", "deluxStar"}});
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {4, 6, 8});
    screen->spinSelector(nullptr);
    driver_.step(300);
    EXPECT_EQ(screen->getCurrentResultString(), "4_6_8");
    const auto& played = driver_.audio().effects();
    ASSERT_GE(played.size(), 3u);
    EXPECT_EQ(played[0].file, "Sounds/luckySeven.mp3");
    EXPECT_EQ(played[1].file, "Sounds/reelStop.mp3");
    EXPECT_EQ(played[2].file, "Sounds/deluxStar.mp3");
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(played[i].pitch, 1.0f);
        EXPECT_EQ(played[i].pan, 0.0f);
        EXPECT_EQ(played[i].gain, 1.0f);
        EXPECT_FALSE(played[i].loop);
    }
    // Only the last reel's symbol sound is kept to be stopped; the next spin stops it.
    EXPECT_EQ(screen->getEffectSoundId(), played[2].id);
    runUntilIdle();
    scriptSpin(false, {13, 13, 13});
    screen->spinSelector(nullptr);
    EXPECT_TRUE(driver_.audio().effect(played[2].id)->stopped);
    EXPECT_FALSE(driver_.audio().effect(played[0].id)->stopped);
}

TEST_F(SlotScreenTest, EachStopSoundStartsOnTheFrameItsReelStops) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.symbol(4, {{"type", 4}, {"sound", "luckySeven"}});
    machine.symbol(8, {{"type", 8}, {"sound", "deluxStar"}});
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    scriptSpin(false, {4, 6, 8});
    screen->spinSelector(nullptr);
    // Reel by reel: the sound it names, heard on the frame its steps run out, not before or after.
    const char* expected[] = {"Sounds/luckySeven.mp3", "Sounds/reelStop.mp3", "Sounds/deluxStar.mp3"};
    int stopped = 0;
    for (int frame = 0; frame < 300 && stopped < 3; ++frame) {
        const std::size_t before = driver_.audio().effects().size();
        const bool moving = screen->getStepsToGo(stopped) != 0;
        driver_.step();
        const bool stopsNow = moving && screen->getStepsToGo(stopped) == 0;
        const std::size_t heard = driver_.audio().effects().size() - before;
        EXPECT_EQ(heard, stopsNow ? 1u : 0u) << "frame " << frame << ", reel " << stopped;
        if (stopsNow && heard == 1) {
            EXPECT_EQ(driver_.audio().effects().back().file, expected[stopped]);
        }
        if (stopsNow) ++stopped;
    }
    EXPECT_EQ(stopped, 3);
}

TEST_F(SlotScreenTest, SuspenseTurnsTheLastReelSevenTimesPlusItsDistance) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.reward("4_4_4", 5);
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    struct Case {
        const char* name;
        long lrand;
        bool suspense;
    };
    // A winning result that is no big win gets the suspense when lrand48 is even.
    for (const Case& c : {Case{"even draw", 4, true}, Case{"odd draw", 7, false}}) {
        SCOPED_TRACE(c.name);
        runUntilIdle();
        const int start = screen->getCentreIndex(2);
        scriptSpin(true, {4, 4, 4});
        random_->queueLrand48(c.lrand);
        screen->spinSelector(nullptr);
        ASSERT_EQ(screen->getResult(), "4_4_4");
        EXPECT_EQ(screen->isSuspenseSpin(), c.suspense);
        // 4 stands at strip index 3 of every reel.
        const int distance = (3 - start + 20) % 20;
        EXPECT_EQ(screen->getStepsToGo(2), distance + 20 * (c.suspense ? 7 : 3));
        int frames = 0;
        while (screen->getStepsToGo(2) != 0 && frames < 400) {
            driver_.step();
            ++frames;
        }
        EXPECT_EQ(frames, 2 * (distance + 20 * (c.suspense ? 7 : 3)));
        EXPECT_EQ(screen->getCurrentResultString(), "4_4_4");
    }
}

TEST_F(SlotScreenTest, BigWinsAlwaysGetTheSuspense) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.reward("6_6_6", 5, 100, "sixes", true);
    CustomSlotsUI* screen = openFixture(machine);
    ASSERT_NE(screen, nullptr);
    scriptSpin(true, {6, 6, 6});
    random_->queueLrand48(1);  // not drawn for a big win
    screen->spinSelector(nullptr);
    EXPECT_TRUE(screen->isSuspenseSpin());
    EXPECT_EQ(random_->pending(), 1u);
}

TEST_F(SlotScreenTest, SpinMusicIsOneOfSixLoopingTracks) {
    CustomSlotsUI* screen = openFixture(slotstest::twentyPositionMachine());
    ASSERT_NE(screen, nullptr);
    for (uint32_t draw : {0u, 5u, 6u, 11u}) {
        runUntilIdle();
        scriptSpin(false, {13, 13, 13});
        random_->queueArc4random(draw);
        screen->spinSelector(nullptr);
        const auto& music = driver_.audio().musicHistory();
        ASSERT_FALSE(music.empty());
        EXPECT_EQ(music.back().file, "Sounds/BGS" + std::to_string(draw % 6 + 1) + ".wav");
        EXPECT_TRUE(music.back().loop);
    }
}
