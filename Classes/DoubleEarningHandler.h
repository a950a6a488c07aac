#pragma once

#include "engine/base/Ref.h"

/// Decides when the double-earnings offer may be shown: only while a rewarded video is ready,
/// and at most once every five minutes.
class DoubleEarningHandler : public engine::Ref {
public:
    /// The single instance, created on the first call; it lives until the program ends.
    static DoubleEarningHandler* getInstance();

    DoubleEarningHandler() = default;
    ~DoubleEarningHandler() override = default;
    virtual bool init() { return true; }

    bool canShowPopup();
    void updatePopupLastShownTime();
    double getLastPopupShownTime();
};
