/*
 * Builds the sprite for one symbol identifier and plays its named animations. The identifier's
 * parity decides between a symbol picture and the shared empty one, and the current machine's
 * prefix completes the frame name. Starting and stopping an animation both go back to the
 * remembered normal frame, so a symbol does not stay lit. A placeholder has neither that frame nor
 * animations, which turns those calls into no-ops for it.
 */
#include "UI/SlotItem.h"

#include "GameUtils.h"
#include "SlotsDataManager.h"
#include "engine/scene/Animation.h"
#include "engine/scene/Layer.h"
#include "engine/scene/SpriteFrameCache.h"

using namespace engine;

namespace {

// Even identifiers are symbols and odd ones are blanks: 6 leads to the "_slot_6.png" name, 7 to
// "_emptySlot.png".
bool isEven(int identifier) {
    return (identifier & 1) == 0;
}

}  // namespace

std::string SlotItem::normalFrameName(int identifier) {
    std::string prefix = SlotsDataManager::sharedManager()->getSpinPrefix();
    if (!isEven(identifier)) return GameUtils::getStdStringWithFormat("%s_emptySlot.png", prefix.c_str());
    return GameUtils::getStdStringWithFormat("%s_slot_%d.png", prefix.c_str(), identifier);
}

std::string SlotItem::litFrameName(int identifier) {
    std::string prefix = SlotsDataManager::sharedManager()->getSpinPrefix();
    // A blank has the same name lit as normal, so its "lit" animation runs without a visible
    // change.
    if (!isEven(identifier)) return GameUtils::getStdStringWithFormat("%s_emptySlot.png", prefix.c_str());
    return GameUtils::getStdStringWithFormat("%s_slot_%d_lit.png", prefix.c_str(), identifier);
}

SlotItem* SlotItem::createWithSlotItemId(int identifier) {
    SpriteFrameCache& cache = SpriteFrameCache::getInstance();
    SpriteFrame* normal = cache.getSpriteFrameByName(normalFrameName(identifier));
    if (!normal) return nullptr;
    SlotItem* item = new SlotItem();
    if (!item->initWithSpriteFrame(normal)) {
        // Not yet autoreleased at this point, so a failed item must be deleted by hand.
        delete item;
        return nullptr;
    }
    item->m_model = SlotsDataManager::sharedManager()->getSlotItemModelWithID(identifier);
    item->normalFrame_ = normal;
    item->autorelease();

    // A missing lit picture leaves an animation of the frames that exist.
    std::vector<SpriteFrame*> frames{normal};
    if (SpriteFrame* lit = cache.getSpriteFrameByName(litFrameName(identifier))) frames.push_back(lit);
    // Each frame lasts 0.4 seconds, so a symbol with both pictures blinks in a cycle of 0.8
    // seconds. The single loop given here is replaced by the endless one below.
    Animation* animation = Animation::createWithSpriteFrames(frames, 0.4f, 1);
    animation->setRestoreOriginalFrame(true);
    animation->setLoops(kAnimationLoopForever);
    item->addAnimation(Animate::create(animation), "lit");
    return item;
}

SlotItem* SlotItem::createPlaceholder(int identifier) {
    SlotItem* item = new SlotItem();
    if (!item->init()) {
        delete item;
        return nullptr;
    }
    item->autorelease();
    item->m_model = SlotsDataManager::sharedManager()->getSlotItemModelWithID(identifier);
    item->placeholder_ = true;
    item->setContentSize(Size(kSymbolWidth, kSymbolHeight));
    constexpr float kInset = 8.0f;
    // The inset leaves a gap of 8 on each side: a box of 104 by 40 within the 120 by 56 symbol.
    LayerColor* box =
        LayerColor::create(Color4B(255, 0, 255, 255), kSymbolWidth - 2 * kInset, kSymbolHeight - 2 * kInset);
    box->setPosition(kInset, kInset);
    item->addChild(box);
    return item;
}

SlotItem::~SlotItem() = default;

void SlotItem::addAnimation(Action* animation, std::string name) {
    m_animations[name] = animation;
}

void SlotItem::startAnimation(std::string name) {
    auto found = m_animations.find(name);
    if (found == m_animations.end() || !found->second) return;
    Action* animation = found->second.get();
    // The stored action object is reused, so a run still in progress has to end before it is
    // started again.
    stopAction(animation);
    if (normalFrame_) setSpriteFrame(normalFrame_.get());
    runAction(animation);
}

void SlotItem::stopAnimation(std::string name) {
    auto found = m_animations.find(name);
    if (found == m_animations.end() || !found->second) return;
    stopAction(found->second.get());
    // The animation may have been stopped on the lit picture.
    if (normalFrame_) setSpriteFrame(normalFrame_.get());
}

// Turns the record's sign into a code: 1 stays 1, -1 becomes 2, and anything else, or no record,
// gives 0.
int SlotItem::getNudgeType() {
    if (!m_model) return 0;
    if (m_model->nudge == 1) return 1;
    if (m_model->nudge == -1) return 2;
    return 0;
}

int SlotItem::getItemID() {
    return m_model ? m_model->identifier : 0;
}
