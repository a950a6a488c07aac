// The reel symbol sprite and the counting label on their own.

#include "SlotsDataManager.h"
#include "SlotsFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;
using slotstest::SlotScreenTest;

namespace {

// Loads the symbol sheet without opening a slot screen, so sprites can be built directly. Tests
// that need other symbol records apply their own machine tables through rules_ before creating any
// sprite.
class SymbolSprite : public SlotScreenTest {
protected:
    SymbolSprite() {
        rules_ = SlotsDataManager::sharedManager();
        // EXPECT is used because ASSERT returns from the function on failure, which a constructor
        // does not allow.
        EXPECT_TRUE(SpriteFrameCache::getInstance().addSpriteFramesWithFile("Delux_Slots.plist").ok());
    }
    // Returns the cache's own frame, so the tests compare pointers: a sprite passes only if it
    // uses that very frame object.
    static SpriteFrame* frame(const std::string& name) {
        return SpriteFrameCache::getInstance().getSpriteFrameByName(name);
    }
    // The shared manager, not owned by the fixture.
    SlotsDataManager* rules_;
};

// Counts how often a label reports that it has finished, to tell one report from none or from
// repeated ones.
struct Counted final : CountLabelDelegate {
    void animationCompleteCallBack() override { ++calls; }
    int calls = 0;
};

// Ticks a label until it stops counting; returns the texts shown by the ticks that changed it.
std::vector<std::string> tickToEnd(CountLabel* label, int limit = 200) {
    std::vector<std::string> shown;
    // The limit keeps a label that never reaches its target from hanging the test; a shortened or
    // overlong list then fails the caller's checks.
    for (int tick = 0; tick < limit && label->isCounting(); ++tick) {
        const std::string before = label->getString();
        label->animateLabel(0.01f);
        if (label->getString() != before) shown.push_back(label->getString());
    }
    return shown;
}

}  // namespace

TEST_F(SymbolSprite, PicturesFollowTheMachinePrefixAndTheIdentifier) {
    ASSERT_EQ(rules_->getSpinPrefix(), "Delux");
    EXPECT_EQ(SlotItem::normalFrameName(4), "Delux_slot_4.png");
    EXPECT_EQ(SlotItem::litFrameName(4), "Delux_slot_4_lit.png");
    // Identifier 5 is the blank: its normal and lit names are the same picture, so lighting it
    // shows no change.
    EXPECT_EQ(SlotItem::normalFrameName(5), "Delux_emptySlot.png");
    EXPECT_EQ(SlotItem::litFrameName(5), "Delux_emptySlot.png");
    SlotItem* symbol = SlotItem::createWithSlotItemId(4);
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_4.png"));
    EXPECT_EQ(symbol->getItemID(), 4);
    EXPECT_EQ(symbol->getModel(), rules_->getSlotItemModelWithID(4));
    SlotItem* blank = SlotItem::createWithSlotItemId(5);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->getSpriteFrame(), frame("Delux_emptySlot.png"));
    EXPECT_EQ(blank->getItemID(), 5);
    // A picture the sheet lacks makes no sprite.
    EXPECT_EQ(SlotItem::createWithSlotItemId(66), nullptr);
}

TEST_F(SymbolSprite, LitBlinksBetweenTheNormalAndTheLitPicture) {
    SlotItem* symbol = SlotItem::createWithSlotItemId(12);
    ASSERT_NE(symbol, nullptr);
    driver_.runNode(symbol);
    symbol->startAnimation("lit");
    // The switch to the lit picture falls between the two checks, at 12 frames and at 36 frames
    // after the start.
    driver_.step(12);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12.png"));
    driver_.step(24);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12_lit.png"));
    // Starting it again leaves one animation, begun again from the normal picture.
    symbol->startAnimation("lit");
    // The restart happens while the lit picture is up. The normal picture must return before any
    // frame is stepped, and the same 12 and 36 frame checks must hold again from this moment.
    EXPECT_EQ(symbol->getNumberOfRunningActions(), 1u);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12.png"));
    driver_.step(12);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12.png"));
    driver_.step(24);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12_lit.png"));
    // It loops until stopped; stopping puts the normal picture back.
    driver_.step(240);
    EXPECT_EQ(symbol->getNumberOfRunningActions(), 1u);
    symbol->stopAnimation("lit");
    EXPECT_EQ(symbol->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12.png"));
    // Stopping what does not run, or names never stored, changes nothing.
    symbol->stopAnimation("lit");
    // "spin" is a name with no stored animation, so starting it must not add an action either.
    symbol->startAnimation("spin");
    symbol->stopAnimation("spin");
    EXPECT_EQ(symbol->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(symbol->getSpriteFrame(), frame("Delux_slot_12.png"));
}

TEST_F(SymbolSprite, NudgeTypeFollowsTheRecord) {
    testsupport::MachineBuilder machine = slotstest::twentyPositionMachine();
    machine.symbol(4, {{"type", 4}, {"nudge", 1}});
    machine.symbol(6, {{"type", 6}, {"nudge", -1}});
    machine.symbol(8, {{"type", 8}, {"nudge", 2}});
    rules_->applyMachineTables("Delux", machine.build(), false);
    // A nudge of 1 gives type 1 and -1 gives type 2; any other value, such as 2, gives 0. Symbols
    // 10 and 5 keep the records of the base machine and also give 0.
    const std::pair<int, int> cases[] = {{4, 1}, {6, 2}, {8, 0}, {10, 0}, {5, 0}};
    for (const auto& [identifier, type] : cases) {
        SlotItem* item = SlotItem::createWithSlotItemId(identifier);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getNudgeType(), type) << identifier;
    }
}

TEST_F(SymbolSprite, APlaceholderHasASymbolsSizeAndTheRecord) {
    // 66 is the identifier for which createWithSlotItemId returns null, so a placeholder can take
    // the place of a symbol that has no picture. It keeps the identifier and the size of a real
    // symbol.
    SlotItem* placeholder = SlotItem::createPlaceholder(66);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_TRUE(placeholder->isPlaceholder());
    EXPECT_EQ(placeholder->getItemID(), 66);
    EXPECT_EQ(placeholder->getContentSize(), Size(SlotItem::kSymbolWidth, SlotItem::kSymbolHeight));
    ASSERT_EQ(placeholder->getChildrenCount(), 1u);
    EXPECT_EQ(placeholder->getChildren().front()->getColor(), Color3B(255, 0, 255));
    // A placeholder has no pictures to switch between, so the call must be accepted without
    // starting an action.
    placeholder->startAnimation("lit");
    EXPECT_EQ(placeholder->getNumberOfRunningActions(), 0u);
}

TEST_F(SymbolSprite, CountingUpMovesByUpToTwoStepsATick) {
    CountLabel* label = CountLabel::createWithTTF(0.0, "AgencyFB-Bold.ttf", 23.7f, Size::ZERO,
                                                  TextHAlignment::CENTER, TextVAlignment::CENTER);
    ASSERT_NE(label, nullptr);
    // Until setCount is first called the text is the plain number with six decimals; the grouped
    // whole-number form comes only with setCount.
    EXPECT_EQ(label->getString(), "0.000000");
    // The font size loses its fraction: 23.7 becomes 23, not 24.
    EXPECT_EQ(label->getTTFConfig().fontSize, 23.0f);
    Counted delegate;
    label->setDelegate(&delegate);
    label->setCount(1234567, true);
    std::vector<std::string> shown = tickToEnd(label);
    // The first tick adds 1,000,000 and 10,000, the next two add 100,000 and 10,000 each, reaching
    // 1,230,000. After that there is one step a tick: 4 of 1,000, 5 of 100, 6 of 10 and 7 of 1.
    // That makes 3 + 4 + 5 + 6 + 7 = 25 texts.
    ASSERT_EQ(shown.size(), 25u);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"1,010,000", "1,120,000", "1,230,000", "1,231,000"}));
    EXPECT_EQ(shown.back(), "1,234,567");
    EXPECT_EQ(delegate.calls, 1);

    // Setting without animation gives a known start, so the following count runs from 0 and not
    // from the last total.
    label->setCount(0, false);
    label->setCount(25, true);
    EXPECT_EQ(tickToEnd(label), (std::vector<std::string>{"10", "20", "21", "22", "23", "24", "25"}));
    // Exactly 10 away is ten steps of one; 11 is one of ten and one of one.
    label->setCount(35, true);
    EXPECT_EQ(tickToEnd(label).size(), 10u);
    label->setCount(46, true);
    EXPECT_EQ(tickToEnd(label), (std::vector<std::string>{"45", "46"}));
}

TEST_F(SymbolSprite, CountingDownMovesByOneStepATick) {
    CountLabel* label = CountLabel::createWithTTF(0.0, "AgencyFB-Bold.ttf", 23.0f, Size::ZERO,
                                                  TextHAlignment::CENTER, TextVAlignment::CENTER);
    ASSERT_NE(label, nullptr);
    label->setCount(1234567, false);
    label->setCount(1, true);
    std::vector<std::string> shown = tickToEnd(label);
    // Unlike counting up, the first tick takes off 1,000,000 alone, with no smaller step added to
    // it.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4),
              (std::vector<std::string>{"234,567", "134,567", "34,567", "24,567"}));
    // 1 + 2 + 3 + 4 + 5 + 6 steps, then 6 of one (7 ... 1).
    EXPECT_EQ(shown.size(), 27u);
    EXPECT_EQ(shown.back(), "1");

    // Down to 0 goes at once, without ticks and without the delegate.
    Counted delegate;
    // Attached only after the long count has ended, so the zero below speaks for the jump to 0
    // alone.
    label->setDelegate(&delegate);
    label->setCount(500, false);
    label->setCount(0, true);
    EXPECT_EQ(label->getString(), "0");
    EXPECT_FALSE(label->isCounting());
    EXPECT_EQ(delegate.calls, 0);
}

TEST_F(SymbolSprite, SetCountDropsTheFractionAndContinuesFromWhatIsShown) {
    CountLabel* label = CountLabel::createWithTTF(0.0, "AgencyFB-Bold.ttf", 23.0f, Size::ZERO,
                                                  TextHAlignment::CENTER, TextVAlignment::CENTER);
    ASSERT_NE(label, nullptr);
    label->setCount(99.9, false);
    EXPECT_EQ(label->getString(), "99");
    label->setCount(5000, true);
    // A tick moves the label even when told that no time has passed: the step depends on the
    // distance left, not on the argument.
    label->animateLabel(0);
    label->animateLabel(0);
    const double reached = label->getShownCount();
    EXPECT_GT(reached, 99);
    EXPECT_LT(reached, 5000);
    label->setCount(200, true);
    // Changing the target in mid-count must not move the number shown. Here the new target lies
    // below it, so the label turns round and counts down from where it is.
    EXPECT_EQ(label->getShownCount(), reached);
    std::vector<std::string> shown = tickToEnd(label);
    EXPECT_EQ(shown.back(), "200");
    // Driven by the scheduler: every 0.01 s.
    driver_.runNode(label);
    label->setCount(1000, true);
    // The label must be running for the scheduler to tick it. If larger steps stop short of an
    // exact fit as they do at 10, the way from 200 to 1,000 takes 7 + 9 + 10 = 26 ticks, or 0.26
    // seconds, which fits into these 30 frames.
    driver_.step(30);
    EXPECT_EQ(label->getString(), "1,000");
}

TEST_F(SymbolSprite, ACountingLabelNeedsItsFont) {
    // Creation as a whole fails with null when the font cannot be loaded, so callers have to check
    // the pointer before using it. The capture is in place before the call that fails.
    LogCapture log;
    EXPECT_EQ(CountLabel::createWithTTF(0.0, "NoSuchFont.ttf", 23.0f, Size::ZERO, TextHAlignment::CENTER,
                                        TextVAlignment::CENTER),
              nullptr);
}
