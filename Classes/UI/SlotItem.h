#pragma once

#include <map>
#include <string>

#include "SlotItemModel.h"
#include "engine/scene/Action.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"

/// The sprite of one reel-strip position: its symbol's picture (the empty-slot picture for a
/// blank), the symbol's record, and named animations, of which "lit" blinks the lit picture.
class SlotItem : public engine::Sprite {
public:
    /// Width and height of a symbol picture in points.
    static constexpr float kSymbolWidth = 120.0f;
    static constexpr float kSymbolHeight = 56.0f;

    /// A new sprite for the identifier; null when its normal picture is not in the sprite-frame cache.
    static SlotItem* createWithSlotItemId(int identifier);
    /// A magenta box of a symbol's size that stands in for an identifier whose picture is missing,
    /// so a broken sheet shows where it is broken instead of bringing the screen down.
    static SlotItem* createPlaceholder(int identifier);
    /// Normal and lit picture names of an identifier on the current machine.
    static std::string normalFrameName(int identifier);
    static std::string litFrameName(int identifier);

    ~SlotItem() override;

    /// Stores the animation under the name, replacing (and letting go of) one stored there.
    void addAnimation(engine::Action* animation, std::string name);
    /// (Re)starts the named animation from its first frame; unknown names do nothing.
    void startAnimation(std::string name);
    /// Stops the named animation and puts the normal picture back; unknown names do nothing.
    void stopAnimation(std::string name);
    /// 1 when the symbol is lifted onto the pay line from below, 2 when it drops from above, else 0.
    int getNudgeType();
    int getItemID();
    /// The symbol's record (a default record for blanks and undefined identifiers).
    SlotItemModel* getModel() const { return m_model; }
    /// Whether this sprite stands in for a missing picture.
    bool isPlaceholder() const { return placeholder_; }
    /// The bounce kept for its reel's stops; null until one is kept.
    engine::Action* getStopBounce() const { return m_stopBounce.get(); }
    /// Keeps the bounce to run again at the reel's later stops.
    void keepStopBounce(engine::Action* bounce) { m_stopBounce = bounce; }

private:
    SlotItemModel* m_model = nullptr;
    std::map<std::string, engine::RefPtr<engine::Action>> m_animations;
    engine::RefPtr<engine::SpriteFrame> normalFrame_;
    engine::RefPtr<engine::Action> m_stopBounce;
    bool placeholder_ = false;
};
