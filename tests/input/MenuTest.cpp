/*
 * Checks how a menu turns touches into activations of its items. The fixture puts one item on the
 * screen and counts its activations in fired_; gestures go in through the driver, and the tests
 * read that count, the image shown and, where touches may pass through, the recorder log in
 * events_. Both counters live for a whole test, so loops over cases reset them. The tests go from
 * plain gestures to disabled items, popups, removal during a touch and overlapping items, and end
 * with a toggle that is built on the plain input fixture.
 */
#include "InputFixture.h"
#include "engine/scene/MenuItemToggle.h"

namespace inputtest {
namespace {

using Strings = std::vector<std::string>;

/// A screen with a menu at the origin holding one 80 × 40 item centred on (100, 100).
class MenuTest : public InputTest {
protected:
    void SetUp() override {
        // Must come first: it creates the screen to which the menu is added at the end.
        InputTest::SetUp();
        normal_ = box(80, 40);
        selected_ = box(80, 40);
        disabled_ = box(80, 40);
        item_ = engine::MenuItemSprite::create(normal_.get(), selected_.get(), disabled_.get(),
                                               [this](engine::Ref* sender) {
                                                   ++fired_;
                                                   sender_ = sender;
                                               });
        item_->setPosition(100, 100);
        item_->setTag(31);
        menu_ = engine::Menu::createWithItem(item_.get());
        // With the menu at the origin, item positions are screen positions: the item spans x
        // 60–140 and y 80–120.
        menu_->setPosition(Vec2::ZERO);
        screen_->addChild(menu_.get());
    }

    // The references keep the images, item and menu alive when a test takes the menu off the
    // screen, and let tests compare the shown image with the one passed in.
    engine::RefPtr<engine::Node> normal_, selected_, disabled_;
    engine::RefPtr<engine::MenuItemSprite> item_;
    engine::RefPtr<engine::Menu> menu_;
    int fired_ = 0;
    // Kept for comparison with the item; it holds no reference.
    engine::Ref* sender_ = nullptr;
};

TEST_F(MenuTest, ItemFiresOnlyWhenTheFingerLiftsOnIt) {
    // The edge point is one unit inside the corner (140, 120); the outside point is ten units past
    // the right edge.
    const Vec2 inside(100, 100), edge(139, 119), outside(150, 100), far(300, 500);
    struct Case {
        const char* name;
        std::vector<std::pair<char, Vec2>> gesture;  // d = down, m = move, u = up, c = cancel
        int fires;
    };
    // Two conditions must hold: the touch begins on the item and ends on it. What happens in
    // between does not matter, so a finger that leaves and returns still fires, while one that
    // slides in from outside does not. A lift outside counts as outside even if no move announced
    // it.
    const Case cases[] = {
        {"tap in the middle", {{'d', inside}, {'u', inside}}, 1},
        {"tap near the corner", {{'d', edge}, {'u', edge}}, 1},
        {"down inside, up outside without a move", {{'d', inside}, {'u', outside}}, 0},
        {"down inside, moved out, up outside", {{'d', inside}, {'m', outside}, {'u', outside}}, 0},
        {"moved out and back in", {{'d', inside}, {'m', far}, {'m', inside}, {'u', inside}}, 1},
        {"down outside, moved in, up inside", {{'d', outside}, {'m', inside}, {'u', inside}}, 0},
        {"cancelled", {{'d', inside}, {'c', inside}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fired_ = 0;
        for (const auto& [phase, point] : c.gesture) {
            switch (phase) {
                case 'd':
                    driver_.touchDown(point);
                    break;
                case 'm':
                    driver_.touchMove(point);
                    break;
                case 'u':
                    driver_.touchUp(point);
                    break;
                default:
                    driver_.touchCancel(point);
                    break;
            }
        }
        EXPECT_EQ(fired_, c.fires);
        // Whatever the outcome, the item must not stay selected, a cancelled touch included.
        EXPECT_FALSE(item_->isSelected());
    }
    driver_.tap(inside);
    EXPECT_EQ(sender_, item_.get());
}

TEST_F(MenuTest, SelectedImageIsShownWhileTheFingerIsOnTheItem) {
    EXPECT_EQ(item_->getShownImage(), normal_.get());
    driver_.touchDown(Vec2(100, 100));
    EXPECT_TRUE(item_->isSelected());
    EXPECT_EQ(item_->getShownImage(), selected_.get());
    // Sliding off restores the normal image without ending the touch: coming back shows the
    // selected one again, and the lift then fires.
    driver_.touchMove(Vec2(300, 300));
    EXPECT_EQ(item_->getShownImage(), normal_.get());
    driver_.touchMove(Vec2(101, 101));
    EXPECT_EQ(item_->getShownImage(), selected_.get());
    driver_.touchUp(Vec2(101, 101));
    EXPECT_EQ(item_->getShownImage(), normal_.get());
    EXPECT_EQ(fired_, 1);
}

TEST_F(MenuTest, DisabledOrHiddenItemsTakeNoTouchAndLetItThrough) {
    // Claims but does not swallow, and belongs to the screen beneath the menu, so an entry in the
    // log means that the menu let the touch pass.
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("screen", true, false), screen_.get());
    struct Case {
        const char* name;
        std::function<void()> apply, undo;
    };
    // Declared outside the cases because one function creates the holder and the other takes it
    // away again.
    engine::Node* holder = nullptr;
    const Case cases[] = {
        {"item disabled", [&] { item_->setEnabled(false); }, [&] { item_->setEnabled(true); }},
        {"item hidden", [&] { item_->setVisible(false); }, [&] { item_->setVisible(true); }},
        {"menu disabled", [&] { menu_->setEnabled(false); }, [&] { menu_->setEnabled(true); }},
        {"menu hidden", [&] { menu_->setVisible(false); }, [&] { menu_->setVisible(true); }},
        {"an ancestor hidden",
         [&] {
             holder = box(480, 854);
             screen_->addChild(holder, 1);
             menu_->removeFromParentAndCleanup(false);
             holder->addChild(menu_.get());
             // The item and the menu themselves stay visible here, so the menu has to look at its
             // ancestors as well.
             holder->setVisible(false);
         },
         [&] {
             // The menu leaves the holder first, since a node has one parent at a time; then it
             // can go back to the screen.
             menu_->removeFromParentAndCleanup(false);
             holder->removeFromParent();
             screen_->addChild(menu_.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events_.clear();
        fired_ = 0;
        c.apply();
        driver_.tap(Vec2(100, 100));
        EXPECT_EQ(fired_, 0);
        // The touch went on to the screen beneath.
        EXPECT_EQ(events_, (Strings{"screen:began", "screen:ended"}));
        // The second tap proves that the first failed because of the case alone, and that the
        // state can be reversed before the next case starts.
        c.undo();
        events_.clear();
        driver_.tap(Vec2(100, 100));
        EXPECT_EQ(fired_, 1);
        EXPECT_TRUE(events_.empty());  // a pressed item swallows its touch
    }
    item_->setEnabled(false);
    EXPECT_EQ(item_->getShownImage(), disabled_.get());
}

TEST_F(MenuTest, SwallowingPopupAboveTheScreenTakesTheTouchAndItsOwnMenuStillWorks) {
    // The popup as screens build them: a full-screen layer at z 100000 whose listener swallows and
    // claims every touch, with its own close button in a menu of its own.
    engine::RefPtr<engine::Layer> popup(engine::Layer::create());
    int closes = 0;
    auto* close = engine::MenuItemSprite::create(box(40, 40), box(40, 40), [&](engine::Ref*) {
        ++closes;
        popup->removeFromParent();  // removes the menu that is dispatching this very touch
    });
    close->setPosition(400, 700);
    // The popup's menu is its child and so is drawn above it. It therefore hears a touch before
    // the popup's swallowing listener, which is why the close button can work at all.
    auto* popupMenu = engine::Menu::createWithItem(close);
    popupMenu->setPosition(Vec2::ZERO);
    popup->addChild(popupMenu);
    screen_->addChild(popup.get(), 100000);
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("popup", true, true), popup.get());
    dispatcher().addEventListenerWithSceneGraphPriority(recorder("screen", true, false), screen_.get());

    driver_.tap(Vec2(100, 100));  // on the screen's button
    EXPECT_EQ(fired_, 0);
    // The popup took the whole touch: neither the button at that point nor the screen's own
    // recorder heard of it.
    EXPECT_EQ(events_, (Strings{"popup:began", "popup:ended"}));
    EXPECT_FALSE(item_->isSelected());

    events_.clear();
    driver_.tap(Vec2(400, 700));  // the popup's close button
    EXPECT_EQ(closes, 1);
    // The close button swallowed its touch, so not even the popup's listener saw it.
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(popup->getParent(), nullptr);

    // With the popup gone the same point reaches the screen's button again.
    driver_.tap(Vec2(100, 100));
    EXPECT_EQ(fired_, 1);
}

TEST_F(MenuTest, ItemRemovedWhileHeldIsNotActivated) {
    driver_.touchDown(Vec2(100, 100));
    // Takes the menu away between touch-down and lift. The lift must not fire the item, and the
    // item must not stay selected for when it is shown again.
    menu_->removeFromParent();
    driver_.touchUp(Vec2(100, 100));
    EXPECT_EQ(fired_, 0);
    EXPECT_FALSE(item_->isSelected());
}

TEST_F(MenuTest, TopMostOfOverlappingItemsIsPressed) {
    int upperFired = 0;
    auto* upper = engine::MenuItemSprite::create(box(80, 40), nullptr, [&](engine::Ref*) { ++upperFired; });
    // Spans x 80–160 and lies above the first item, which spans 60–140. So 110 is on both and goes
    // to the upper one, and 65 is on the lower one alone. It has no selected image, and pressing
    // it works all the same.
    upper->setPosition(120, 100);
    menu_->addChild(upper, 1);
    driver_.tap(Vec2(110, 100));  // on both
    EXPECT_EQ(upperFired, 1);
    EXPECT_EQ(fired_, 0);
    driver_.tap(Vec2(65, 100));  // only on the lower one
    EXPECT_EQ(fired_, 1);
}

TEST_F(InputTest, ToggleShowsItsNextItemBeforeItCallsBack) {
    auto* off = engine::MenuItemSprite::create(box(50, 50), box(50, 50));
    auto* on = engine::MenuItemSprite::create(box(60, 60), box(60, 60));
    std::vector<std::pair<unsigned int, engine::MenuItem*>> seen;  // index, shown child
    // Declared before it is created, so that the callback can refer to it; the callback first runs
    // at a tap, when the pointer is set.
    engine::MenuItemToggle* toggle = nullptr;
    toggle = engine::MenuItemToggle::createWithCallback(
        [&](engine::Ref* sender) {
            ASSERT_EQ(sender, toggle);
            engine::MenuItem* shown = nullptr;
            // Keeps the last child that is a menu item. The toggle holds one child at a time, as
            // checked below, so that is the item shown.
            for (const auto& child : toggle->getChildren())
                shown = dynamic_cast<engine::MenuItem*>(child.get());
            seen.emplace_back(toggle->getSelectedIndex(), shown);
        },
        off, on);
    // Starts at the second item, whose 60 × 60 size the toggle takes on. This does not call back:
    // the two entries seen later come from the two taps.
    toggle->setSelectedIndex(1);
    toggle->setPosition(240, 400);
    auto* menu = engine::Menu::createWithItem(toggle);
    menu->setPosition(Vec2::ZERO);
    screen_->addChild(menu);
    EXPECT_EQ(toggle->getContentSize(), engine::Size(60, 60));

    driver_.tap(Vec2(240, 400));
    driver_.tap(Vec2(240, 400));

    ASSERT_EQ(seen.size(), 2u);
    // From index 1 the first tap wraps round to 0 and the second goes on to 1. Each callback
    // already sees the new index and the new child, not those from before the tap.
    EXPECT_EQ(seen[0], std::make_pair(0u, static_cast<engine::MenuItem*>(off)));
    EXPECT_EQ(seen[1], std::make_pair(1u, static_cast<engine::MenuItem*>(on)));
    EXPECT_EQ(toggle->getChildrenCount(), 1u);

    // A disabled toggle neither calls back nor moves on, so the index stays at 1.
    toggle->setEnabled(false);
    driver_.tap(Vec2(240, 400));
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(toggle->getSelectedIndex(), 1u);
}

}  // namespace
}  // namespace inputtest
