// The double-earning popup: the offer shown on entry with its three buttons, the two
// confirmations chosen by the time left, and their close buttons. Touches: tests/overlays.

#include "AdsManager.h"
#include "DoubleEarning/DoubleEarningUI.h"
#include "NativeBridge/NativeMessages.h"
#include "PopupsFixture.h"
#include "engine/scene/Label.h"
#include "engine/scene/MenuItem.h"

namespace popupstest {
namespace {

// Drives the popup with real taps and with direct calls to updateUI, then checks which of its
// three parts shows, what the two minute labels read and what was sent to the platform. The
// constructor puts a plain screen up first, because open() lays the popup over screen_ and
// isOpen() takes that parent as the sign that the popup is still there. Confirmations go through
// confirm(), which opens the popup and only then calls updateUI; one test reverses that order on
// purpose. Lookups go by member name or tag inside the popup, and buttons are searched within one
// part because the parts share tags.
class DoubleEarningPopupTest : public PopupsTest {
protected:
    DoubleEarningPopupTest() { screen_ = showPlainScreen(); }

    /// Builds the popup and adds it over the screen as the slot screen does; one frame runs.
    DoubleEarningUI* open() {
        DoubleEarningUI* popup = DoubleEarningUI::createDoubleEarningUI();
        // The null goes back to the test, which stops at its own ASSERT_NE instead of laying
        // nothing over the screen.
        if (!popup) return nullptr;
        testsupport::layOver(driver_, screen_, popup);
        return popup;
    }
    /// The confirmation for the seconds left, filled after entry as the slot screen does.
    DoubleEarningUI* confirm(int seconds) {
        DoubleEarningUI* popup = open();
        if (popup) popup->updateUI(seconds);
        driver_.step();
        return popup;
    }

    bool visible(DoubleEarningUI* popup, const char* name) const {
        engine::Node* node = driver_.findByMember(name, popup);
        // Reads the node's own flag, and a member that isn't found counts as not visible.
        return node && node->isVisible();
    }
    std::string text(DoubleEarningUI* popup, const char* name) const {
        auto* label = driver_.findMember<engine::Label>(name, popup);
        // The marker turns an absent label into a readable mismatch in the comparison instead of a
        // null dereference.
        return label ? label->getString() : "<missing>";
    }
    /// The button with the tag inside the member's part of the popup.
    engine::Node* button(DoubleEarningUI* popup, const char* part, int tag) const {
        engine::Node* root = driver_.findByMember(part, popup);
        // Searching from the part's root matters because kTagNoThanks and kTagClose can sit in the
        // offer and in a confirmation at once.
        return root ? driver_.findByTag(tag, root) : nullptr;
    }
    // Reads the popup itself, so a test that expects it to close must hold a RefPtr to it.
    bool isOpen(DoubleEarningUI* popup) const { return popup->getParent() == screen_; }

    engine::Layer* screen_ = nullptr;
};

TEST_F(DoubleEarningPopupTest, EnteringShowsTheOffer) {
    DoubleEarningUI* popup = open();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(visible(popup, "m_popup"));
    EXPECT_FALSE(visible(popup, "m_New10Minutes"));
    EXPECT_FALSE(visible(popup, "m_10MinAdded"));
    for (const char* name : {"m_TotalMinutesLabel", "m_PreviousMinutesLabel"})
        EXPECT_NE(driver_.findMember<engine::Label>(name, popup), nullptr) << name;
}

TEST_F(DoubleEarningPopupTest, ConfirmationFollowsTheMinutesLeft) {
    // previous and total stay null where added is false; such a case expects the labels to keep
    // their text.
    struct Case {
        int seconds;
        bool added;
        const char* previous;
        const char* total;
    };
    // The seconds already include the ten rewarded minutes and are cut to whole minutes: 719 / 60
    // gives 11, so 11 in total and 11 - 10 = 1 before. 600 and 659 both give 10, which leaves 0
    // before and selects m_New10Minutes.
    const Case cases[] = {
        {600, false, nullptr, nullptr},  // no time was left before the reward
        {659, false, nullptr, nullptr},  // still ten whole minutes
        {660, true, "1", "11"},         {719, true, "1", "11"},
        {1500, true, "15", "25"},       {0, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        DoubleEarningUI* popup = open();
        ASSERT_NE(popup, nullptr);
        // Read before updateUI so that a case without added minutes can show that the labels were
        // left alone, whatever text the layout gave them.
        const std::string previousBefore = text(popup, "m_PreviousMinutesLabel");
        const std::string totalBefore = text(popup, "m_TotalMinutesLabel");
        popup->updateUI(c.seconds);
        driver_.step();
        EXPECT_FALSE(visible(popup, "m_popup")) << c.seconds;
        EXPECT_EQ(visible(popup, "m_10MinAdded"), c.added) << c.seconds;
        EXPECT_EQ(visible(popup, "m_New10Minutes"), !c.added) << c.seconds;
        // The conditional converts only the operand it picks, so the null previous of a case
        // without added minutes is never turned into a string.
        EXPECT_EQ(text(popup, "m_PreviousMinutesLabel"), c.added ? c.previous : previousBefore) << c.seconds;
        EXPECT_EQ(text(popup, "m_TotalMinutesLabel"), c.added ? c.total : totalBefore) << c.seconds;
        // Takes the popup away before the next case opens its own over the same screen.
        popup->removeFromParent();
    }
}

TEST_F(DoubleEarningPopupTest, OfferButtonsCloseAndOnlyTheVideoButtonAsksForAVideo) {
    struct Case {
        int tag;
        std::size_t videos;
    };
    const Case cases[] = {
        {DoubleEarningUI::kTagClose, 0},
        {DoubleEarningUI::kTagWatchVideo, 1},
        {DoubleEarningUI::kTagNoThanks, 0},
    };
    for (bool videoReady : {true, false}) {
        // Without a ready video the button still asks and still closes the offer.
        AdsManager::sharedManager()->videoAdsAvailable = videoReady;
        for (const Case& c : cases) {
            // Cleared before the popup opens, so the size check below also covers anything that
            // opening it would send.
            driver_.platform().clear();
            DoubleEarningUI* popup = open();
            ASSERT_NE(popup, nullptr);
            // The tap takes the popup off its parent, and isOpen() still reads it afterwards; this
            // reference keeps it alive until then.
            engine::RefPtr<DoubleEarningUI> keep(popup);
            engine::Node* pressed = button(popup, "m_popup", c.tag);
            ASSERT_NE(pressed, nullptr) << c.tag;
            ASSERT_TRUE(driver_.tapNode(pressed));
            EXPECT_FALSE(isOpen(popup)) << "tag " << c.tag << " closes the offer at once";
            EXPECT_EQ(sentCount(NativeMessages::ShowVideoAds), c.videos) << c.tag;
            EXPECT_EQ(driver_.platform().messages().size(), c.videos) << "nothing else is sent";
        }
    }
    // The manager is shared and outlives the test, so the flag has to end up false for tests that
    // run later.
    AdsManager::sharedManager()->videoAdsAvailable = false;
}

TEST_F(DoubleEarningPopupTest, ConfirmationsCloseWithTheirOwnButtonAndTheOfferButtonsAreDead) {
    for (int seconds : {600, 1500}) {
        driver_.platform().clear();
        DoubleEarningUI* popup = confirm(seconds);
        ASSERT_NE(popup, nullptr);
        engine::RefPtr<DoubleEarningUI> keep(popup);
        // 600 leaves ten whole minutes and shows m_New10Minutes; 1500 leaves 25 and shows
        // m_10MinAdded.
        const char* part = seconds > 660 ? "m_10MinAdded" : "m_New10Minutes";
        ASSERT_TRUE(visible(popup, part));

        // The hidden offer's buttons are dead: its close button, and the top of its video button
        // (the rest lies under the confirmation's own button).
        engine::Node* offerClose = button(popup, "m_popup", DoubleEarningUI::kTagClose);
        engine::Node* video = button(popup, "m_popup", DoubleEarningUI::kTagWatchVideo);
        ASSERT_NE(offerClose, nullptr);
        ASSERT_NE(video, nullptr);
        driver_.tap(driver_.centreOf(offerClose));
        // The bounding box is in the coordinates of the button's parent, which is why the
        // conversion below goes through getParent(). The point is the middle of the width, 4 units
        // under the top edge.
        const engine::Rect videoBox = video->getBoundingBox();
        driver_.tap(video->getParent()->convertToWorldSpace(
            engine::Vec2(videoBox.getMidX(), videoBox.getMaxY() - 4)));
        EXPECT_EQ(sentCount(NativeMessages::ShowVideoAds), 0u) << seconds;
        EXPECT_TRUE(isOpen(popup)) << seconds;

        // The confirmation's button may carry either tag, so kTagClose is tried when kTagNoThanks
        // isn't found in this part.
        engine::Node* close = button(popup, part, DoubleEarningUI::kTagNoThanks);
        if (!close) close = button(popup, part, DoubleEarningUI::kTagClose);
        ASSERT_NE(close, nullptr) << part;
        EXPECT_TRUE(close->isVisible());
        ASSERT_TRUE(driver_.tapNode(close));
        EXPECT_FALSE(isOpen(popup)) << seconds;
        EXPECT_TRUE(driver_.platform().messages().empty());
    }
}

TEST_F(DoubleEarningPopupTest, ConfirmationFilledBeforeItIsAddedStaysAConfirmation) {
    DoubleEarningUI* popup = DoubleEarningUI::createDoubleEarningUI();
    ASSERT_NE(popup, nullptr);
    // Here the confirmation is chosen before the popup enters the scene, so entering must not
    // bring the offer back.
    popup->updateUI(1500);
    screen_->addChild(popup, kPopupZOrder);
    driver_.step();
    EXPECT_FALSE(visible(popup, "m_popup"));
    EXPECT_TRUE(visible(popup, "m_10MinAdded"));
    EXPECT_EQ(text(popup, "m_TotalMinutesLabel"), "25");
}

TEST_F(DoubleEarningPopupTest, OtherTagsOnlyAnimate) {
    DoubleEarningUI* popup = open();
    ASSERT_NE(popup, nullptr);
    auto* other = engine::MenuItem::create();
    // A tag for which the popup has no action beyond the press animation.
    other->setTag(30);
    popup->popupSelector(other);
    // Checked before any frame runs: the handler shrinks the item at once, and an item without a
    // parent may be released with the pool on a later step.
    EXPECT_LT(other->getScaleX(), 1.0f);
    driver_.step(30);
    EXPECT_TRUE(isOpen(popup));
    EXPECT_TRUE(driver_.platform().messages().empty());
}

}  // namespace
}  // namespace popupstest
