// SDL events as the game hears them: mouse and fingers become touches in design points with y up,
// Escape and Backspace are the Back key, and window events become requests of the frame loop.

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/EventDispatcher.h"
#include "engine/scene/EventListenerKeyboard.h"
#include "engine/scene/EventListenerTouchOneByOne.h"
#include "engine/sdl/SdlFrameLoop.h"
#include "engine/sdl/SdlInput.h"
#include "engine/sdl/SdlRenderer.h"

using engine::EventKeyboard;
using engine::Vec2;
using engine::sdl::InputGeometry;
using engine::sdl::SdlInput;
using engine::sdl::WindowRequest;

namespace {

// Feeds hand-built SDL events to SdlInput and checks what the engine's listeners and the frame
// loop get back. The fixture registers one touch and one key listener on the shared
// EventDispatcher, and their callbacks append to heard_, pressed_ and released_. Each event goes
// through send(), which translates it, dispatches what was queued and returns the window request.
// Tests then compare the recorded sequences, while the coordinate, letterbox, key and frame-delta
// mappings are also checked by calling their functions directly.
struct Heard {
    char phase;
    int id;
    Vec2 at;
};

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dispatcher is a singleton shared with other tests, so it is reset before the
        // listeners are added; a listener left behind would hear these events too.
        engine::EventDispatcher::getInstance().reset();
        auto* touches = engine::EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](engine::Touch* t, engine::Event*) {
            heard_.push_back({'b', t->getId(), t->getLocation()});
            // Returning true claims the touch, which is what lets its later moves, end or cancel
            // reach this listener as well.
            return true;
        };
        touches->onTouchMoved = [this](engine::Touch* t, engine::Event*) {
            heard_.push_back({'m', t->getId(), t->getLocation()});
        };
        touches->onTouchEnded = [this](engine::Touch* t, engine::Event*) {
            heard_.push_back({'e', t->getId(), t->getLocation()});
        };
        touches->onTouchCancelled = [this](engine::Touch* t, engine::Event*) {
            heard_.push_back({'c', t->getId(), t->getLocation()});
        };
        engine::EventDispatcher::getInstance().addEventListenerWithFixedPriority(touches, 1);
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](EventKeyboard::KeyCode key, engine::Event*) { pressed_.push_back(key); };
        keys->onKeyReleased = [this](EventKeyboard::KeyCode key, engine::Event*) {
            released_.push_back(key);
        };
        engine::EventDispatcher::getInstance().addEventListenerWithFixedPriority(keys, 1);
    }
    // The callbacks capture this, and the dispatcher outlives the fixture, so the reset has to
    // come before the fixture is destroyed.
    void TearDown() override { engine::EventDispatcher::getInstance().reset(); }

    // Handles one event against the fixed geometry_, then dispatches at once, so the recording
    // vectors are up to date when it returns. The request comes straight from handle() and does
    // not depend on the dispatch.
    WindowRequest send(const SDL_Event& event) {
        WindowRequest request = input_.handle(event, geometry_);
        engine::EventDispatcher::getInstance().dispatchQueued();
        return request;
    }
    // Positions are window coordinates with y down. Passing SDL_TOUCH_MOUSEID as which marks the
    // event as one SDL made up from a finger.
    static SDL_Event mouseButton(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT,
                                 Uint32 which = 0) {
        // SDL_Event is a union, so zeroing it gives the fields not set below a defined value.
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    // Unlike mouse positions, x and y are fractions of the window from 0 to 1, so 0.25 across the
    // 960 wide window is 240, or 120 in design points.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // Only the key code is filled in; the scancode and modifiers stay zero.
    static SDL_Event key(Uint32 type, SDL_Keycode code, bool repeat = false) {
        SDL_Event e{};
        e.type = type;
        e.key.keysym.sym = code;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    static SDL_Event window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }

    // A window twice the design's width and height.
    InputGeometry geometry_{engine::Size(960, 1708), engine::Size(480, 854)};
    // Remembers which touches are down from one send() to the next. GoogleTest builds a new
    // fixture for each test, so no press carries over.
    SdlInput input_;
    std::vector<Heard> heard_;
    std::vector<EventKeyboard::KeyCode> pressed_;
    std::vector<EventKeyboard::KeyCode> released_;
};

TEST_F(InputTest, WindowPositionsBecomeDesignPointsWithYUp) {
    struct Case {
        float x, y;
        Vec2 point;
    };
    // The window is twice the design, so (96, 1608) halves to (48, 804), and turning y up gives
    // 854 − 804 = 50.
    const Case cases[] = {{0, 0, Vec2(0, 854)},
                          {960, 1708, Vec2(480, 0)},
                          {480, 854, Vec2(240, 427)},
                          {96, 1608, Vec2(48, 50)}};
    for (const Case& c : cases) {
        const Vec2 p = SdlInput::toDesignPoint(c.x, c.y, geometry_);
        EXPECT_FLOAT_EQ(p.x, c.point.x) << c.x << ", " << c.y;
        EXPECT_FLOAT_EQ(p.y, c.point.y) << c.x << ", " << c.y;
    }
}

TEST(InputGeometryTest, AWindowOfAnotherShapeMapsThroughTheSameBarsTheFrameIsDrawnWith) {
    struct Case {
        engine::Size window;
        float x, y;
        Vec2 point;
    };
    // Points on the bars are not clamped to the design: at x 100 in the 1920 wide window the
    // result is (100 − 720) / 1 = −620.
    const Case cases[] = {
        // Wide: bars left and right, 720 screen units each at scale 1.
        {engine::Size(1920, 854), 960, 427, Vec2(240, 427)},
        {engine::Size(1920, 854), 720, 0, Vec2(0, 854)},
        {engine::Size(1920, 854), 1200, 854, Vec2(480, 0)},
        {engine::Size(1920, 854), 100, 427, Vec2(-620, 427)},
        // A screen of 1280 × 1024: scale 1024 / 854, bars left and right.
        {engine::Size(1280, 1024), 640, 512, Vec2(240, 427)},
        {engine::Size(1280, 1024), 640 - 240 * 1024.0f / 854, 1024, Vec2(0, 0)},
        // Tall: bars above and below, 100 units each.
        {engine::Size(480, 1054), 0, 100, Vec2(0, 854)},
        {engine::Size(480, 1054), 480, 954, Vec2(480, 0)},
    };
    for (const Case& c : cases) {
        const Vec2 p = SdlInput::toDesignPoint(c.x, c.y, InputGeometry{c.window, engine::Size(480, 854)});
        // A tolerance is used because a scale such as 1024 / 854 has no exact float value.
        EXPECT_NEAR(p.x, c.point.x, 1e-3)
            << c.window.width << "x" << c.window.height << " at " << c.x << ", " << c.y;
        EXPECT_NEAR(p.y, c.point.y, 1e-3)
            << c.window.width << "x" << c.window.height << " at " << c.x << ", " << c.y;
    }
}

TEST(InputGeometryTest, TheLetterboxKeepsTheDesignsProportionsCentred) {
    struct Case {
        engine::Size output;
        engine::sdl::Letterbox box;
    };
    // The smaller of the two ratios is the scale. For 1280 × 1024 that is 1024 / 854, about 1.199,
    // not 1280 / 480; the design is then about 575.5 wide, leaving about 352.2 on each side. An
    // output of no size gives an all-zero box.
    const Case cases[] = {
        {engine::Size(480, 854), {1, 0, 0}},
        {engine::Size(960, 1708), {2, 0, 0}},
        {engine::Size(1280, 1024), {1024.0f / 854, (1280 - 480 * 1024.0f / 854) / 2, 0}},
        {engine::Size(480, 1054), {1, 0, 100}},
        {engine::Size(0, 0), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const engine::sdl::Letterbox box = engine::sdl::fitKeepingShape(c.output, engine::Size(480, 854));
        EXPECT_NEAR(box.scale, c.box.scale, 1e-5) << c.output.width << "x" << c.output.height;
        EXPECT_NEAR(box.offsetX, c.box.offsetX, 1e-3) << c.output.width << "x" << c.output.height;
        EXPECT_NEAR(box.offsetY, c.box.offsetY, 1e-3) << c.output.width << "x" << c.output.height;
    }
}

TEST_F(InputTest, LeftMouseButtonIsTouchZeroFromDownToUp) {
    send(mouseMotion(10, 10));  // hovering is no touch
    send(mouseButton(SDL_MOUSEBUTTONDOWN, 96, 1608));
    send(mouseMotion(200, 1000));
    send(mouseButton(SDL_MOUSEBUTTONUP, 400, 800));
    send(mouseMotion(500, 500));  // and neither is moving after the release
    send(mouseButton(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT));
    // An ASSERT, since the lines below index heard_ and must not run if fewer touches were
    // recorded. Three entries also prove that the hovering, the late move and the right button
    // added nothing.
    ASSERT_EQ(heard_.size(), 3u);
    EXPECT_EQ(heard_[0].phase, 'b');
    EXPECT_EQ(heard_[0].id, 0);
    EXPECT_FLOAT_EQ(heard_[0].at.x, 48);
    EXPECT_FLOAT_EQ(heard_[0].at.y, 50);
    EXPECT_EQ(heard_[1].phase, 'm');
    EXPECT_FLOAT_EQ(heard_[1].at.x, 100);
    EXPECT_FLOAT_EQ(heard_[1].at.y, 354);
    EXPECT_EQ(heard_[2].phase, 'e');
    EXPECT_FLOAT_EQ(heard_[2].at.x, 200);
    EXPECT_FLOAT_EQ(heard_[2].at.y, 454);
}

TEST_F(InputTest, FingersAreTouchesOfTheirOwnAndTheirMouseCopiesAreIgnored) {
    send(finger(SDL_FINGERDOWN, 77, 0.25f, 0.75f));
    // The same spot as finger 77, 0.25 × 960 and 0.75 × 1708, as SDL would report it a second time
    // through the mouse.
    send(mouseButton(SDL_MOUSEBUTTONDOWN, 240, 1281, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    send(finger(SDL_FINGERDOWN, 88, 0.5f, 0.5f));
    send(finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f));
    send(finger(SDL_FINGERUP, 77, 0.5f, 0.25f));
    send(finger(SDL_FINGERMOTION, 99, 0.1f, 0.1f));  // a finger that never went down
    ASSERT_EQ(heard_.size(), 4u);
    EXPECT_EQ(heard_[0].phase, 'b');
    EXPECT_FLOAT_EQ(heard_[0].at.x, 120);
    EXPECT_FLOAT_EQ(heard_[0].at.y, 213.5f);
    EXPECT_EQ(heard_[1].phase, 'b');
    // SDL's finger ids are not expected back; the touch ids only have to differ from each other
    // and from the mouse's 0, and stay the same for one finger until it lifts.
    EXPECT_NE(heard_[1].id, heard_[0].id);
    EXPECT_NE(heard_[0].id, 0) << "touch 0 is the mouse";
    EXPECT_EQ(heard_[2].phase, 'm');
    EXPECT_EQ(heard_[2].id, heard_[0].id);
    EXPECT_FLOAT_EQ(heard_[2].at.y, 640.5f);
    EXPECT_EQ(heard_[3].phase, 'e');
    EXPECT_EQ(heard_[3].id, heard_[0].id);
}

TEST_F(InputTest, LosingFocusCancelsTouchesThatAreDown) {
    send(mouseButton(SDL_MOUSEBUTTONDOWN, 96, 1608));
    send(finger(SDL_FINGERDOWN, 5, 0.5f, 0.5f));
    // Losing focus asks nothing of the frame loop, yet the same call queues a cancel for the mouse
    // and one for the finger.
    EXPECT_EQ(send(window(SDL_WINDOWEVENT_FOCUS_LOST)), WindowRequest::None);
    ASSERT_EQ(heard_.size(), 4u);
    EXPECT_EQ(heard_[2].phase, 'c');
    EXPECT_EQ(heard_[3].phase, 'c');
    EXPECT_FALSE(input_.isMouseDown());
    // The touch has already been cancelled, so the late release must not add an end to it.
    send(mouseButton(SDL_MOUSEBUTTONUP, 96, 1608));
    EXPECT_EQ(heard_.size(), 4u);
}

TEST_F(InputTest, EscapeAndBackspaceAreTheBackKey) {
    using K = EventKeyboard::KeyCode;
    struct Case {
        SDL_Keycode sdl;
        K engineKey;
    };
    // Several SDL keys may share one engine key, and a key without a counterpart, such as F5,
    // gives KEY_NONE.
    const Case cases[] = {{SDLK_ESCAPE, K::KEY_BACK},
                          {SDLK_BACKSPACE, K::KEY_BACK},
                          {SDLK_AC_BACK, K::KEY_BACK},
                          {SDLK_RETURN, K::KEY_ENTER},
                          {SDLK_SPACE, K::KEY_SPACE},
                          {SDLK_LEFT, K::KEY_LEFT_ARROW},
                          {SDLK_RIGHT, K::KEY_RIGHT_ARROW},
                          {SDLK_a, K::KEY_A},
                          {SDLK_z, K::KEY_Z},
                          {SDLK_0, K::KEY_0},
                          {SDLK_9, K::KEY_9},
                          {SDLK_F5, K::KEY_NONE}};
    for (const Case& c : cases) EXPECT_EQ(SdlInput::keyFor(c.sdl), c.engineKey) << SDL_GetKeyName(c.sdl);

    send(key(SDL_KEYDOWN, SDLK_ESCAPE));
    send(key(SDL_KEYDOWN, SDLK_ESCAPE, true));  // auto-repeat is not a second press
    send(key(SDL_KEYUP, SDLK_ESCAPE));
    send(key(SDL_KEYDOWN, SDLK_BACKSPACE));
    send(key(SDL_KEYDOWN, SDLK_F5));
    // Two presses from four key-downs: the repeat is dropped, and F5 reaches no listener because
    // it maps to KEY_NONE. Backspace is never let go, hence the single release.
    EXPECT_EQ(pressed_, (std::vector<K>{K::KEY_BACK, K::KEY_BACK}));
    EXPECT_EQ(released_, (std::vector<K>{K::KEY_BACK}));
}

TEST_F(InputTest, WindowEventsBecomeRequestsOfTheFrameLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(send(quit), WindowRequest::Quit);
    EXPECT_EQ(send(window(SDL_WINDOWEVENT_CLOSE)), WindowRequest::Quit);
    EXPECT_EQ(send(window(SDL_WINDOWEVENT_SIZE_CHANGED)), WindowRequest::Resized);
    EXPECT_EQ(send(window(SDL_WINDOWEVENT_MINIMIZED)), WindowRequest::Background);
    EXPECT_EQ(send(window(SDL_WINDOWEVENT_RESTORED)), WindowRequest::Foreground);
    EXPECT_EQ(send(key(SDL_KEYDOWN, SDLK_F11)), WindowRequest::ToggleFullscreen);
    // Holding F11 must not switch fullscreen back and forth with each auto-repeat.
    EXPECT_EQ(send(key(SDL_KEYDOWN, SDLK_F11, true)), WindowRequest::None);
    EXPECT_TRUE(pressed_.empty()) << "F11 is the window's, not the game's";
}

TEST(FrameDelta, MeasuredTimeIsHandedOnButNeverMoreThanTheLimit) {
    EXPECT_FLOAT_EQ(engine::sdl::clampFrameDelta(1.0 / 60.0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(engine::sdl::clampFrameDelta(5.0), engine::sdl::kMaxFrameDelta);
    // A clock that steps backwards gives a frame of no time, not a negative one.
    EXPECT_FLOAT_EQ(engine::sdl::clampFrameDelta(-0.01), 0.0f);
    EXPECT_FLOAT_EQ(engine::sdl::clampFrameDelta(0.0), 0.0f);
}

}  // namespace
