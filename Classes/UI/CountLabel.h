#pragma once

#include <string>

#include "engine/scene/Label.h"

/// Told when a counting label has reached its number.
class CountLabelDelegate {
public:
    virtual void animationCompleteCallBack() = 0;

protected:
    ~CountLabelDelegate() = default;
};

/// A label that shows a whole number and, given a new one, counts towards it in decimal steps every
/// 0.01 s, showing each value with thousands separators.
class CountLabel : public engine::Label {
public:
    /// A new label showing the value in "%f" form; null when the font file is missing or unusable.
    static CountLabel* createWithTTF(double value, const std::string& fontFile, float fontSize,
                                     const engine::Size& dimensions, engine::TextHAlignment hAlignment,
                                     engine::TextVAlignment vAlignment);
    ~CountLabel() override;

    void setDelegate(CountLabelDelegate* delegate) { m_countDelegate = delegate; }
    /// Shows the value (its integer part) at once, or counts to it from the number shown now.
    void setCount(double value, bool animate);
    /// One counting tick.
    void animateLabel(float elapsed);

    double getTargetCount() const { return m_targetCount; }
    double getShownCount() const { return m_shownCount; }
    /// Whether the label is counting now.
    bool isCounting() const;

private:
    double m_targetCount = 0;
    double m_shownCount = 0;
    CountLabelDelegate* m_countDelegate = nullptr;
};
