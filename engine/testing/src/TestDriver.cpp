/*
 * Runs the engine frame by frame under a test's control, with recorders installed as its services.
 * Input methods queue an event and then step one frame, so a gesture costs frames as well as
 * events. Look-ups walk the tree below a given node or the current scene. The Director, the event
 * dispatcher and the sprite frame cache are shared by the whole process, which is why the driver
 * resets state at both ends of its life.
 */
#include "engine/testing/TestDriver.h"

#include <cmath>

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TransitionFade.h"
#include "engine/scene/View.h"

namespace engine::testing {

TestDriver::TestDriver() {
    Director::getInstance().reset();
    EventDispatcher::getInstance().reset();
    // The clock and the random source stay those the test chose.
    Services services = ScopedServices::installed();
    platform_ = std::make_shared<RecordingPlatform>();
    // services is a copy of what is installed now. Only the platform changes here; the backend
    // then puts its own recorders over three more members.
    services.platform = platform_;
    backend_ = std::make_unique<RecordingBackend>(std::move(services));
    View* view = View::create("test", Size(480, 854));
    view->setDesignResolutionSize(480, 854, ResolutionPolicy::EXACT_FIT);
    Director::getInstance().setView(view);
    EventDispatcher::getInstance().attachToDirector();
}

// The backend goes last, so that nodes destroyed by the resets or by draining the pool still find
// the recorders installed.
TestDriver::~TestDriver() {
    Director::getInstance().reset();
    EventDispatcher::getInstance().reset();
    SpriteFrameCache::getInstance().removeSpriteFrames();
    AutoreleasePool::current().drain();
    backend_.reset();
}

// A first scene has to be started and a later one replaces it, so tests can call this at any time.
// A null scene is ignored.
void TestDriver::runScene(Scene* scene) {
    if (!scene) return;
    if (Director::getInstance().getRunningScene()) {
        Director::getInstance().replaceScene(scene);
    } else {
        Director::getInstance().runWithScene(scene);
    }
}

Scene* TestDriver::runNode(Node* node) {
    Scene* scene = Scene::create();
    if (node) scene->addChild(node);
    runScene(scene);
    return scene;
}

// During a transition the Director runs the transition itself, so the incoming scene is returned
// in its place. The result is null when nothing runs.
Scene* TestDriver::scene() const {
    Scene* running = Director::getInstance().getRunningScene();
    if (auto* transition = dynamic_cast<TransitionScene*>(running)) return transition->getInScene();
    return running;
}

// --- time ----------------------------------------------------------------------------

void TestDriver::step(int frames) {
    for (int i = 0; i < frames; ++i) {
        ++frames_;
        if (clock_) {
            // From the frame count, so that 60 frames are exactly one second on the clock.
            const uint64_t since = frames_ - clockStartFrame_;
            // Rounding the total keeps errors from adding up: three frames give 50000
            // microseconds, where three rounded steps of 16667 would give 50001. The clock is set
            // before mainLoop(), so code in the frame reads the new time.
            clock_->setMicroseconds(clockStartMicros_ +
                                    static_cast<int64_t>(std::llround(since * 1e6 / 60.0)));
        }
        Director::getInstance().mainLoop(kFrame);
    }
}

// Rounds to the nearest frame: 0.5 seconds is 30 frames, while 0.008 seconds is 0.48 of a frame
// and runs none.
void TestDriver::advance(double seconds) {
    if (seconds > 0) step(static_cast<int>(std::llround(seconds * 60.0)));
}

// Time is counted from the clock's present reading and the present frame, so earlier frames do not
// move it. Null lets go of the clock.
void TestDriver::followClock(ManualWallClock* clock) {
    clock_ = clock;
    clockStartFrame_ = frames_;
    clockStartMicros_ = clock ? clock->nowMicroseconds() : 0;
}

// --- touches ---------------------------------------------------------------------------

void TestDriver::touchDown(const Vec2& point, int id) {
    EventDispatcher::getInstance().queueTouchBegan(id, point);
    step();
}

void TestDriver::touchMove(const Vec2& point, int id) {
    EventDispatcher::getInstance().queueTouchMoved(id, point);
    step();
}

void TestDriver::touchUp(const Vec2& point, int id) {
    EventDispatcher::getInstance().queueTouchEnded(id, point);
    step();
}

void TestDriver::touchCancel(const Vec2& point, int id) {
    EventDispatcher::getInstance().queueTouchCancelled(id, point);
    step();
}

void TestDriver::tap(const Vec2& point, int id) {
    touchDown(point, id);
    touchUp(point, id);
}

// Takes count + 2 frames: one for the press, count moves and one for the release. From (0, 0) to
// (100, 0) in 4 steps the moves land on x = 25, 50, 75 and 100, so the touch is already at its end
// when it lifts. Fewer than one step counts as one.
void TestDriver::drag(const Vec2& from, const Vec2& to, int steps, int id) {
    touchDown(from, id);
    const int count = steps < 1 ? 1 : steps;
    for (int i = 1; i <= count; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(count);
        touchMove(from + (to - from) * t, id);
    }
    touchUp(to, id);
}

Vec2 TestDriver::centreOf(const Node* node) {
    if (!node) return Vec2::ZERO;
    const Size& size = node->getContentSize();
    return node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2));
}

// Null is turned away here because centreOf() would answer with the origin and the tap would land
// there. True means that the tap was sent, not that the node reacted to it.
bool TestDriver::tapNode(const Node* node) {
    if (!node) return false;
    tap(centreOf(node));
    return true;
}

// --- keys ------------------------------------------------------------------------------------

void TestDriver::pressKey(EventKeyboard::KeyCode key) {
    EventDispatcher::getInstance().queueKeyPressed(key);
    step();
}

void TestDriver::releaseKey(EventKeyboard::KeyCode key) {
    EventDispatcher::getInstance().queueKeyReleased(key);
    step();
}

void TestDriver::typeKey(EventKeyboard::KeyCode key) {
    pressKey(key);
    releaseKey(key);
}

// --- look-ups ---------------------------------------------------------------------------------

Node* TestDriver::findFirst(Node* root, const std::function<bool(const Node&)>& test) const {
    Node* start = root ? root : scene();
    if (!start) return nullptr;
    if (test(*start)) return start;
    for (const auto& child : start->getChildren()) {
        if (Node* found = findFirst(child.get(), test)) return found;
    }
    return nullptr;
}

Node* TestDriver::findByMember(const std::string& memberName, Node* root) const {
    return findFirst(root, [&](const Node& n) { return LayoutReader::memberNameOf(&n) == memberName; });
}

Node* TestDriver::findByName(const std::string& name, Node* root) const {
    return findFirst(root, [&](const Node& n) { return n.getName() == name; });
}

Node* TestDriver::findByTag(int tag, Node* root) const {
    return findFirst(root, [&](const Node& n) { return n.getTag() == tag; });
}

}  // namespace engine::testing
