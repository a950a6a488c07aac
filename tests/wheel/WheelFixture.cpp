/*
 * Puts the wheel screen over a running plain screen and drives it by touches and frames. The
 * constructor must run the plain screen first, because open lays the wheel on it, and script has
 * to come before the press that draws the number.
 */
#include "WheelFixture.h"

#include <cmath>

#include "engine/scene/Sprite.h"

namespace wheeltest {

WheelTest::WheelTest() {
    screen_ = testsupport::countingScreen(screenTouches_, &screenKeys_);
    driver_.runNode(screen_.get());
}

ScriptedRandomSource& WheelTest::script(std::deque<long> draws, uint64_t seed) {
    ScriptedRandomSource& installed = scripted_.install(seed);
    for (long draw : draws) installed.queueLrand48(draw);
    return installed;
}

WheelMiniGameUI* WheelTest::open(bool withDelegate) {
    WheelMiniGameUI* screen = WheelMiniGameUI::createWheelMiniGameUI();
    if (!screen) return nullptr;
    if (withDelegate) screen->setDelegate(&delegate_);
    testsupport::layOver(driver_, screen_.get(), screen);
    return screen;
}

engine::Sprite* WheelTest::wheel(engine::Node* root) const {
    return driver_.findMember<engine::Sprite>("m_wheel", root);
}

void WheelTest::tapSpin() {
    engine::Node* button = spinButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(driver_.tapNode(button));
}

void WheelTest::runFor(double seconds, float step) {
    // Rounds up so the whole time is covered; the tiny subtraction keeps division noise from
    // adding a frame. 11 s at 0.5 makes 22 frames.
    const int steps = static_cast<int>(std::ceil(seconds / step - 1e-9));
    for (int i = 0; i < steps; ++i) driver_.director().mainLoop(step);
}

}  // namespace wheeltest
