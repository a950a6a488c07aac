/*
 * Serves each kind of draw from its own queue, in the order queued, and once that queue is empty
 * from the seeded source, which scripted draws do not advance.
 */
#include "ScriptedRandom.h"

namespace testsupport {

namespace {

template <typename T>
bool takeFront(std::deque<T>& queue, T& value) {
    if (queue.empty()) return false;
    value = queue.front();
    queue.pop_front();
    return true;
}

}  // namespace

uint32_t ScriptedRandom::arc4random() {
    ++arc4randomCalls;
    ++otherCalls;
    uint32_t value = 0;
    return takeFront(arc4_, value) ? value : fallback_.arc4random();
}

long ScriptedRandom::lrand48() {
    ++lrand48Calls;
    long value = 0;
    return takeFront(lrand_, value) ? value : fallback_.lrand48();
}

// A queued value is returned as it is, even outside min to max.
double ScriptedRandom::randomReal(double min, double max) {
    ++otherCalls;
    double value = 0;
    return takeFront(real_, value) ? value : fallback_.randomReal(min, max);
}

void ScriptedRandom::clear() {
    arc4_.clear();
    lrand_.clear();
    real_.clear();
}

}  // namespace testsupport
