// The random box pick driven as a player would: two boxes open and show two different multipliers,
// the total goes to the delegate once, 3.0 s after the second box, and the screen leaves; other
// presses change nothing; music and ads on the way in and out. Touches: tests/overlays.

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "NativeBridge/NativeMessages.h"
#include "RandomBoxFixture.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/SelectorResolver.h"

namespace randomboxtest {
namespace {

// Plays the box game with scripted or seeded draws and compares pictures, totals, sounds, platform
// messages and the time of payment with the expected ones. A draw modulo 6 picks from the
// multipliers 2, 4, 6, 8, 10 and 15, and one already used is drawn again. script() has to come
// before the first tap, and the delegate hears the total only when 3.0 s have passed since the
// second pick. Since box() searches the whole scene, a test that opens several screens needs the
// earlier one gone first. The screen removes itself after paying, so tests that read it later hold
// a RefPtr.
const char kMusic[] = "Sounds/EgyptMiniGame.wav";
const char kSelect[] = "Sounds/SelectSound.mp3";

TEST_F(RandomBoxTest, LayoutGivesFourClosedBoxesBoundToTheirMembersAndTags) {
    RandomBoxUI* screen = open();
    ASSERT_NE(screen, nullptr);
    for (int i = 0; i < RandomBoxUI::kBoxCount; ++i) {
        const std::string member = "m_Box" + std::to_string(i + 1);
        auto* item = driver_.findMember<engine::MenuItemImage>(member);
        ASSERT_NE(item, nullptr) << member;
        // Index, member and tag run in step: box 2 is m_Box3 with tag 33.
        EXPECT_EQ(item->getTag(), 31 + i) << member;
        EXPECT_EQ(item, box(i));
        EXPECT_EQ(shownFrame(item), "RandomBox_box.png");
        EXPECT_EQ(shownFrame(item, true), "RandomBox_box_p.png");
        EXPECT_TRUE(screen->isBoxClosed(i));
        // Every box lies on the screen, inside the window.
        const engine::Vec2 centre = engine::testing::TestDriver::centreOf(item);
        // The window is 480 by 854, and the box's centre has to fall inside it.
        EXPECT_TRUE(centre.x > 0 && centre.x < 480 && centre.y > 0 && centre.y < 854) << member;
    }
    EXPECT_EQ(screen->getTotalReward(), 0);
    EXPECT_EQ(screen->getOpenedCount(), 0);
    // The name must match to the letter, with a capital R, and the target must be the screen
    // itself; the two lines below vary one of these each.
    EXPECT_TRUE(static_cast<bool>(screen->onResolveMenuItemSelector(screen, "RandomBoxSelector")));
    EXPECT_FALSE(static_cast<bool>(screen->onResolveMenuItemSelector(screen, "randomBoxSelector")));
    EXPECT_FALSE(static_cast<bool>(screen->onResolveMenuItemSelector(screen_.get(), "RandomBoxSelector")));
    // There is no fifth box, so the name is turned down even though the node is valid.
    EXPECT_FALSE(screen->onAssignMember(screen, "m_Box5", engine::Node::create()));
}

// Draws k = lrand48() mod 6 until an unused multiplier comes up; two boxes, the total reported.
struct TotalCase {
    const char* name;
    std::deque<long> draws;
    std::pair<int, int> boxes;
    std::pair<const char*, const char*> pictures;
    int total;
    // Counts the redraws too, so it can exceed two.
    int drawsUsed;
};

TEST_F(RandomBoxTest, TwoBoxesShowTwoDifferentMultipliersAndReportTheirSumOnceAfterThreeSeconds) {
    // In the third case 3, 9 and 15 all leave 3 modulo 6: the first gives 8x, the next two are
    // thrown away, and 2 gives 6x, so 8 + 6 = 14 after four draws. In the last case 2147483645
    // leaves 5 and 6001 leaves 1, which gives 15 + 4 = 19.
    const std::vector<TotalCase> cases = {
        {"10 and 15", {4, 5}, {0, 3}, {"10x.png", "15x.png"}, 25, 2},
        {"2 and 4", {0, 1}, {2, 1}, {"2x.png", "4x.png"}, 6, 2},
        {"repeat redrawn", {3, 9, 15, 2}, {1, 2}, {"8x.png", "6x.png"}, 14, 4},
        {"large draws", {2147483645L, 6 * 1000 + 1}, {3, 0}, {"15x.png", "4x.png"}, 19, 2},
    };
    for (const TotalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A source is installed for each case, so the call count checked below belongs to that
        // case alone.
        ScriptedRandomSource& random = script(c.draws);
        // The delegate is shared by the cases and would otherwise still hold the previous total.
        delegate_.totals.clear();
        RandomBoxUI* screen = open();
        ASSERT_NE(screen, nullptr);
        engine::RefPtr<RandomBoxUI> keep(screen);

        tapBox(c.boxes.first);
        EXPECT_EQ(shownFrame(box(c.boxes.first)), c.pictures.first);
        // The pressed picture has to change as well, or holding an open box would show it closed
        // again.
        EXPECT_EQ(shownFrame(box(c.boxes.first), true), c.pictures.first);
        tapBox(c.boxes.second);
        EXPECT_EQ(shownFrame(box(c.boxes.second)), c.pictures.second);
        EXPECT_EQ(shownFrame(box(c.boxes.second), true), c.pictures.second);
        EXPECT_EQ(random.lrand48Calls, c.drawsUsed);
        EXPECT_EQ(random.otherCalls, 0) << "the boxes draw from lrand48 only";
        EXPECT_EQ(screen->getTotalReward(), c.total);
        // After the second pick isBoxClosed is false for the two unopened boxes as well: the game
        // is over for them, although their pictures don't change.
        for (int i = 0; i < RandomBoxUI::kBoxCount; ++i) EXPECT_FALSE(screen->isBoxClosed(i)) << i;

        // This and the 0.1 s below bracket the delay: 2.95 s is just short of 3.0 and 3.05 s just
        // past it.
        driver_.advance(2.95);
        EXPECT_TRUE(delegate_.totals.empty()) << "not before 3.0 s";
        EXPECT_EQ(screen->getParent(), screen_.get());
        driver_.advance(0.1);
        EXPECT_EQ(delegate_.totals, std::vector<int>{c.total});
        EXPECT_EQ(screen->getParent(), nullptr) << "the screen removes itself";
        // Enough time for a repeating timer to fire again, which would add a second total.
        driver_.advance(5.0);
        EXPECT_EQ(delegate_.totals.size(), 1u) << "reported once";
    }
}

TEST_F(RandomBoxTest, FirstBoxDoesNotEndTheGame) {
    // A draw of 5 picks the last multiplier, 15.
    script({5});
    RandomBoxUI* screen = open();
    ASSERT_NE(screen, nullptr);
    tapBox(2);
    EXPECT_EQ(screen->getOpenedCount(), 1);
    EXPECT_EQ(screen->getTotalReward(), 15);
    // Far beyond the 3.0 s delay, so a countdown started by the first box would have paid by now.
    driver_.advance(10.0);
    EXPECT_TRUE(delegate_.totals.empty());
    EXPECT_EQ(screen->getParent(), screen_.get());
    EXPECT_FALSE(screen->isBoxClosed(2));
    for (int i : {0, 1, 3}) {
        EXPECT_TRUE(screen->isBoxClosed(i)) << i;
        EXPECT_EQ(shownFrame(box(i)), "RandomBox_box.png") << i;
    }
}

TEST_F(RandomBoxTest, OpenedBoxesAndBoxesAfterTheSecondChangeNothing) {
    // 1 picks 4x and 4 picks 10x, which makes the final total 14.
    ScriptedRandomSource& random = script({1, 4});
    RandomBoxUI* screen = open();
    ASSERT_NE(screen, nullptr);
    engine::RefPtr<RandomBoxUI> keep(screen);

    tapBox(0);
    ASSERT_EQ(effects(), std::vector<std::string>{kSelect});
    // The opened box again, before the second pick: no sound, no draw, same picture and total.
    tapBox(0);
    EXPECT_EQ(effects().size(), 1u);
    EXPECT_EQ(random.lrand48Calls, 1);
    EXPECT_EQ(shownFrame(box(0)), "4x.png");
    EXPECT_EQ(screen->getTotalReward(), 4);
    EXPECT_EQ(screen->getOpenedCount(), 1);

    tapBox(3);
    ASSERT_EQ(effects().size(), 2u);
    // After the second: an opened box, and the two still closed, all do nothing.
    for (int i : {0, 1, 2, 3}) tapBox(i);
    // Still two sounds, one for each box that really opened.
    EXPECT_EQ(effects().size(), 2u);
    EXPECT_EQ(random.lrand48Calls, 2);
    EXPECT_EQ(screen->getTotalReward(), 14);
    EXPECT_EQ(screen->getOpenedCount(), 2);
    EXPECT_EQ(shownFrame(box(0)), "4x.png");
    EXPECT_EQ(shownFrame(box(3)), "10x.png");
    EXPECT_EQ(shownFrame(box(1)), "RandomBox_box.png") << "closed boxes are not revealed";
    EXPECT_EQ(shownFrame(box(2)), "RandomBox_box.png");

    // Past the 3.0 s delay; the extra taps must neither add to the total nor cause a second
    // report.
    driver_.advance(3.5);
    EXPECT_EQ(delegate_.totals, std::vector<int>{14});
}

TEST_F(RandomBoxTest, PressesFromItemsOutsideTheBoxTagsLeaveEverythingAlone) {
    // With no queued draws a stray press would fall through to the seeded source, but it would
    // still be counted in lrand48Calls.
    ScriptedRandomSource& random = script({});
    RandomBoxUI* screen = open();
    ASSERT_NE(screen, nullptr);
    // 30 and 35 lie directly on either side of the box tags 31 to 34.
    for (int tag : {30, 35, -1, 0}) {
        auto* stray = engine::MenuItemImage::create();
        stray->setTag(tag);
        screen->randomBoxSelector(stray);
    }
    auto* plain = engine::MenuItem::create();  // right tag, but no pictures to change
    plain->setTag(31);
    screen->randomBoxSelector(plain);
    // A press without a sender has to be ignored just like one with a foreign tag.
    screen->randomBoxSelector(nullptr);
    EXPECT_EQ(random.lrand48Calls, 0);
    EXPECT_TRUE(effects().empty());
    EXPECT_EQ(screen->getOpenedCount(), 0);
    for (int i = 0; i < RandomBoxUI::kBoxCount; ++i) EXPECT_TRUE(screen->isBoxClosed(i));
}

TEST_F(RandomBoxTest, SeededDrawsFollowTheRedrawRule) {
    for (uint64_t seed : {1u, 2u, 3u, 17u, 4242u, 90001u}) {
        SCOPED_TRACE(seed);
        // What the rule gives from the same sequence.
        engine::SeededRandomSource reference(seed);
        // The position in this list is the draw modulo 6, so the order matters as much as the
        // values.
        const std::vector<int> values = {2, 4, 6, 8, 10, 15};
        std::vector<bool> used(6, false);
        std::vector<int> expected;
        int draws = 0;
        while (expected.size() < 2) {
            const int k = static_cast<int>(reference.lrand48() % 6);
            // Counted before the check for a used multiplier, because a rejected draw has consumed
            // a number as well.
            ++draws;
            if (used[static_cast<std::size_t>(k)]) continue;
            used[static_cast<std::size_t>(k)] = true;
            expected.push_back(values[static_cast<std::size_t>(k)]);
        }

        // An empty script with the same seed makes the screen see the same sequence as the
        // reference above.
        ScriptedRandomSource& random = script({}, seed);
        RandomBoxUI* screen = open();
        ASSERT_NE(screen, nullptr);
        tapBox(1);
        tapBox(2);
        EXPECT_EQ(shownFrame(box(1)), std::to_string(expected[0]) + "x.png");
        EXPECT_EQ(shownFrame(box(2)), std::to_string(expected[1]) + "x.png");
        EXPECT_EQ(screen->getTotalReward(), expected[0] + expected[1]);
        EXPECT_EQ(random.lrand48Calls, draws);
        // box() looks through the whole scene by tag, so a screen left here could be found in
        // place of the next one.
        screen->removeFromParent();
    }
}

TEST_F(RandomBoxTest, EveryPairOfMultipliersIsEquallyLikely) {
    // The fixed seed makes the counts the same on each run, so the tolerances below can't fail by
    // chance from one run to the next.
    testsupport::SeededRandomGuard seeded(20240611);
    constexpr int kGames = 15000;
    std::map<std::pair<int, int>, int> pairs;
    std::map<int, int> firsts;
    double sum = 0;
    for (int game = 0; game < kGames; ++game) {
        // The screen is never added to the scene and the handler is called directly; picking needs
        // neither frames nor touches, which keeps 15000 games quick.
        RandomBoxUI* screen = RandomBoxUI::createRandomBoxUI();
        ASSERT_NE(screen, nullptr);
        // The starting box moves on with each game and the second is its neighbour, wrapping
        // round: game 3 uses tags 34 and 31. This spreads the games over the four boxes.
        auto* first = dynamic_cast<engine::MenuItemImage*>(driver_.findByTag(31 + game % 4, screen));
        auto* second = dynamic_cast<engine::MenuItemImage*>(driver_.findByTag(31 + (game + 1) % 4, screen));
        ASSERT_TRUE(first && second);
        screen->randomBoxSelector(first);
        const int a = screen->getTotalReward();
        screen->randomBoxSelector(second);
        // The total is a running sum, so the second multiplier is what the second press added.
        const int b = screen->getTotalReward() - a;
        ASSERT_NE(a, b) << "the same multiplier twice";
        // Sorted, so that 4 then 10 and 10 then 4 count as one pair; six multipliers give 6 * 5 /
        // 2 = 15 of them.
        ++pairs[{std::min(a, b), std::max(a, b)}];
        ++firsts[a];
        sum += a + b;
        if (game % 200 == 0) driver_.step();  // lets the auto-release pool go
    }
    const std::set<int> values = {2, 4, 6, 8, 10, 15};
    ASSERT_EQ(pairs.size(), 15u);
    const double p = 1.0 / 15.0;
    // The spread of a binomial count: 15000 / 15 = 1000 games are expected for a pair, sigma is
    // about 30.6, and five of them allow roughly 153 either way.
    const double sigma = std::sqrt(kGames * p * (1 - p));
    for (const auto& [pair, count] : pairs) {
        EXPECT_TRUE(values.count(pair.first) && values.count(pair.second));
        EXPECT_NEAR(count, kGames * p, 5 * sigma) << pair.first << " + " << pair.second;
    }
    // The same for the first pick: 2500 expected for each multiplier and a sigma of about 45.6, so
    // about 228 either way.
    const double firstSigma = std::sqrt(kGames * (1.0 / 6) * (5.0 / 6));
    for (const auto& [value, count] : firsts) EXPECT_NEAR(count, kGames / 6.0, 5 * firstSigma) << value;
    // Totals 6 to 25, mean 15: the standard deviation of one total is about 5.2.
    EXPECT_NEAR(sum / kGames, 15.0, 5 * 5.2 / std::sqrt(kGames));
}

TEST_F(RandomBoxTest, MusicAndAdsOnTheWayInAndOut) {
    script({2, 3});
    // The spin music has to be running first, so that the box music can be seen to replace it.
    driver_.audio().playBackgroundMusic("Sounds/BGS1.wav", true);
    // Cleared before opening, because hiding the banner is part of the way in and belongs to the
    // expected list.
    driver_.platform().clear();
    RandomBoxUI* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(driver_.audio().currentMusic(), kMusic) << "the box music replaces the spin music";
    EXPECT_TRUE(driver_.audio().musicHistory().back().loop);
    EXPECT_EQ(driver_.platform().methods(), std::vector<std::string>{NativeMessages::HideBannerAd});

    tapBox(0);
    tapBox(1);
    EXPECT_EQ(effects(), (std::vector<std::string>{kSelect, kSelect}));
    EXPECT_EQ(driver_.audio().currentMusic(), kMusic);
    // Taken after the picks, so the one further stop checked below comes from closing.
    const int stops = driver_.audio().musicStops();
    driver_.advance(3.1);
    ASSERT_EQ(delegate_.totals.size(), 1u);
    EXPECT_EQ(driver_.audio().musicStops(), stops + 1);
    EXPECT_FALSE(driver_.audio().isBackgroundMusicPlaying()) << "left stopped for the slot screen";
    // The order counts: the banner goes on entry, and on leaving the interstitial is asked for
    // before the banner returns.
    EXPECT_EQ(driver_.platform().methods(),
              (std::vector<std::string>{NativeMessages::HideBannerAd, NativeMessages::ShowInterstitial,
                                        NativeMessages::ShowBannerAd}));
}

TEST_F(RandomBoxTest, WithoutADelegateTheGamePlaysAndCloses) {
    // 0 picks 2x and 5 picks 15x, together 17.
    script({0, 5});
    RandomBoxUI* screen = open(false);
    ASSERT_NE(screen, nullptr);
    engine::RefPtr<RandomBoxUI> keep(screen);
    tapBox(0);
    tapBox(1);
    EXPECT_EQ(screen->getTotalReward(), 17);
    driver_.advance(3.1);
    EXPECT_EQ(screen->getParent(), nullptr);
    // The fixture's delegate exists but was not handed to the screen, so nothing may reach it.
    EXPECT_TRUE(delegate_.totals.empty());
}

TEST_F(RandomBoxTest, BackKeyIsLoggedAndKeptFromTheScreenBeneathUntilTheGameHasPaid) {
    RandomBoxUI* screen = open();
    ASSERT_NE(screen, nullptr);
    engine::LogCapture log;
    driver_.pressBack();
    EXPECT_TRUE(log.contains("Back Pressed"));
    // The screen beneath counts the keys it hears, so zero means that the press stopped at the box
    // game.
    EXPECT_EQ(screenKeys_, 0) << "the key is the game's";
    EXPECT_EQ(screen->getParent(), screen_.get());
    EXPECT_EQ(screen->getOpenedCount(), 0);
}

TEST_F(RandomBoxTest, LayoutWithoutAllFourBoxesIsRefused) {
    testsupport::TempDir folder;
    folder.write("Graphics/data/layouts/RandomBoxUI.json", R"({
      "class": "RandomBoxUI", "spriteSheets": ["RandomBox.plist"],
      "root": {"kind": "layer", "children": [{"kind": "menu", "children": [
        {"kind": "menuItemImage", "member": "m_Box1", "tag": 31, "selector": "RandomBoxSelector",
         "normal": {"frame": "RandomBox_box.png"}},
        {"kind": "menuItemImage", "member": "m_Box2", "tag": 32, "selector": "RandomBoxSelector",
         "normal": {"frame": "RandomBox_box.png"}}]}]}})");
    // Created after the folder and so destroyed before it, which takes the path back out while the
    // folder still exists.
    testsupport::SearchPathGuard paths(folder.path());
    engine::LogCapture log;
    // Both boxes in the layout are well formed; the refusal comes from the two that are absent,
    // because the game needs four.
    EXPECT_EQ(RandomBoxUI::createRandomBoxUI(), nullptr);
    EXPECT_TRUE(log.contains("m_Box1 to m_Box4"));
}

}  // namespace
}  // namespace randomboxtest
