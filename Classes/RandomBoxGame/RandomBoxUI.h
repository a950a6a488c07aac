#pragma once

#include <array>

#include "RandomBoxGame/RandomBoxUIDelegate.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/SelectorResolver.h"

/// The random box pick: four closed boxes, the player opens two, each shows a multiplier drawn
/// without repetition from 2, 4, 6, 8, 10 and 15. Three seconds after the second box the sum goes
/// to the delegate and the screen removes itself. It swallows every touch while it is shown.
///
/// Opening it from a screen that implements RandomBoxUIDelegate:
///
///     if (RandomBoxUI* box = RandomBoxUI::createRandomBoxUI()) {
///         box->setDelegate(this);
///         addChild(box, kPopupZOrder);
///     }
class RandomBoxUI : public engine::Layer, public engine::MemberAssigner, public engine::SelectorResolver {
public:
    /// Tag of the first box in the layout; the boxes carry 31 to 34.
    static constexpr int kFirstBoxTag = 31;
    static constexpr int kBoxCount = 4;
    static constexpr int kRewardCount = 6;
    /// Boxes that end the game.
    static constexpr int kBoxesToOpen = 2;
    /// Seconds from the second box to the report.
    static constexpr float kReportDelay = 3.0f;

    static RandomBoxUI* create() { return engine::createAutoreleased<RandomBoxUI>(); }
    /// Builds a new, unattached screen from the layout "RandomBoxUI"; null when the layout cannot be
    /// read or lacks one of its four boxes (the reason is logged).
    static RandomBoxUI* createRandomBoxUI();

    /// Who is told the total; not owned, may stay null (then nothing is credited).
    void setDelegate(RandomBoxUIDelegate* delegate) { m_delegate = delegate; }
    /// The bet the prize is multiplied by, for the banner that announces it (0: unknown).
    void setPrizeBet(int bet) { m_prizeBet = bet; }
    RandomBoxUIDelegate* getDelegate() const { return m_delegate; }

    bool init() override;
    void onEnter() override;
    void onExit() override;
    void onKeyReleased(engine::EventKeyboard::KeyCode keyCode, engine::Event* event) override;

    bool onAssignMember(engine::Ref* target, const char* name, engine::Node* node) override;
    engine::MenuCallback onResolveMenuItemSelector(engine::Ref* target, const char* name) override;

    /// Handler of the four boxes ("RandomBoxSelector"): opens the pressed box if it is still closed.
    void randomBoxSelector(engine::Ref* sender);
    /// Index (0 to 5) of a multiplier not drawn yet, from lrand48.
    int getRandomReward();
    /// Shows the multiplier's picture ("<value>x.png") as the item's normal and selected images.
    void setBoxImage(engine::MenuItemImage* item, int value);
    /// After the second box: locks every box and schedules the report.
    void checkForTotalReward();
    /// Reports the total to the delegate and removes the screen.
    void removeUI(float dt);

    /// Sum of the multipliers opened so far.
    int getTotalReward() const { return m_totalReward; }
    /// Boxes opened so far.
    int getOpenedCount() const { return m_openedCount; }
    /// Whether the box of that index (0 to 3) can still be opened.
    bool isBoxClosed(int index) const {
        return index >= 0 && index < kBoxCount && m_boxStates[static_cast<std::size_t>(index)] == 1;
    }

private:
    RandomBoxUIDelegate* m_delegate = nullptr;
    int m_prizeBet = 0;
    std::array<int, kRewardCount> m_rewards{2, 4, 6, 8, 10, 15};
    std::array<int, kBoxCount> m_boxStates{1, 1, 1, 1};
    int m_totalReward = 0;
    int m_openedCount = 0;
    engine::RefPtr<engine::MenuItemImage> m_Box1;
    engine::RefPtr<engine::MenuItemImage> m_Box2;
    engine::RefPtr<engine::MenuItemImage> m_Box3;
    engine::RefPtr<engine::MenuItemImage> m_Box4;
    engine::RefPtr<engine::EventListenerTouchOneByOne> m_touchListener;
};

class RandomBoxUIBuilderLoader : public engine::NodeLoaderFor<RandomBoxUI> {
public:
    static RandomBoxUIBuilderLoader* loader() {
        return engine::createAutoreleased<RandomBoxUIBuilderLoader>();
    }
};
