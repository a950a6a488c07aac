#pragma once

#include "engine/base/Variant.h"
#include "engine/scene/Node.h"

/// The bridge messages about rewarded videos that a screen handles.
class VideoAdsDelegate {
public:
    /// "videoAdsStatusUpdate": whether a video can be shown now.
    virtual void videoAdsStatusUpdate(engine::Node* target, const engine::Variant& params) = 0;
    /// "giveRewardForVideoAds": a watched video's reward is earned.
    virtual void giveRewardForVideoAds(engine::Node* target, const engine::Variant& params) = 0;

protected:
    ~VideoAdsDelegate() = default;
};
