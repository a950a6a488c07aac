/*
 * Checks the order in which scenes are told to enter, leave, exit and go when the director starts,
 * fades, replaces or ends them, and how a view maps pixels to design points. The scene tests share
 * the SceneFlow fixture: logging scenes append to its log, step() runs frames, and the log is then
 * compared with the expected order. A replacement only takes effect in the next step, so checks
 * stand both before and after it. Sixty steps make one second, which is where the frame counts for
 * the one-second fades come from. A second kind of probe, a node inside the scene, records what
 * the scene says of itself while the node exits.
 */
#include <gtest/gtest.h>

#include <functional>

#include "SceneFixture.h"
#include "engine/scene/Layer.h"
#include "engine/scene/TransitionFade.h"

namespace scenetest {
namespace {

using namespace engine;

/// A scene that writes its notifications and its end into a shared log.
class LoggingScene : public Scene {
public:
    // The scene keeps only the pointer, so the vector has to outlive it: even the destructor
    // writes there. The name is set here because each log line begins with it.
    static LoggingScene* create(std::vector<std::string>* log, const std::string& name) {
        auto* scene = createAutoreleased<LoggingScene>();
        scene->log_ = log;
        scene->setName(name);
        return scene;
    }
    ~LoggingScene() override {
        // log_ is filled in after construction, so a scene that goes before that has nowhere to
        // write. The other notifications skip this check because they come after create().
        if (log_) log_->push_back(getName() + " released");
    }
    void onEnter() override {
        // The base class runs first in each notification, so a line in the log means that Scene
        // has finished its own part of that step.
        Scene::onEnter();
        log_->push_back(getName() + " enter");
    }
    void onEnterTransitionDidFinish() override {
        Scene::onEnterTransitionDidFinish();
        log_->push_back(getName() + " entered");
    }
    void onExitTransitionDidStart() override {
        Scene::onExitTransitionDidStart();
        log_->push_back(getName() + " leaving");
    }
    void onExit() override {
        Scene::onExit();
        log_->push_back(getName() + " exit");
    }

private:
    std::vector<std::string>* log_ = nullptr;
};

class SceneFlow : public SceneTest {
protected:
    void SetUp() override {
        // The base fixture is set up first. freshDirector() is kept apart so that a test with
        // several cases can also start over between them.
        SceneTest::SetUp();
        freshDirector();
    }
    /// No scene running, the recording renderer (which a reset keeps) and a 480 × 854 view.
    void freshDirector() {
        director().reset();
        View* view = View::create("test", Size(480, 854));
        // Frame and design size are equal, so both axes scale by 1 and sizes in the scene tests
        // can be read as pixels or points.
        view->setDesignResolutionSize(480, 854, ResolutionPolicy::EXACT_FIT);
        director().setView(view);
    }
    /// Frame by frame until the log gains `line`; the frame number, or −1.
    int frameOf(const std::string& line, int limit = 500) {
        // It steps before it looks and searches the whole log, so a line that was already there
        // gives 1, not 0. Clear the log first if an earlier line could match.
        for (int frame = 1; frame <= limit; ++frame) {
            step();
            if (std::find(log_.begin(), log_.end(), line) != log_.end()) return frame;
        }
        return -1;
    }
    std::vector<std::string> log_;
};

// No step is made here: the first scene has to be entered, and sized to the design resolution, by
// the time runWithScene returns.
TEST_F(SceneFlow, FirstSceneEntersAtOnce) {
    director().runWithScene(LoggingScene::create(&log_, "splash"));
    EXPECT_EQ(log_, (std::vector<std::string>{"splash enter", "splash entered"}));
    EXPECT_EQ(director().getRunningScene()->getName(), "splash");
    EXPECT_EQ(director().getRunningScene()->getContentSize(), Size(480, 854));
}

TEST_F(SceneFlow, OneSecondFadeEntersTheNewSceneAndExitsAndReleasesTheOldByTheEnd) {
    director().runWithScene(LoggingScene::create(&log_, "splash"));
    step();
    // Drops the two lines of the splash scene's own entry, so that the exact comparisons below
    // begin with the fade.
    log_.clear();
    LoggingScene* lobby = LoggingScene::create(&log_, "lobby");
    // The blue layer gives the lobby a colour that can be looked for among the recorded draws.
    lobby->addChild(LayerColor::create(Color4B(0, 0, 255, 255)));
    director().replaceScene(TransitionFade::create(1.0f, lobby));
    // This step starts the fade at time zero: the old scene is told it is leaving and the new one
    // enters, but the old one has not exited and the cover is still clear.
    step();
    EXPECT_EQ(log_, (std::vector<std::string>{"splash leaving", "lobby enter"}));
    EXPECT_TRUE(director().isInTransition());
    // While the fade runs, the running scene is the transition itself, not the lobby. The pointer
    // is read only up to half time, before the transition has handed over.
    auto* fade = dynamic_cast<TransitionFade*>(director().getRunningScene());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->getCoverOpacity(), 0);

    // The cover goes from 0 to 255 in the first half second, so 15 of 30 frames give 127.5; the
    // tolerance takes up rounding and the sum of the frame times.
    step(15);
    EXPECT_NEAR(fade->getCoverOpacity(), 128, 2) << "half-way to black after a quarter second";
    step(15);
    EXPECT_EQ(fade->getCoverOpacity(), 255) << "black at half time";
    auto lastDrawnKind = [this] { return renderer().lastFrame().back().kind; };
    EXPECT_EQ(lastDrawnKind(), "LayerColor") << "the cover is drawn over the scenes";
    step();
    bool lobbyDrawn = false;
    for (const auto& draw : renderer().lastFrame()) lobbyDrawn |= draw.color == Color3B(0, 0, 255);
    EXPECT_TRUE(lobbyDrawn) << "the second half shows the new scene";

    // After the starting step come 15 + 15 + 1 steps, and 29 more make 60, one second. A change to
    // the steps above changes this number too.
    EXPECT_EQ(frameOf("splash released"), 29) << "60 steps from the start of the fade";
    // The old scene has exited and been released before the new one hears that its transition is
    // over.
    EXPECT_EQ(log_, (std::vector<std::string>{"splash leaving", "lobby enter", "splash exit",
                                              "splash released", "lobby entered"}));
    EXPECT_FALSE(director().isInTransition());
    EXPECT_EQ(director().getRunningScene(), lobby);
}

TEST_F(SceneFlow, ReplacementDuringAFadeEndsWithTheLatestSceneAndReleasesTheOthers) {
    director().runWithScene(LoggingScene::create(&log_, "lobby"));
    director().replaceScene(TransitionFade::create(1.0f, LoggingScene::create(&log_, "slots")));
    // Twenty frames are short of half time, so the first fade is cut off while it still darkens,
    // with slots entered but not yet told that the transition finished.
    step(20);
    director().replaceScene(TransitionFade::create(1.0f, LoggingScene::create(&log_, "lobby again")));
    // Far more than the 60 frames the second fade needs, so the end state is checked and not the
    // exact frame.
    step(200);
    EXPECT_EQ(director().getRunningScene()->getName(), "lobby again");
    for (const char* line : {"lobby exit", "lobby released", "slots enter", "slots exit", "slots released",
                             "lobby again entered"}) {
        EXPECT_NE(std::find(log_.begin(), log_.end(), line), log_.end()) << line;
    }
    // Searching finds a line but not its repetition. The slots scene takes part in a fade that was
    // cut off, so its exit is counted to show that it came exactly once.
    EXPECT_EQ(std::count(log_.begin(), log_.end(), "slots exit"), 1);
}

TEST_F(SceneFlow, PlainReplacementSwitchesWithinTheFrame) {
    director().runWithScene(LoggingScene::create(&log_, "a"));
    step();
    director().replaceScene(LoggingScene::create(&log_, "b"));
    EXPECT_EQ(director().getRunningScene()->getName(), "a") << "the switch waits for the frame";
    step();
    // Unlike in a fade, the two scenes never overlap: the old one is gone before the new one
    // enters, all in a single step.
    EXPECT_EQ(log_, (std::vector<std::string>{"a enter", "a entered", "a leaving", "a exit", "a released",
                                              "b enter", "b entered"}));
}

TEST_F(SceneFlow, EndExitsAndReleasesTheSceneAndStopsTheLoop) {
    director().runWithScene(LoggingScene::create(&log_, "lobby"));
    int ended = 0;
    director().setEndCallback([&ended] { ++ended; });
    Node* timerOwner = Node::create();
    director().getRunningScene()->addChild(timerOwner);
    int fired = 0;
    // An interval of zero fires on each frame, which makes the counter a sign of whether the loop
    // still runs.
    timerOwner->schedule([&fired](float) { ++fired; }, 0.0f, "tick");
    step();
    EXPECT_EQ(fired, 1);
    // The delay of 0.01 s is shorter than a frame of 1/60 s, so the next step already fires it.
    // end() is thus called from inside a running frame.
    director().getRunningScene()->scheduleOnce([](float) { Director::getInstance().end(); }, 0.01f, "quit");
    step();
    EXPECT_EQ(ended, 1) << "ended at the end of the frame that asked";
    EXPECT_TRUE(director().hasEnded());
    EXPECT_EQ(director().getRunningScene(), nullptr);
    EXPECT_NE(std::find(log_.begin(), log_.end(), "lobby released"), log_.end());
    // Read after the end, so it does not matter whether the tick still ran in the last frame; only
    // later ticks would show.
    const int firedBefore = fired;
    step(10);
    EXPECT_EQ(fired, firedBefore);
    EXPECT_EQ(ended, 1);
}

/// A node that notes, each time it goes, whether its scene was on its way out.
class ExitWitness : public Node {
public:
    static ExitWitness* create() { return createAutoreleased<ExitWitness>(); }
    void onExit() override {
        Scene* scene = getScene();
        // Asked before Node::onExit does its part, and a node without a scene counts as not
        // leaving. Each exit adds one entry, so the length of the vector also tells how often the
        // node exited.
        sawLeaving.push_back(scene && scene->isLeaving());
        Node::onExit();
    }
    std::vector<bool> sawLeaving;
};

// Each case takes the old scene off, or a node out of it, in another way and returns the witness
// to ask. The flag must be set before the nodes exit, and must stay unset when only a node is
// removed.
TEST_F(SceneFlow, ASceneIsLeavingFromTheStartOfItsExitAndItsNodesSeeItAsTheyGo) {
    struct Case {
        const char* way;
        /// Takes the running scene `old` (with `witness` in it) off; the witness to ask afterwards.
        std::function<ExitWitness*(Scene* old, ExitWitness* witness)> leave;
        bool leaving;
    };
    auto fade = [](Scene* next) { director().replaceScene(TransitionFade::create(1.0f, next)); };
    const Case cases[] = {
        {"node removed from the running scene",
         [](Scene* old, ExitWitness* witness) {
             witness->removeFromParentAndCleanup(true);
             EXPECT_FALSE(old->isLeaving());
             return witness;
         },
         false},
        {"fade",
         [&](Scene* old, ExitWitness* witness) {
             Scene* next = Scene::create();
             fade(next);
             EXPECT_FALSE(old->isLeaving()) << "before the frame that starts the fade";
             step();
             EXPECT_TRUE(old->isLeaving());
             EXPECT_FALSE(next->isLeaving());
             EXPECT_TRUE(witness->sawLeaving.empty()) << "still running during the fade";
             // Seventy frames outlast the 60 of the fade, so the old scene has exited by then.
             step(70);
             EXPECT_FALSE(next->isLeaving());
             return witness;
         },
         true},
        {"node added during the fade",
         [&](Scene* old, ExitWitness*) {
             fade(Scene::create());
             step(10);
             ExitWitness* late = ExitWitness::create();
             // The scene is already leaving but still running, so a node that joins it now enters
             // and later exits with it.
             old->addChild(late);
             step(70);
             return late;
         },
         true},
        {"node that removes itself during the fade",
         [&](Scene*, ExitWitness* witness) {
             fade(Scene::create());
             step(10);
             witness->removeFromParentAndCleanup(true);
             return witness;
         },
         true},
        {"fade replaced before it hands over",
         [&](Scene*, ExitWitness* witness) {
             fade(Scene::create());
             step(20);
             // The first fade is replaced after 20 frames; the 100 that follow are enough for the
             // second to finish.
             fade(Scene::create());
             step(100);
             return witness;
         },
         true},
        {"plain replacement",
         [&](Scene*, ExitWitness* witness) {
             director().replaceScene(Scene::create());
             step();
             return witness;
         },
         true},
        {"end",
         [&](Scene*, ExitWitness* witness) {
             // No step follows: called between frames, end() has to have taken the scene off by
             // the time it returns.
             director().end();
             return witness;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // Earlier cases leave another scene running, or an ended director, so each one starts from
        // a reset.
        freshDirector();
        // The references held here keep the scene and the witness alive after the director or the
        // parent lets go, so both can still be asked.
        RefPtr<Scene> old(Scene::create());
        director().runWithScene(old.get());
        EXPECT_FALSE(old->isLeaving());
        RefPtr<ExitWitness> witness(ExitWitness::create());
        old->addChild(witness.get());
        step();
        RefPtr<ExitWitness> asked(c.leave(old.get(), witness.get()));
        // Comparing with a vector of one entry checks two things: the value of the flag and that
        // the node exited exactly once.
        EXPECT_EQ(asked->sawLeaving, std::vector<bool>{c.leaving});
    }
}

TEST(DisplayConfiguration, ExactFitScalesAxesIndependently) {
    struct Case {
        Size frame;
        float scaleX, scaleY;
    };
    // Each scale is the frame size over the design size on its own axis: 1080 / 480 = 2.25 across
    // and 1920 / 854 up. The two may differ, which stretches the picture.
    for (const Case& c : {Case{{1080, 1920}, 2.25f, 1920.0f / 854}, Case{{720, 1280}, 1.5f, 1280.0f / 854},
                          Case{{768, 1024}, 1.6f, 1024.0f / 854}, Case{{240, 427}, 0.5f, 0.5f}}) {
        RefPtr<View> view = View::create("My Game", c.frame);
        EXPECT_EQ(view->getDesignResolutionSize(), c.frame) << "before a design resolution, the frame size";
        view->setDesignResolutionSize(480, 854, ResolutionPolicy::EXACT_FIT);
        EXPECT_FLOAT_EQ(view->getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(view->getScaleY(), c.scaleY);
        EXPECT_EQ(view->getVisibleSize(), Size(480, 854));
        EXPECT_EQ(view->getVisibleOrigin(), Vec2::ZERO);
        // Frame pixels count down from the top and points count up from the bottom, so pixel row 0
        // is at y = 854.
        const Vec2 topLeftPixel = view->convertFramePixelToPoint(Vec2(0, 0));
        EXPECT_FLOAT_EQ(topLeftPixel.y, 854.0f);
        const Vec2 centre = view->convertFramePixelToPoint(Vec2(c.frame.width / 2, c.frame.height / 2));
        EXPECT_FLOAT_EQ(centre.x, 240.0f);
        EXPECT_FLOAT_EQ(centre.y, 427.0f);
    }
    // No fixture and no frame step empties the autorelease pool here, so the test does it.
    AutoreleasePool::current().drain();
}

}  // namespace
}  // namespace scenetest
