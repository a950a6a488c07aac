/*
 * Checks the layout reader from the file to the finished nodes. Most tests write a JSON text into
 * the fixture's folder, build it through the global library and look at the node tree, at the
 * members and selectors bound on the test screen, or at the single error line of a refused layout.
 * Two tests use a library of their own to show that a reader depends only on the one it was given.
 * Lengths are worked out for a screen of 480 × 854 points, which is where the expected positions
 * come from.
 */
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "engine/base/PropertyList.h"
#include "engine/scene/Menu.h"
#include "engine/scene/NodeLoaderLibrary.h"
#include "engine/scene/SpriteFrameCache.h"

namespace layouttest {
namespace {

using engine::LayoutReader;
using engine::Size;
using engine::Vec2;

// Builds the fixture's full screen once and follows each part of the layout to its node. Three
// parts are wrong on purpose: a label for a member that wants a sprite, a selector nobody resolves
// and a member the screen does not know. They must be logged and must not stop the rest from being
// built.
TEST_F(LayoutTest, BuildsTheScreenWithBoundMembersSelectorsAndTags) {
    writeLayout("TestScreenUI", kScreenLayout);
    // Has to exist before the screen is built, since the lines looked for below are logged during
    // the reading.
    engine::LogCapture log;

    TestScreenUI* screen = createTestScreen("TestScreenUI");

    ASSERT_NE(screen, nullptr) << lastError_;
    EXPECT_EQ(TestScreenUI::live, 1);
    EXPECT_TRUE(engine::SpriteFrameCache::getInstance().isSpriteFramesWithFileLoaded("TestSheet.plist"));

    ASSERT_TRUE(screen->m_background);
    // Compares the frame objects themselves: the sprite must use the frame held by the cache.
    EXPECT_EQ(screen->m_background->getSpriteFrame(),
              engine::SpriteFrameCache::getInstance().getSpriteFrameByName("bg.png"));
    // Half of 480 × 854.
    EXPECT_EQ(screen->m_background->getPosition(), Vec2(240, 427));
    EXPECT_EQ(screen->m_background->getLocalZOrder(), -5);
    EXPECT_EQ(screen->m_background->getParent(), screen);

    ASSERT_TRUE(screen->m_panel);
    EXPECT_EQ(screen->m_panel->getName(), "panel");
    EXPECT_EQ(screen->m_panel->getTag(), 12);
    EXPECT_EQ(screen->m_panel->getContentSize(), Size(200, 100));
    EXPECT_EQ(screen->m_panel->getPosition(), Vec2(140, 704));  // 50% of 480 − 100, 854 − 150

    ASSERT_TRUE(screen->m_title);
    EXPECT_EQ(screen->m_title->getString(), "Welcome");
    EXPECT_EQ(screen->m_title->getFontSize(), 20.0f);
    EXPECT_EQ(screen->m_title->getHorizontalAlignment(), engine::TextHAlignment::CENTER);
    EXPECT_EQ(screen->m_title->getVerticalAlignment(), engine::TextVAlignment::CENTER);
    EXPECT_EQ(screen->m_title->getColor(), engine::Color3B(255, 200, 0));
    EXPECT_EQ(screen->m_title->getParent(), screen->m_panel.get());
    EXPECT_EQ(screen->m_title->getPosition(), Vec2(100, 50));  // percentages of the panel

    // A label where the screen wants a sprite: the screen's own line, the member left null.
    EXPECT_FALSE(screen->m_badge);
    // The text stops before the line number, so edits to TestScreen.cpp do not break the check.
    EXPECT_TRUE(log.contains("TestScreen.cpp function:onAssignMember line:"));

    ASSERT_TRUE(screen->m_playButton);
    EXPECT_EQ(screen->m_playButton->getTag(), 7);
    // The layout gives the button no size, so it takes the 100 × 40 of its normal frame.
    EXPECT_EQ(screen->m_playButton->getContentSize(), Size(100, 40));
    EXPECT_NE(screen->m_playButton->getSelectedImage(), nullptr);
    EXPECT_TRUE(screen->m_playButton->getCallback());
    auto* menu = dynamic_cast<engine::Menu*>(screen->m_playButton->getParent());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->getPosition(), Vec2::ZERO);

    // A selector the screen does not resolve leaves a button that does nothing, and says so.
    auto* dead = dynamic_cast<engine::MenuItemImage*>(menu->getChildByName("dead"));
    ASSERT_NE(dead, nullptr);
    EXPECT_FALSE(dead->getCallback());
    // The layout itself sets "enabled" to false for this item, so this checks that property and
    // not an effect of the missing selector.
    EXPECT_FALSE(dead->isEnabled());
    EXPECT_TRUE(log.contains("TestScreenUI resolves no selector \"noSuchSelector\""));

    // A member the screen declines is reported, and the node is still built.
    EXPECT_TRUE(log.contains("root.children[3].member: TestScreenUI has no member \"m_shade\""));
    // No member points to this node, so it is found by its place as the last child of the root.
    auto* shade = dynamic_cast<engine::LayerColor*>(screen->getChildren().back().get());
    ASSERT_NE(shade, nullptr);
    EXPECT_EQ(shade->getOpacity(), 128);
    EXPECT_FALSE(shade->isVisible());
    // 10% of 854 is 85.4, which a float cannot hold exactly, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(shade->getContentSize().height, 85.4f);

    // The loaded hook must run once for the screen, and only after the members are bound, so that
    // a screen can use them there.
    EXPECT_EQ(screen->loadedCount, 1);
    EXPECT_TRUE(screen->membersBoundAtLoad);
    // The reader remembers the member name for a node, which is what lets tests look nodes up by
    // it.
    EXPECT_EQ(LayoutReader::memberNameOf(screen->m_title.get()), "m_title");

    // Presses the button directly, without a touch, to show that the callback bound from
    // "testScreenSelector" reaches the screen with the button as its sender.
    screen->m_playButton->activate();
    EXPECT_EQ(screen->pressedTags, std::vector<int>{7});
    EXPECT_EQ(screen->lastSender, screen->m_playButton.get());
}

// Each value is used as the x of a node inside a parent 400 points wide. "100%-20" gives 400 − 20
// = 380, "-10%" gives −40 and "12.5%" gives 50, while a bare number is taken as points.
TEST_F(LayoutTest, LengthsArePointsOrPercentagesOfTheParentWithAnOffset) {
    struct Case {
        const char* value;
        float expected;  // along x, parent 400 wide
    };
    // The values are pasted into the JSON as they stand, so those that are strings there bring
    // their own quotes.
    const Case cases[] = {{"12", 12},        {"\"50%\"", 200},  {"\"100%-20\"", 380}, {"\"0%+7.5\"", 7.5f},
                          {"\"-10%\"", -40}, {"\"12.5%\"", 50}, {"-3.25", -3.25f}};
    // A local library is enough here and leaves nothing to remove from the global one.
    engine::NodeLoaderLibrary library;
    library.registerNodeLoader("TestScreenUI", TestScreenUIBuilderLoader::loader());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const std::string text =
            std::string(R"({"class": "TestScreenUI", "root": {"kind": "layer", "children": [
            {"kind": "node", "contentSize": [400, 300], "children": [{"kind": "node", "position": [)") +
            c.value + ", 0]}]}]}}";
        LayoutReader reader(library);
        engine::Result<engine::Node*> root = reader.readNodeFromString(text, "inline");
        ASSERT_TRUE(root) << root.error();
        // Root layer, then the 400 × 300 node, then the node under test.
        engine::Node* inner = root.value()->getChildren().front()->getChildren().front().get();
        EXPECT_FLOAT_EQ(inner->getPosition().x, c.expected);
    }
}

// The menu in between has no size of its own in the layout, so percentages taken from it would be
// useless. They must skip it and use the 400 × 300 node around it.
TEST_F(LayoutTest, MenuItemPercentagesAreThoseOfTheMenusParent) {
    writeLayout("MenuInPanel", R"({"class": "TestScreenUI", "spriteSheets": ["TestSheet.plist"],
        "root": {"kind": "layer", "children": [{"kind": "node", "contentSize": [400, 300], "position": [40, 50],
          "children": [{"kind": "menu", "children": [{"kind": "menuItemImage", "member": "m_playButton",
            "normal": {"frame": "button.png"}, "position": ["50%", "100%-20"]}]}]}]}})");
    TestScreenUI* screen = createTestScreen("MenuInPanel");
    ASSERT_NE(screen, nullptr) << lastError_;
    ASSERT_TRUE(screen->m_playButton);
    // 50% of 400 is 200, and 100% of 300 less 20 is 280.
    EXPECT_EQ(screen->m_playButton->getPosition(), Vec2(200, 280));
    // The enclosing node stands at (40, 50), which moves the button's centre on the screen to
    // (240, 330).
    EXPECT_EQ(engine::testing::TestDriver::centreOf(screen->m_playButton.get()), Vec2(240, 330));
}

/// A layer class for layouts whose own class the tests do not have.
class PlainLayerLoader : public engine::NodeLoaderFor<engine::Layer> {
public:
    static PlainLayerLoader* loader() { return engine::createAutoreleased<PlainLayerLoader>(); }
};

// Cuts the first JSON example out of the format description and builds it, so the document cannot
// drift away from what the reader accepts. The example's sheet and font are made up here under the
// names it uses; a changed example may need other names below.
TEST_F(LayoutTest, TheExampleOfTheFormatDescriptionReads) {
    std::ifstream in(std::string(VANTORELLE_SOURCE_DIR) + "/engine/scene/LAYOUTS.md");
    ASSERT_TRUE(in);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t begin = text.find("```json\n");
    ASSERT_NE(begin, std::string::npos);
    // The opening fence with its line end is 8 characters long, so the search for the closing
    // fence starts behind it and the text in between is the layout.
    const std::size_t end = text.find("```", begin + 8);
    ASSERT_NE(end, std::string::npos);
    writeLayout("Example", text.substr(begin + 8, end - begin - 8));

    engine::VariantMap frames;
    // All five frames share one rectangle, because only their names matter to the example.
    for (const char* name :
         {"Popup_bg.png", "Popup_close.png", "Popup_close_p.png", "Popup_lobby.png", "Popup_lobby_off.png"}) {
        frames[name] = engine::VariantMap{{"x", 0}, {"y", 0}, {"w", 64}, {"h", 32}};
    }
    // Refers to the picture that the fixture's constructor has already written.
    folder_.write("Popup.plist", engine::writeXmlPropertyList(engine::Variant(
                                     engine::VariantMap{{"texture", "TestSheet.png"}, {"frames", frames}})));
    folder_.write("AgencyFB-Bold.ttf", "font");

    engine::Node* root = createLayoutNode("LevelUnlockPopupUI", "Example", PlainLayerLoader::loader());
    // The fixture's destructor does not know this name. It is removed before the assertion below,
    // which would leave the test at once on a failure and keep the loader in the global library.
    engine::NodeLoaderLibrary::getInstance().unregisterNodeLoader("LevelUnlockPopupUI");
    ASSERT_NE(root, nullptr) << lastError_;
    EXPECT_NE(driver_.findByTag(101, root), nullptr);
    EXPECT_NE(driver_.findByMember("m_levelNumberLabel", root), nullptr);
}

/// A small valid layout around one child, for faults inside a node.
std::string withChild(const std::string& child) {
    // The child becomes the first one under the root, which is why the expected places in the
    // tables below begin with root.children[0].
    return R"({"class": "TestScreenUI", "spriteSheets": ["TestSheet.plist"], "root": {"kind": "layer", "children": [)" +
           child + "]}}";
}

// Wraps one innermost node in the given number of others, so nested(2) is three nodes deep. The
// text is put together in a loop and closed by as many brackets as it opened.
std::string nested(int depth) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += R"({"kind": "node", "children": [)";
    text += R"({"kind": "node"})";
    for (int i = 0; i < depth; ++i) text += "]}";
    return text;
}

// Layouts are parsed once per text: the file read again at each visit, any change to it is built.
TEST_F(LayoutTest, AChangedLayoutFileIsBuiltAsItNowReads) {
    const std::string original = kScreenLayout;
    // Replaces the 9 characters of the quoted word: 7 letters and 2 quotes. The original must
    // contain it, as replace() throws when the search has found nothing.
    auto withTitle = [&](const std::string& title) {
        std::string text = original;
        text.replace(text.find("\"Welcome\""), 9, "\"" + title + "\"");
        return text;
    };
    // Turns each outcome into a text, a refusal included, so that one comparison serves every
    // step.
    auto titleBuilt = [&]() -> std::string {
        TestScreenUI* screen = createTestScreen("TestScreenUI");
        if (!screen) return "(refused: " + lastError_ + ")";
        return screen->m_title ? screen->m_title->getString() : "(no title)";
    };
    // The order of the steps matters. Reading the same text twice may use the parsed form that was
    // kept, the changes after it must not, and the original following a broken file shows that a
    // failure does not stick to the path.
    const struct {
        const char* name;
        std::string text;
        std::string title;
    } steps[] = {
        {"first read", original, "Welcome"},
        {"read again", original, "Welcome"},
        {"a changed title", withTitle("Hello"), "Hello"},
        {"one byte added", withTitle("Hello") + " ", "Hello"},
        {"broken", original.substr(0, original.size() / 2), "(refused"},
        {"back as it was", original, "Welcome"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        writeLayout("TestScreenUI", step.text);
        // Compares only as much as the step expects, because a refusal goes on with the reader's
        // own message.
        EXPECT_EQ(titleBuilt().substr(0, step.title.size()), step.title);
    }

    // More layouts than are kept: the first is still built right after the others pushed it out.
    for (int n = 0; n < 40; ++n) {
        writeLayout("Other" + std::to_string(n), withTitle("Other " + std::to_string(n)));
        TestScreenUI* other = createTestScreen("Other" + std::to_string(n));
        ASSERT_NE(other, nullptr) << lastError_;
        EXPECT_EQ(other->m_title->getString(), "Other " + std::to_string(n));
    }
    writeLayout("TestScreenUI", original);
    // Built after 40 others, under a path that was read before them.
    EXPECT_EQ(titleBuilt(), "Welcome");
}

// Runs a table of faulty layouts through the same demands: no root comes back, the error starts
// with the file, holds the listed fragments, fits on one line and is logged once. The fragments
// name the place as a path, such as root.children[0].children[1].kind, so that a fault deep in a
// layout can be found.
TEST_F(LayoutTest, BrokenLayoutsAreRefusedWithOneLineNamingTheFileAndThePlace) {
    // A new fault needs only a new row. Several fragments may be given, and each of them must
    // occur in the error, in whatever order.
    struct Case {
        const char* name;
        std::string content;  // empty: no file at all
        std::vector<std::string> fragments;
    };
    const std::vector<Case> cases = {
        {"missing file", "", {"not found along the search paths"}},
        {"invalid JSON",
         R"({"class": "TestScreenUI", "root": {"kind": "layer",)",
         {"invalid JSON", "line 1"}},
        {"not an object", "[1, 2]", {"must be a JSON object"}},
        // Found by fuzzing: the parser reports such a number as out of range, which used to escape.
        {"number too large for a double",
         R"({"class": "TestScreenUI", "root": {"kind": "layer", "tag": 5E5555}})",
         {"invalid JSON", "number overflow"}},
        {"unknown top-level key",
         R"({"class": "TestScreenUI", "rooot": {}})",
         {": rooot: unknown top-level"}},
        {"no root", R"({"class": "TestScreenUI"})", {": root: missing"}},
        {"unknown kind",
         withChild(R"({"kind": "buton"})"),
         {"root.children[0].kind", "unknown node kind \"buton\""}},
        {"unknown kind deeper",
         withChild(R"({"kind": "node", "children": [{"kind": "node"}, {"kind": "sprit"}]})"),
         {"root.children[0].children[1].kind", "\"sprit\""}},
        {"unknown custom class",
         R"({"class": "NoSuchUI", "root": {"kind": "layer"}})",
         {": class: unknown custom class \"NoSuchUI\""}},
        {"custom class of another kind",
         R"({"class": "PlainNode", "root": {"kind": "layer"}})",
         {"root.kind", "\"PlainNode\" is not a layer"}},
        {"root of a kind a screen cannot be",
         R"({"class": "TestScreenUI", "root": {"kind": "sprite"}})",
         {"root.kind", "must be a node, layer or layerColor"}},
        {"missing sprite frame",
         withChild(R"({"kind": "sprite", "frame": "nothere.png"})"),
         {"root.children[0].frame", "no sprite frame \"nothere.png\""}},
        {"missing picture file",
         withChild(R"({"kind": "sprite", "file": "Pictures/none.png"})"),
         {"root.children[0].file", "\"Pictures/none.png\" not found"}},
        {"sprite without a picture",
         withChild(R"({"kind": "sprite"})"),
         {"root.children[0]", "exactly one of"}},
        {"missing sprite sheet",
         R"({"class": "TestScreenUI", "spriteSheets": ["Nope.plist"], "root": {"kind": "layer"}})",
         {"spriteSheets[0]", "Nope.plist"}},
        {"unknown property",
         withChild(R"({"kind": "node", "postion": [1, 2]})"),
         {"root.children[0].postion", "unknown property of a node"}},
        {"property of another kind",
         withChild(R"({"kind": "node", "frame": "bg.png"})"),
         {"root.children[0].frame", "unknown property of a node"}},
        {"bad length",
         withChild(R"({"kind": "node", "position": ["abc", 3]})"),
         {"root.children[0].position[0]", "percentage"}},
        {"percent sign twice",
         withChild(R"({"kind": "node", "position": ["50%%", 3]})"),
         {"root.children[0].position[0]"}},
        {"position of one value",
         withChild(R"({"kind": "node", "position": [3]})"),
         {"root.children[0].position", "two values"}},
        {"colour out of range",
         withChild(R"({"kind": "node", "color": [256, 0, 0]})"),
         {"root.children[0].color[0]", "between 0 and 255"}},
        {"tag not whole",
         withChild(R"({"kind": "node", "tag": 3.5})"),
         {"root.children[0].tag", "whole number"}},
        {"menu item outside a menu",
         withChild(R"({"kind": "menuItemImage", "normal": {"frame": "button.png"}})"),
         {"root.children[0]", "must be a child of a menu"}},
        {"menu item without a normal image",
         withChild(R"({"kind": "menu", "children": [{"kind": "menuItemImage"}]})"),
         {"root.children[0].children[0]", "needs \"normal\""}},
        {"menu item image of a missing frame",
         withChild(
             R"({"kind": "menu", "children": [{"kind": "menuItemImage", "normal": {"frame": "button.png"},
                       "selected": {"frame": "gone.png"}}]})"),
         {"root.children[0].children[0].selected.frame", "\"gone.png\""}},
        {"label font missing",
         withChild(R"({"kind": "label", "font": "Fonts/None.ttf", "fontSize": 12})"),
         {"root.children[0].font", "\"Fonts/None.ttf\" not found"}},
        {"label without a size",
         withChild(R"({"kind": "label", "font": "Fonts/TestFont.ttf"})"),
         {"root.children[0]", "needs \"fontSize\""}},
        {"member not a string", withChild(R"({"kind": "node", "member": 5})"), {"root.children[0].member"}},
        {"children not a list",
         withChild(R"({"kind": "node", "children": {}})"),
         {"root.children[0].children"}},
        {"nested too deeply",
         withChild(nested(LayoutReader::kMaxDepth + 2)),
         {"nested deeper than 64 levels"}},
    };
    // For the row whose class exists but is no layer. TestScreenUI needs no such line, since
    // createTestScreen() registers it each time.
    engine::NodeLoaderLibrary::getInstance().registerNodeLoader("PlainNode", PlainNodeLoader::loader());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name for every row, so the row without a file cannot pick up the layout of
        // another.
        const std::string name = "Broken" + std::to_string(n++);
        if (!c.content.empty()) writeLayout(name, c.content);
        // Made anew for each row, so the count of logged lines below starts from nothing.
        engine::LogCapture log;

        engine::Node* root = createTestScreen(name);

        EXPECT_EQ(root, nullptr);
        const std::string file = LayoutReader::layoutPath(name);
        // rfind() with position 0 can match only at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(lastError_.rfind(file + ": ", 0), 0u) << lastError_;
        for (const std::string& fragment : c.fragments) {
            EXPECT_NE(lastError_.find(fragment), std::string::npos) << lastError_;
        }
        EXPECT_EQ(lastError_.find('\n'), std::string::npos);
        // Exactly once: a fault found deep in the tree must not be logged again on its way up to
        // the caller.
        EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), lastError_), 1) << lastError_;
        // A screen made before the fault was found does not outlive the frame.
        driver_.step();
        EXPECT_EQ(TestScreenUI::live, 0);
    }
}

// Pairs numbers just too wild to draw with the limits that must still be read. A percentage is
// judged by what it comes to: "1e9%" of a width of 480 is 4.8 billion points, far outside the
// 100000 allowed. The last two rows sit on the bounds themselves, so a limit that shut out its own
// end would fail there.
TEST_F(LayoutTest, ValuesThatCannotBeDrawnAreRefusedAndTheBoundsThemselvesRead) {
    struct Case {
        const char* child;
        const char* path;      // where the fault is reported; empty: the layout reads
        const char* fragment;  // what it says
    };
    // 1e39 has no finite float: it must not slip in as infinity.
    const Case cases[] = {
        {R"({"kind": "node", "scale": 1e10})", "root.children[0].scale", "must lie between -100 and 100"},
        {R"({"kind": "node", "scale": -1e10})", "root.children[0].scale", "must lie between -100 and 100"},
        {R"({"kind": "node", "scale": 1e39})", "root.children[0].scale", "must lie between -100 and 100"},
        {R"({"kind": "node", "scale": [1, 1e10]})", "root.children[0].scale[1]", "between -100 and 100"},
        {R"({"kind": "node", "rotation": 1e30})", "root.children[0].rotation", "between -3600 and 3600"},
        {R"({"kind": "node", "skew": [90, 0]})", "root.children[0].skew[0]", "between -85 and 85"},
        {R"({"kind": "node", "anchor": [0.5, 1e9]})", "root.children[0].anchor[1]", "between -10 and 10"},
        {R"({"kind": "node", "position": [1e30, 0]})", "root.children[0].position[0]",
         "between -100000 and 100000"},
        {R"({"kind": "node", "position": ["1e9%", 0]})", "root.children[0].position[0]",
         "must come to between -100000 and 100000 points"},
        {R"({"kind": "node", "contentSize": [10, 1e6]})", "root.children[0].contentSize[1]",
         "between -100000 and 100000"},
        {R"({"kind": "label", "font": "Fonts/TestFont.ttf", "fontSize": 0})", "root.children[0].fontSize",
         "must be above 0"},
        {R"({"kind": "label", "font": "Fonts/TestFont.ttf", "fontSize": -12})", "root.children[0].fontSize",
         "must be above 0"},
        {R"({"kind": "label", "font": "Fonts/TestFont.ttf", "fontSize": 1e9})", "root.children[0].fontSize",
         "must be at most 512 points"},
        {R"({"kind": "label", "font": "Fonts/TestFont.ttf", "fontSize": 1e39})", "root.children[0].fontSize",
         "must be at most 512 points"},
        {R"({"kind": "label", "font": "Fonts/TestFont.ttf", "fontSize": 12, "dimensions": [1e9, 0]})",
         "root.children[0].dimensions[0]", "between -100000 and 100000"},
        // The bounds themselves are sane values.
        {R"({"kind": "node", "scale": [-100, 100], "rotation": -3600, "skew": [85, -85], "anchor": [10, -10],
            "position": [100000, -100000], "contentSize": [100000, 0]})",
         "", ""},
        {R"({"kind": "label", "font": "Fonts/TestFont.ttf", "fontSize": 512, "dimensions": ["100%", 0]})", "",
         ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        const std::string name = "Extreme" + std::to_string(n++);
        writeLayout(name, withChild(c.child));
        engine::LogCapture log;
        engine::Node* root = createTestScreen(name);
        // An empty path marks a row that has to read, and then its one child must be there.
        if (std::string(c.path).empty()) {
            ASSERT_NE(root, nullptr) << lastError_;
            EXPECT_EQ(root->getChildren().size(), 1u);
        } else {
            EXPECT_EQ(root, nullptr);
            // File, place and message follow each other, parted by a colon and a space. Ending the
            // prefix with that colon makes the place match in full, so "scale" cannot stand in for
            // "scale[1]".
            EXPECT_EQ(lastError_.rfind(LayoutReader::layoutPath(name) + ": " + c.path + ": ", 0), 0u)
                << lastError_;
            EXPECT_NE(lastError_.find(c.fragment), std::string::npos) << lastError_;
            EXPECT_EQ(std::count(log.lines().begin(), log.lines().end(), lastError_), 1) << lastError_;
        }
        // Runs a frame between rows, so a screen built for one is not carried along through the
        // rest of the table.
        driver_.step();
    }
}

// The root takes the common properties just as its children do, with the screen as the parent for
// percentages. The second half reads the same file through an empty library and must fail.
TEST_F(LayoutTest, TheRootsOwnPropertiesAndTheLibraryItWasReadThrough) {
    writeLayout("Sized", R"({"class": "TestScreenUI", "root": {"kind": "layer", "contentSize": ["50%", 100],
                             "position": [10, 20], "tag": 4, "visible": false}})");
    TestScreenUI* screen = createTestScreen("Sized");
    ASSERT_NE(screen, nullptr) << lastError_;
    // 50% of the screen's 480 is 240; the height is given in points.
    EXPECT_EQ(screen->getContentSize(), Size(240, 100));
    EXPECT_EQ(screen->getPosition(), Vec2(10, 20));
    EXPECT_EQ(screen->getTag(), 4);
    EXPECT_FALSE(screen->isVisible());
    EXPECT_EQ(screen->loadedCount, 1);

    // A reader over another library does not see the loaders of the global one.
    engine::NodeLoaderLibrary empty;
    LayoutReader reader(empty);
    engine::LogCapture log;
    engine::Result<engine::Node*> other = reader.readNodeFromFile(LayoutReader::layoutPath("Sized"));
    // The error may be read only from a failed result, so the test stops here if the layout was
    // built after all.
    ASSERT_FALSE(other);
    EXPECT_NE(other.error().find("unknown custom class \"TestScreenUI\""), std::string::npos);
}

}  // namespace
}  // namespace layouttest
