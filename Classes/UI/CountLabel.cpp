/*
 * Shows a number and can count towards a new one in timed steps. setCount stores the target and
 * starts the timer, and animateLabel moves the shown value closer on each tick until both are
 * equal, then stops and tells the delegate.
 */
#include "UI/CountLabel.h"

#include <cmath>

#include "GameUtils.h"
#include "engine/base/FileUtils.h"

using namespace engine;

namespace {

constexpr double kCountingInterval = 0.01;
// Both lists must run from large to small, since firstStepBelow takes the first step that fits.
constexpr double kLargeSteps[] = {10000000, 1000000, 100000};
constexpr double kSmallSteps[] = {10000, 1000, 100, 10};

// The first step p for which distance / p is greater than 1, or 0 when there is none.
template <std::size_t N>
double firstStepBelow(double distance, const double (&steps)[N]) {
    for (double step : steps) {
        // Strictly greater, so a step never reaches or passes the target: a distance of 1000 gives
        // 100, and 10 gives 0, which callers turn into single steps.
        if (distance / step > 1) return step;
    }
    return 0;
}

}  // namespace

CountLabel* CountLabel::createWithTTF(double value, const std::string& fontFile, float fontSize,
                                      const Size& dimensions, TextHAlignment hAlignment,
                                      TextVAlignment vAlignment) {
    CountLabel* label = new CountLabel();
    if (!label->init()) {
        delete label;
        return nullptr;
    }
    label->setAlignment(hAlignment, vAlignment);
    // Until autorelease is called the label has no other owner, so each failure path deletes it.
    if (!FileUtils::getInstance().isFileExist(fontFile)) {
        delete label;
        return nullptr;
    }
    TTFConfig config(fontFile, static_cast<float>(static_cast<int>(fontSize)), GlyphCollection::DYNAMIC,
                     nullptr, false, 0);
    if (!label->setTTFConfig(config)) {
        delete label;
        return nullptr;
    }
    label->setDimensions(dimensions.width, dimensions.height);
    label->setString(GameUtils::getStringFromDouble(value));
    label->autorelease();
    return label;
}

CountLabel::~CountLabel() = default;

bool CountLabel::isCounting() const {
    return isScheduled(&CountLabel::animateLabel);
}

void CountLabel::setCount(double value, bool animate) {
    unschedule(&CountLabel::animateLabel);
    // Whole targets let steps of 1 land exactly on the value: 12.9 counts to 12.
    m_targetCount = std::trunc(value);
    if (!animate) {
        m_shownCount = m_targetCount;
        setString(GameUtils::getFormattedStringFromNumber(m_shownCount));
        return;
    }
    // Zero is shown at once even when animation is asked for, and the delegate is not called.
    if (m_targetCount == 0) {
        m_shownCount = 0;
        setString("0");
        return;
    }
    schedule(&CountLabel::animateLabel, static_cast<float>(kCountingInterval));
}

void CountLabel::animateLabel(float /*elapsed*/) {
    if (m_shownCount > m_targetCount) {
        double step = firstStepBelow(m_shownCount - m_targetCount, kLargeSteps);
        if (step == 0) step = firstStepBelow(m_shownCount - m_targetCount, kSmallSteps);
        m_shownCount -= step == 0 ? 1 : step;
    } else if (m_shownCount < m_targetCount) {
        // Counting up adds a large and a small step in one tick, counting down takes only one. A
        // distance of 250000 moves 110000 up but 100000 down.
        m_shownCount += firstStepBelow(m_targetCount - m_shownCount, kLargeSteps);
        double step = firstStepBelow(m_targetCount - m_shownCount, kSmallSteps);
        m_shownCount += step == 0 ? 1 : step;
    } else {
        // Stopped before the delegate runs, so isCounting is already false there and a setCount
        // made in the callback keeps its new timer.
        unschedule(&CountLabel::animateLabel);
        if (m_countDelegate) m_countDelegate->animationCompleteCallBack();
    }
    setString(GameUtils::getFormattedStringFromNumber(m_shownCount));
}
