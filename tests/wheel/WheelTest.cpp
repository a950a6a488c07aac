// The prize wheel driven as a player would: one press spins it for 7.5 s, the segment it stops on
// is the prize of the table, reported once 3.0 s later (10.5 s after the press), and the screen
// leaves; later presses are ignored; music and ads. Touches: tests/overlays.

#include <cmath>
#include <fstream>
#include <sstream>

#include "NativeBridge/NativeMessages.h"
#include "WheelFixture.h"
#include "engine/base/Log.h"
#include "engine/base/Random.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/SpriteFrameCache.h"

namespace wheeltest {
namespace {

const char kSpinMusic[] = "Sounds/WheelSpinSound.wav";
using Prize = std::pair<int, std::string>;

// The type stays empty until the wheel has landed, which the tests use to tell a turning wheel
// from a stopped one.
Prize prizeOf(const WheelMiniGameUI& screen) {
    return {screen.getRewardAmount(), screen.getRewardType()};
}

// Asks the game's own table directly, without a screen or a spin.
Prize tablePrize(int landing) {
    const WheelMiniGameUI::Prize prize = WheelMiniGameUI::prizeForLandingAngle(landing);
    return {prize.amount, prize.type};
}

// What the picture shows counter-clockwise from the top, 60 degrees a segment, as the assets'
// notes describe it.
const Prize kDrawn[6] = {{10, "credit"}, {20, "credit"},   {6, "freeSpins"},
                         {25, "credit"}, {3, "freeSpins"}, {5, "credit"}};

TEST_F(WheelTest, LayoutGivesTheWheelSpriteAndTheSpinButton) {
    WheelMiniGameUI* screen = open();
    ASSERT_NE(screen, nullptr);
    engine::Sprite* w = wheel();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->getAnchorPoint(), engine::Vec2(0.5f, 0.5f)) << "the wheel turns about its centre";
    EXPECT_FLOAT_EQ(w->getRotation(), 0.0f);
    ASSERT_NE(spinButton(), nullptr);
    EXPECT_FALSE(screen->isSpinning());
    EXPECT_TRUE(screen->getRewardType().empty());
    // The selector name must match to the letter, here down to the case of its first one, and the
    // target must be the screen itself. Otherwise the resolver returns an empty handler.
    EXPECT_TRUE(static_cast<bool>(screen->onResolveMenuItemSelector(screen, "spinWheelSelector")));
    EXPECT_FALSE(static_cast<bool>(screen->onResolveMenuItemSelector(screen, "SpinWheelSelector")));
    EXPECT_FALSE(static_cast<bool>(screen->onResolveMenuItemSelector(screen_.get(), "spinWheelSelector")));
    // Assignment is refused for a name the screen doesn't know, and for a known name offered for
    // another target.
    EXPECT_FALSE(screen->onAssignMember(screen, "m_pointer", engine::Node::create()));
    EXPECT_FALSE(screen->onAssignMember(screen_.get(), "m_wheel", engine::Node::create()));
}

// Whole degrees of the rotation, modulo 360, choose the segment.
struct LandingCase {
    int degrees;
    Prize prize;
};
// The first and last whole degree of each segment: 59 still pays 10 credits and 60 already pays
// 20.
const LandingCase kEdges[] = {
    {0, {10, "credit"}},     {59, {10, "credit"}},    {60, {20, "credit"}},  {119, {20, "credit"}},
    {120, {6, "freeSpins"}}, {179, {6, "freeSpins"}}, {180, {25, "credit"}}, {239, {25, "credit"}},
    {240, {3, "freeSpins"}}, {299, {3, "freeSpins"}}, {300, {5, "credit"}},  {359, {5, "credit"}},
};

TEST_F(WheelTest, SegmentEdgesReadFromTheStoppedRotation) {
    for (const LandingCase& c : kEdges) {
        EXPECT_EQ(tablePrize(c.degrees), c.prize) << c.degrees;
        // Any turn, any fraction of the degree.
        for (float rotation : {c.degrees + 0.0f, c.degrees + 0.99f, 3600.0f + c.degrees,
                               3600.0f + c.degrees + 0.5f, 720.0f * 7 + c.degrees}) {
            SCOPED_TRACE(rotation);
            WheelMiniGameUI* screen = open();
            ASSERT_NE(screen, nullptr);
            wheel()->setRotation(rotation);
            // giveReward reads the sprite's rotation, so a landing can be tested without spinning.
            // For 59 the rotations include 59.99 and 3659.5; dropping the fraction and the full
            // turns leaves 59 both times.
            screen->giveReward(wheel());
            EXPECT_EQ(prizeOf(*screen), c.prize);
            // Each round opens a new screen, so the old one has to go first, or wheel() could find
            // the sprite of an earlier round.
            screen->removeFromParent();
        }
    }
    // An angle below zero wraps round: -1 counts as 359 and falls in the last segment.
    EXPECT_EQ(tablePrize(-1), (Prize{5, "credit"}));
}

// Finds the prize labels of the wheel picture: the rotation of each label group and its texts.
std::vector<std::pair<int, Prize>> labelsOfTheWheelPicture() {
    // If the picture can't be opened the text is empty and no labels are found, which the caller's
    // count of six then reports.
    std::ifstream file(VANTORELLE_SOURCE_DIR "/assets/art/sheets/Wheel/wheel.svg");
    std::stringstream text;
    text << file.rdbuf();
    const std::string svg = text.str();
    std::vector<std::pair<int, Prize>> labels;
    const std::string open = "<g transform=\"rotate(";
    // This is a plain text search, not an XML parse. A group runs from its opening tag to the next
    // closing tag, so label groups must not contain other groups, and the transform must begin
    // with rotate as spelled here.
    for (std::size_t at = svg.find(open); at != std::string::npos; at = svg.find(open, at + 1)) {
        // stoi stops at the first character that isn't part of the number, so whatever follows the
        // angle inside the brackets does no harm.
        const int rotation = std::stoi(svg.substr(at + open.size()));
        const std::size_t close = svg.find("</g>", at);
        if (close == std::string::npos) break;
        const std::string inner = svg.substr(at, close - at);
        std::vector<std::string> texts;
        for (std::size_t t = inner.find("<text"); t != std::string::npos; t = inner.find("<text", t + 1)) {
            // The text starts after the end of its opening tag, whatever attributes the tag has.
            const std::size_t from = inner.find('>', t) + 1;
            texts.push_back(inner.substr(from, inner.find("</text>", from) - from));
        }
        // A rotated group without text is not a label and is passed over.
        if (texts.empty()) continue;
        Prize prize;
        // Two forms are known: a single text such as x20 is 20 credits, and a number followed by
        // FREE SPINS is that many free spins. The length check keeps a lone x from reaching stoi
        // with nothing to read.
        if (texts[0].size() > 1 && texts[0][0] == 'x') {
            prize = {std::stoi(texts[0].substr(1)), "credit"};
        } else if (texts.size() == 2 && texts[1] == "FREE SPINS") {
            prize = {std::stoi(texts[0]), "freeSpins"};
        } else {
            ADD_FAILURE() << "unexpected label " << texts[0];
            continue;
        }
        // The picture's y runs down, so rotate(R) turns a label R degrees clockwise from the top.
        labels.emplace_back((360 - rotation) % 360, prize);
    }
    return labels;
}

TEST_F(WheelTest, PictureUnderThePointerIsThePrizeReported) {
    // The picture's labels sit in the middle of the segments the notes give.
    const auto labels = labelsOfTheWheelPicture();
    ASSERT_EQ(labels.size(), 6u);
    for (const auto& [angle, prize] : labels) {
        // A label in the middle of its segment stands 30 degrees past the edge: one at 90 leaves
        // 30 after division by 60 and belongs to index 1, the 20 credits.
        EXPECT_EQ(angle % 60, 30) << prize.first << " " << prize.second;
        EXPECT_EQ(kDrawn[angle / 60], prize) << "label at " << angle << " degrees counter-clockwise";
    }

    WheelMiniGameUI* screen = open();
    ASSERT_NE(screen, nullptr);
    engine::Sprite* w = wheel();
    auto* pointer = dynamic_cast<engine::Sprite*>(driver_.findByName("pointer"));
    ASSERT_TRUE(w && pointer);
    // The pictures are drawn as the sheet holds them, so their own spaces are the pictures'.
    EXPECT_EQ(w->getSpriteFrame(),
              engine::SpriteFrameCache::getInstance().getSpriteFrameByName("Wheel_wheel.png"));
    EXPECT_EQ(pointer->getSpriteFrame(),
              engine::SpriteFrameCache::getInstance().getSpriteFrameByName("Wheel_pointer.png"));
    // A flipped sprite would show its picture mirrored, and the angles measured below would no
    // longer be those of the drawing.
    ASSERT_FALSE(w->isFlippedX() || w->isFlippedY() || pointer->isFlippedX() || pointer->isFlippedY());
    // The pointer's tip is the bottom centre of its picture.
    const engine::Vec2 tip =
        pointer->convertToWorldSpace(engine::Vec2(pointer->getContentSize().width / 2, 0));
    const engine::Vec2 centre(w->getContentSize().width / 2, w->getContentSize().height / 2);
    for (int landing = 0; landing < 360; ++landing) {
        // The fractions keep off the exact degree, where rounding could push the measured angle
        // into the neighbouring segment.
        for (float fraction : {0.05f, 0.5f, 0.95f}) {
            SCOPED_TRACE(testing::Message() << "landing " << landing << " + " << fraction);
            w->setRotation(3600.0f + landing + fraction);
            // Converting the tip into the wheel's own space undoes the wheel's rotation, so the
            // result is the spot of the picture that lies under the pointer.
            const engine::Vec2 under = w->convertToNodeSpace(tip);
            const float dx = under.x - centre.x;
            const float dy = under.y - centre.y;
            const float radius = std::hypot(dx, dy);
            // The angle means little near the centre or beyond the rim, so the distance is checked
            // before the angle is used.
            ASSERT_TRUE(radius > 30 && radius < 158) << "the tip points into the segments, radius " << radius;
            // With x negated and passed first, zero is at the top and angles grow to the left: a
            // point straight left of the centre gives 90. atan2 returns negative values for the
            // right half, which the next line moves to between 180 and 360.
            double angle = std::atan2(-dx, dy) * 180.0 / M_PI;  // counter-clockwise from the top
            if (angle < 0) angle += 360;
            ASSERT_NEAR(angle, landing + fraction, 0.25);
            const Prize drawn = kDrawn[static_cast<int>(angle) / 60];
            // The same screen is asked each time, so every call has to replace the prize left by
            // the one before.
            screen->giveReward(w);
            ASSERT_EQ(prizeOf(*screen), drawn);
        }
    }
}

TEST_F(WheelTest, SpinStopsTenTurnsAndTheDrawnAngleOnAndReportsOnceAfterTenAndAHalfSeconds) {
    for (int landing : {59, 60, 119, 120, 299, 300}) {
        SCOPED_TRACE(landing);
        // The draw is far above 360 to show that it is reduced: 360059 modulo 360 is 59.
        ScriptedRandomSource& random = script({360L * 1000 + landing});
        // The delegate belongs to the fixture and lasts through the loop, so the prizes of the
        // round before must be cleared for the counts to hold.
        delegate_.prizes.clear();
        WheelMiniGameUI* screen = open();
        ASSERT_NE(screen, nullptr);
        // The screen removes itself after reporting. These references keep it and the sprite alive
        // for the checks that follow.
        engine::RefPtr<WheelMiniGameUI> keep(screen);
        engine::RefPtr<engine::Sprite> w(wheel());

        tapSpin();  // the press happened one frame ago
        EXPECT_TRUE(screen->isSpinning());
        EXPECT_EQ(random.lrand48Calls, 1);
        EXPECT_EQ(random.otherCalls, 0) << "the wheel draws from lrand48 only";
        driver_.advance(3.0);
        EXPECT_GT(w->getRotation(), 100.0f) << "turning";
        // The waits so far add up to about 7.44 s, and with the time the press took that is still
        // just short of 7.5. The next 0.06 s crosses the landing.
        driver_.advance(7.5 - 3.0 - 2.0 / 60 - 0.03);
        EXPECT_TRUE(screen->getRewardType().empty()) << "still turning before 7.5 s";
        driver_.advance(0.06);
        EXPECT_EQ(prizeOf(*screen), tablePrize(landing)) << "landed at 7.5 s";
        EXPECT_NEAR(w->getRotation(), 3600.0f + landing, 0.01f);

        // Works the same way for the report: about 10.44 s here, then 0.06 s more to pass 10.5.
        driver_.advance(3.0 - 0.06);
        EXPECT_TRUE(delegate_.prizes.empty()) << "not before 10.5 s";
        driver_.advance(0.06);
        ASSERT_EQ(delegate_.prizes.size(), 1u);
        EXPECT_EQ(delegate_.prizes[0], tablePrize(landing));
        EXPECT_EQ(screen->getParent(), nullptr) << "the screen removes itself";
        // Waits well past the report to show that no timer is left to send it again.
        driver_.advance(5.0);
        EXPECT_EQ(delegate_.prizes.size(), 1u) << "reported once";
    }
}

TEST_F(WheelTest, SpinSpeedsUpForThreeSecondsThenSlowsForFourAndAHalf) {
    script({0});  // from 0 degrees: ten turns, 3600 degrees in all
    WheelMiniGameUI* screen = open();
    ASSERT_NE(screen, nullptr);
    engine::RefPtr<engine::Sprite> w(wheel());
    // Calling the selector directly starts the spin without the frames a touch needs, so the marks
    // can be timed from here.
    screen->spinWheelSelector(nullptr);
    driver_.step();  // the spin's first frame
    // Where the wheel stands at the end of each step: 10, 20, 30, 20, 10, 5 and 5 per cent of the way.
    const std::pair<double, float> marks[] = {{1.0, 360},  {2.0, 1080}, {3.0, 2160}, {4.0, 2880},
                                              {5.0, 3240}, {6.0, 3420}, {7.5, 3600}};
    // The marks are running sums of the shares: 10 per cent of 3600 is 360, and 10 plus 20 per
    // cent is 1080. The third second alone covers 1080 degrees, which is 18 for each of its 60
    // frames.
    double elapsed = 0;
    for (const auto& [at, degrees] : marks) {
        // The marks are times from the start but advance takes a duration, so the previous mark is
        // subtracted: from 6.0 to 7.5 it runs 1.5 s.
        driver_.advance(at - elapsed);
        elapsed = at;
        // One frame at the fastest rate is 18 degrees.
        EXPECT_NEAR(w->getRotation(), degrees, 19.0f) << "at " << at << " s";
    }
}

TEST_F(WheelTest, StartAngleDoesNotShiftWhereTheWheelStops) {
    for (float start : {0.0f, 30.0f}) {
        for (int landing = 0; landing < 360; ++landing) {
            SCOPED_TRACE(testing::Message() << "start " << start << ", landing " << landing);
            script({landing});
            delegate_.prizes.clear();
            WheelMiniGameUI* screen = open();
            ASSERT_NE(screen, nullptr);
            engine::RefPtr<engine::Sprite> w(wheel());
            // From 30 degrees with a draw of 0 the wheel must stop at 3600, not 3630, so the spin
            // has to make up for the start and turn only 3570.
            w->setRotation(start);
            screen->spinWheelSelector(nullptr);
            // Eleven seconds pass in 22 frames, which keeps the 720 spins of this test quick. The
            // last half second is a margin after the report, by which time the screen has left and
            // the next can be laid.
            runFor(7.5 + 3.0 + 0.5, 0.5f);  // actions and timers take big steps as well as small ones
            // Ten turns past the whole turn it started in, and the drawn angle into the next.
            EXPECT_NEAR(w->getRotation(), 3600.0f + landing, 0.01f);
            ASSERT_EQ(delegate_.prizes.size(), 1u);
            EXPECT_EQ(delegate_.prizes[0], kDrawn[landing / 60]) << "the segment holding the drawn angle";
        }
    }
}

TEST_F(WheelTest, SeededDrawGivesTheLandingAngle) {
    for (uint64_t seed : {1u, 7u, 77u, 31337u}) {
        SCOPED_TRACE(seed);
        engine::SeededRandomSource reference(seed);
        // The first number from a second source with the same seed predicts the draw. The wheel
        // must take exactly one number, modulo 360, for the two to agree.
        const int landing = static_cast<int>(reference.lrand48() % 360);
        // The queue is empty, so the first draw already comes from the seeded source.
        ScriptedRandomSource& random = script({}, seed);
        delegate_.prizes.clear();
        WheelMiniGameUI* screen = open();
        ASSERT_NE(screen, nullptr);
        engine::RefPtr<engine::Sprite> w(wheel());
        tapSpin();
        driver_.advance(10.6);
        EXPECT_EQ(random.lrand48Calls, 1);
        EXPECT_NEAR(w->getRotation(), 3600.0f + landing, 0.01f);
        ASSERT_EQ(delegate_.prizes.size(), 1u);
        EXPECT_EQ(delegate_.prizes[0], kDrawn[landing / 60]);
    }
}

TEST_F(WheelTest, PressesAfterTheFirstAreIgnored) {
    // Only the 200 may be used. The other draws are there so that a second spin would have a
    // number to take and would stop elsewhere.
    ScriptedRandomSource& random = script({200, 10, 20, 30});
    WheelMiniGameUI* screen = open();
    ASSERT_NE(screen, nullptr);
    engine::RefPtr<WheelMiniGameUI> keep(screen);
    engine::RefPtr<engine::Sprite> w(wheel());
    tapSpin();
    driver_.advance(2.0);
    tapSpin();  // mid-spin
    // Goes past the button to the handler, so it is the screen itself that has to ignore the call.
    screen->spinWheelSelector(nullptr);
    // A second spin would show up here as another action running on the sprite.
    EXPECT_EQ(w->getNumberOfRunningActions(), 1u);
    // Brings the clock to about 8 s, after the landing at 7.5 but before the report at 10.5, so
    // the next press falls between them.
    driver_.advance(6.0);
    ASSERT_EQ(prizeOf(*screen), (Prize{25, "credit"}));
    tapSpin();  // landed, report pending
    EXPECT_EQ(w->getNumberOfRunningActions(), 0u);
    driver_.advance(3.0);
    EXPECT_EQ(random.lrand48Calls, 1);
    // Ten turns and the first draw: 3600 + 200. A press that was obeyed would have moved the wheel
    // on.
    EXPECT_NEAR(w->getRotation(), 3800.0f, 0.01f);
    ASSERT_EQ(delegate_.prizes.size(), 1u);
    EXPECT_EQ(delegate_.prizes[0], (Prize{25, "credit"}));
    int starts = 0;
    // Each comparison adds 1 or 0, so this counts how often the spin music was started.
    for (const auto& music : driver_.audio().musicHistory()) starts += music.file == kSpinMusic;
    EXPECT_EQ(starts, 1);
}

TEST_F(WheelTest, MusicAndAdsOnTheWayInAndOut) {
    script({100});
    driver_.audio().playBackgroundMusic("Sounds/BGS2.wav", true);
    // Counted after the slot music has started, so that any track added by opening the wheel would
    // show.
    const std::size_t tracks = driver_.audio().musicHistory().size();
    // Forgets earlier messages, so the lists below hold what the wheel screen sends, in order.
    driver_.platform().clear();
    WheelMiniGameUI* screen = open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(driver_.platform().methods(), std::vector<std::string>{NativeMessages::HideBannerAd});
    EXPECT_EQ(driver_.audio().musicHistory().size(), tracks) << "entering plays nothing";

    tapSpin();
    EXPECT_EQ(driver_.audio().currentMusic(), kSpinMusic);
    EXPECT_TRUE(driver_.audio().musicHistory().back().loop);
    // Read after the press, so that the one extra stop expected below is the landing's and not
    // part of the change of music.
    const int stops = driver_.audio().musicStops();
    driver_.advance(7.6);
    EXPECT_EQ(driver_.audio().musicStops(), stops + 1) << "stopped when the wheel lands";
    EXPECT_FALSE(driver_.audio().isBackgroundMusicPlaying());
    // Still just the banner message: landing shows no ad, and the interstitial waits until the
    // prize is reported.
    EXPECT_EQ(driver_.platform().methods().size(), 1u);
    driver_.advance(3.0);
    ASSERT_EQ(delegate_.prizes.size(), 1u);
    EXPECT_FALSE(driver_.audio().isBackgroundMusicPlaying()) << "left stopped for the slot screen";
    // The order matters here: the interstitial is asked for before the banner returns.
    EXPECT_EQ(driver_.platform().methods(),
              (std::vector<std::string>{NativeMessages::HideBannerAd, NativeMessages::ShowInterstitial,
                                        NativeMessages::ShowBannerAd}));
    EXPECT_TRUE(driver_.audio().effectFiles().empty());
}

TEST_F(WheelTest, WithoutADelegateTheWheelSpinsAndCloses) {
    script({250});
    WheelMiniGameUI* screen = open(false);
    ASSERT_NE(screen, nullptr);
    engine::RefPtr<WheelMiniGameUI> keep(screen);
    tapSpin();
    driver_.advance(10.6);
    // The prize is worked out even when nobody is told: 250 lies between 240 and 299, which is 3
    // free spins.
    EXPECT_EQ(prizeOf(*screen), (Prize{3, "freeSpins"}));
    EXPECT_EQ(screen->getParent(), nullptr);
    // The fixture's delegate was never given to this screen, so its list must stay empty.
    EXPECT_TRUE(delegate_.prizes.empty());
}

TEST_F(WheelTest, BackKeyIsLoggedAndKeptFromTheScreenBeneathUntilTheGameHasPaid) {
    WheelMiniGameUI* screen = open();
    ASSERT_NE(screen, nullptr);
    // Starts after the screen is open, so the message found must come from the key press.
    engine::LogCapture log;
    driver_.pressBack();
    EXPECT_TRUE(log.contains("Back Pressed"));
    EXPECT_EQ(screenKeys_, 0) << "the key is the game's";
    // The key neither closes the wheel nor starts it, so the player still has the spin to make.
    EXPECT_EQ(screen->getParent(), screen_.get());
    EXPECT_FALSE(screen->isSpinning());
}

TEST_F(WheelTest, LayoutWithoutTheWheelIsRefused) {
    // The layout written here names m_wheel but makes it a plain node, while the screen needs a
    // sprite. Creation has to fail with null and a log line naming the member.
    testsupport::TempDir folder;
    folder.write("Graphics/data/layouts/WheelMiniGameUI.json", R"({
      "class": "WheelMiniGameUI", "spriteSheets": ["Wheel.plist"],
      "root": {"kind": "layer", "children": [
        {"kind": "node", "member": "m_wheel"},
        {"kind": "menu", "children": [{"kind": "menuItemImage", "selector": "spinWheelSelector",
                                        "normal": {"frame": "Wheel_spin.png"}}]}]}})");
    // Must be in place before the screen is created, so that this layout is the one found. Being
    // declared after the folder, the guard is also destroyed before it.
    testsupport::SearchPathGuard paths(folder.path());
    engine::LogCapture log;
    EXPECT_EQ(WheelMiniGameUI::createWheelMiniGameUI(), nullptr);
    EXPECT_TRUE(log.contains("m_wheel"));
}

}  // namespace
}  // namespace wheeltest
