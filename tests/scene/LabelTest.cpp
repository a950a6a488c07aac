#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/Label.h"
#include "engine/scene/ProgressTimer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/WebView.h"

namespace scenetest {
namespace {

using namespace engine;

class Labels : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        // The content need not be a real font, since the file just has to be found. Adding its
        // folder to the search paths lets the tests use the bare file name.
        writeFile("fonts/AgencyFB-Bold.ttf", "font bytes");
        FileUtils::getInstance().addSearchPath((folder_ / "fonts").string());
    }
};

// A missing file and a font refused by the renderer both give a null label and one log line each,
// hence two lines in total.
TEST_F(Labels, CreationFailsWhenTheFontFileIsNotFoundOrRefused) {
    LogCapture logs;
    EXPECT_EQ(Label::createWithTTF("0", "Missing.ttf", 23.0f), nullptr);
    EXPECT_TRUE(logs.contains("Missing.ttf"));
    renderer().refuseFont("AgencyFB-Bold.ttf");
    EXPECT_EQ(Label::createWithTTF("0", "AgencyFB-Bold.ttf", 23.0f), nullptr);
    EXPECT_EQ(logs.lines().size(), 2u);

    Label* blank = Label::create();
    EXPECT_FALSE(blank->setTTFConfig(TTFConfig("Missing.ttf", 20.0f)));
    EXPECT_FALSE(blank->hasFont()) << "a refused configuration changes nothing";
    // A size of zero is refused even when the font file can be found.
    EXPECT_FALSE(blank->setTTFConfig(TTFConfig("AgencyFB-Bold.ttf", 0.0f)));
}

// Eight glyphs at size 23 are 8 x 13.8 = 110.4 wide. With several lines the width follows the
// longest one, here the five letters of "lines", and the height grows by 27.6 per line.
TEST_F(Labels, SizeFollowsTheTextThroughTheBackendsMetrics) {
    Label* label = Label::createWithTTF("0.000000", "AgencyFB-Bold.ttf", 23.0f);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getFontPath(), (folder_ / "fonts" / "AgencyFB-Bold.ttf").string());
    EXPECT_FLOAT_EQ(label->getContentSize().width, 8 * 0.6f * 23);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 1.2f * 23);
    EXPECT_EQ(label->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    label->setString("1,234,567");
    EXPECT_FLOAT_EQ(label->getContentSize().width, 9 * 0.6f * 23);
    label->setString("two\nlines");
    EXPECT_EQ(label->getStringNumLines(), 2);
    EXPECT_FLOAT_EQ(label->getContentSize().height, 2 * 1.2f * 23);
    EXPECT_FLOAT_EQ(label->getContentSize().width, 5 * 0.6f * 23);
}

TEST_F(Labels, DimensionsWrapAndAlignTheLines) {
    // Glyphs are 6 points wide at size 10, lines 12 high.
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        float firstLineX, firstLineY;
    };
    const Case cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 88},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, (90 - 84) / 2.0f, 50},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 90 - 84, 12},
    };
    // "Requires level" has 14 glyphs and is 84 wide; adding " 5" would make 96, over the limit of
    // 90, so the break comes before the 5. Y counts upwards: at the top the first line starts at
    // 100 - 12 = 88, at the bottom it sits above the second line at 12, and centred the 24-high
    // block starts at 38, which puts it at 50.
    for (const Case& c : cases) {
        Label* label =
            Label::createWithTTF("Requires level 5 now", "AgencyFB-Bold.ttf", 10.0f, Size(90, 100), c.h, c.v);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getContentSize(), Size(90, 100));
        const auto& lines = label->getLines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].text, "Requires level");
        EXPECT_EQ(lines[1].text, "5 now");
        EXPECT_FLOAT_EQ(lines[0].rect.origin.x, c.firstLineX);
        EXPECT_FLOAT_EQ(lines[0].rect.origin.y, c.firstLineY);
    }
    Label* grows = Label::createWithTTF("a b c d e f", "AgencyFB-Bold.ttf", 10.0f, Size(20, 0));
    EXPECT_EQ(grows->getStringNumLines(), 3) << "\"a b\" is 18 points wide and fits a 20-point line";
}

TEST_F(Labels, DrawnTextCarriesTheLinesColourAndPlace) {
    Label* label = Label::createWithTTF("Good Luck!", "AgencyFB-Bold.ttf", 20.0f);
    label->setPosition(240, 100);
    label->setTextColor(Color4B(255, 200, 0, 128));
    scene()->addChild(label);
    step();
    auto draws = renderer().drawsOf(label);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, engine::testing::DrawRecord::Type::Text);
    EXPECT_EQ(draws[0].text, "Good Luck!");
    EXPECT_EQ(draws[0].color, Color3B(255, 200, 0));
    // The alpha of the text colour arrives as the draw's opacity, apart from the colour itself.
    EXPECT_EQ(draws[0].opacity, 128);
    const Rect bounds = draws[0].bounds();
    // The label is anchored at its middle, so its position is the centre of the drawn text.
    EXPECT_FLOAT_EQ(bounds.getMidX(), 240.0f);
    EXPECT_FLOAT_EQ(bounds.getMidY(), 100.0f);
    EXPECT_FLOAT_EQ(bounds.size.width, 10 * 0.6f * 20);
}

class ProgressBars : public SceneTest {};

// The midpoint is where the bar grows from, and the rate says along which axis. With a rate of 0
// an axis stays full. Midpoint x = 1 at 25 % shows the right quarter, starting at 0.75; a midpoint
// in the centre with both rates 1 at 50 % shows half of each axis, starting at 0.25.
TEST_F(ProgressBars, BarFillsFromTheMidpointAlongItsChangeRate) {
    struct Case {
        Vec2 midpoint, rate;
        float percentage;
        Rect fraction;
    };
    const Case cases[] = {
        {{0, 0.5f}, {1, 0}, 25, {0, 0, 0.25f, 1}}, {{0, 0.5f}, {1, 0}, 100, {0, 0, 1, 1}},
        {{0, 0.5f}, {1, 0}, 0, {0, 0, 0, 1}},      {{1, 0.5f}, {1, 0}, 25, {0.75f, 0, 0.25f, 1}},
        {{0.5f, 0}, {0, 1}, 40, {0, 0, 1, 0.4f}},  {{0.5f, 0.5f}, {1, 1}, 50, {0.25f, 0.25f, 0.5f, 0.5f}},
    };
    Sprite* filler = Sprite::createWithSpriteFrame(SpriteFrame::create("bar.png", Rect(0, 0, 200, 20)));
    for (const Case& c : cases) {
        ProgressTimer* bar = ProgressTimer::create(filler);
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percentage);
        const Rect f = bar->getVisibleFraction();
        EXPECT_NEAR(f.origin.x, c.fraction.origin.x, 1e-6);
        EXPECT_NEAR(f.origin.y, c.fraction.origin.y, 1e-6);
        EXPECT_NEAR(f.size.width, c.fraction.size.width, 1e-6);
        EXPECT_NEAR(f.size.height, c.fraction.size.height, 1e-6);
    }
}

TEST_F(ProgressBars, LevelBarDrawsTheLeftPartOfItsPicture) {
    Sprite* filler = Sprite::createWithSpriteFrame(SpriteFrame::create("bar.png", Rect(10, 40, 200, 20)));
    ProgressTimer* bar = ProgressTimer::create(filler);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->getContentSize(), Size(200, 20));
    bar->setType(ProgressTimer::Type::BAR);
    bar->setMidpoint(Vec2(0, 0.5f));
    bar->setBarChangeRate(Vec2(1, 0));
    // Values above 100 are cut to 100, so a caller may pass too much without drawing past the
    // picture.
    bar->setPercentage(130);
    EXPECT_EQ(bar->getPercentage(), 100.0f);
    bar->setPercentage(30);
    // The centre of a 200 x 20 bar at (100, 10) puts its lower left corner at the origin, so the
    // visible 30 % spans 0 to 60.
    bar->setPosition(100, 10);
    scene()->addChild(bar);
    step();
    auto draws = renderer().drawsOf(bar);
    ASSERT_EQ(draws.size(), 1u);
    const Rect shown = draws[0].bounds();
    EXPECT_FLOAT_EQ(shown.origin.x, 0.0f);
    EXPECT_FLOAT_EQ(shown.origin.y, 0.0f);
    EXPECT_FLOAT_EQ(shown.size.width, 60.0f);
    EXPECT_FLOAT_EQ(shown.size.height, 20.0f);
    EXPECT_EQ(draws[0].texture, "bar.png");
    // The picture starts at (10, 40) in the texture, so the shown part runs from x = 10 to 10 + 60
    // = 70. Texture rows count downwards: the lower corners use y = 60 and the upper ones y = 40.
    EXPECT_NEAR(draws[0].texCoords[0].x, 10.0f, 1e-4);
    EXPECT_NEAR(draws[0].texCoords[1].x, 70.0f, 1e-4) << "30 % of the 200-pixel picture";
    EXPECT_NEAR(draws[0].texCoords[1].y, 60.0f, 1e-4);
    EXPECT_NEAR(draws[0].texCoords[2].y, 40.0f, 1e-4);
    // An empty bar records no draw at all, rather than one of zero width.
    bar->setPercentage(0);
    step();
    EXPECT_TRUE(renderer().drawsOf(bar).empty());
}

class WebViews : public SceneTest {};

// The address must reach the backend unchanged. An open view is tied to its node's place in the
// scene: removing the node closes it, so no page stays open over the game.
TEST_F(WebViews, AddressesReachTheBackendAndViewsCloseWhenTheyLeave) {
    WebView* view = WebView::create();
    view->setContentSize(Size(480, 811.3f));
    view->setPosition(240, 469.7f);
    view->setScale(0.85f);
    view->setScalesPageToFit(false);
    scene()->addChild(view);
    view->loadURL("https://scores.example/leaderboards/showList/vantorelle/1000.000000/abc");
    EXPECT_EQ(view->getURL(), "https://scores.example/leaderboards/showList/vantorelle/1000.000000/abc");
    EXPECT_EQ(
        backend().webViews().urls(),
        std::vector<std::string>{"https://scores.example/leaderboards/showList/vantorelle/1000.000000/abc"});
    ASSERT_EQ(backend().webViews().openViews().size(), 1u);
    step();
    ASSERT_EQ(renderer().drawsOf(view).size(), 1u);
    EXPECT_EQ(renderer().drawsOf(view)[0].kind, "WebView");
    view->removeFromParentAndCleanup(true);
    EXPECT_TRUE(backend().webViews().openViews().empty());
}

}  // namespace
}  // namespace scenetest
