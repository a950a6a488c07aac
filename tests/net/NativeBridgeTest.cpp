/*
 * Checks the message bridge in both directions: what the game sends to the platform, and what the
 * platform delivers to handlers registered by group and message name. Delivering only queues the
 * matching handlers; they run when the test drains the main-thread queue, unless a custom delivery
 * takes them over. Registrations and queued runs both keep the target alive, which the tests
 * follow by counting deletions. Bridge and queue are shared, so the fixture clears them after each
 * test.
 */
#include <gtest/gtest.h>

#include "engine/base/MainThreadQueue.h"
#include "engine/base/NativeBridge.h"
#include "engine/scene/Services.h"
#include "engine/testing/RecordingPlatform.h"
#include "support/TestSupport.h"

using namespace engine;

namespace {

// Counts its own destruction in an int owned by the fixture, so a test can tell when the last
// reference went.
class Target : public Ref {
public:
    explicit Target(int* deletions) : deletions_(deletions) {}
    ~Target() override { ++*deletions_; }

private:
    int* deletions_;
};

class NativeBridgeTest : public ::testing::Test {
protected:
    void TearDown() override {
        bridge().removeGroup("A");
        bridge().removeGroup("B");
        // A custom delivery may refer to locals of the test body, which are gone by now.
        bridge().setDelivery(nullptr);
        MainThreadQueue::getInstance().drain();
    }
    static NativeBridge& bridge() { return NativeBridge::getInstance(); }
    // Outlives the test body: targets still registered are released in TearDown.
    int deletions = 0;
};

}  // namespace

TEST_F(NativeBridgeTest, SendReachesThePlatformWithItsParameters) {
    auto platform = std::make_shared<engine::testing::RecordingPlatform>();
    {
        ScopedServices installed(testsupport::withPlatform(platform));
        bridge().send("showToast", VariantMap{{"message", Variant("hello")}});
        bridge().send("showBannerAd");
        ASSERT_EQ(platform->methods(), (std::vector<std::string>{"showToast", "showBannerAd"}));
        EXPECT_EQ(platform->messages()[0].params.asMap().at("message").asString(), "hello");
        EXPECT_TRUE(platform->messages()[1].params.isNull());
    }
    bridge().send("showBannerAd");  // dropped, no crash
    EXPECT_EQ(platform->count("showBannerAd"), 1u);
}

TEST_F(NativeBridgeTest, IncomingMessagesRunEveryMatchingHandlerLaterOnTheMainThread) {
    Target* lobby = new Target(&deletions);
    std::vector<std::string> calls;
    bridge().registerHandler(
        "A", "setDeviceUDID",
        [&](Ref* target, const Variant& params) {
            EXPECT_EQ(target, lobby);
            calls.push_back("A1:" + params.asMap().at("udid").asString());
        },
        lobby);
    bridge().registerHandler(
        "A", "setDeviceUDID", [&](Ref*, const Variant&) { calls.push_back("A2"); }, lobby);
    // Listens to another message, so the delivery below must leave it out, yet it keeps lobby
    // alive as well.
    bridge().registerHandler(
        "B", "videoAdsStatusUpdate", [&](Ref*, const Variant&) { calls.push_back("B"); }, lobby);
    EXPECT_EQ(bridge().handlerCount("setDeviceUDID"), 2u);

    bridge().deliver("setDeviceUDID", VariantMap{{"udid", Variant("dev-1")}});
    EXPECT_TRUE(calls.empty()) << "handlers run as a later task, not inside deliver";
    MainThreadQueue::getInstance().drain();
    EXPECT_EQ(calls, (std::vector<std::string>{"A1:dev-1", "A2"}));

    bridge().deliver("unknownMessage");
    EXPECT_EQ(MainThreadQueue::getInstance().pending(), 0u);

    // Gives up the test's own reference. Two registrations in A and one in B remain, so the target
    // goes only when both groups are removed.
    lobby->release();
    EXPECT_EQ(deletions, 0) << "registered handlers keep their target alive";
    bridge().removeGroup("A");
    EXPECT_EQ(deletions, 0);
    bridge().removeGroup("B");
    EXPECT_EQ(deletions, 1);
    bridge().deliver("setDeviceUDID", VariantMap{{"udid", Variant("dev-2")}});
    MainThreadQueue::getInstance().drain();
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(NativeBridgeTest, TargetSurvivesUntilAPendingHandlerHasRun) {
    Target* screen = new Target(&deletions);
    bool ran = false;
    bridge().registerHandler(
        "A", "giveRewardForVideoAds", [&](Ref*, const Variant&) { ran = true; }, screen);
    screen->release();
    bridge().deliver("giveRewardForVideoAds");
    // The registration goes, but the queued run still holds the target: deletions stays 0 here and
    // becomes 1 once the drain has run the handler.
    bridge().removeGroup("A");  // the screen exits before the next frame
    EXPECT_EQ(deletions, 0);
    MainThreadQueue::getInstance().drain();
    EXPECT_TRUE(ran);
    EXPECT_EQ(deletions, 1);
}

TEST_F(NativeBridgeTest, HandlersMayChangeRegistrationsWhileMessagesAreDelivered) {
    Target* screen = new Target(&deletions);
    int calls = 0;
    bridge().registerHandler(
        "A", "m",
        [&](Ref*, const Variant&) {
            ++calls;
            // Removes the registration of the handler now running. The one added next must not get
            // the message in progress: calls is 1 after the first drain, not 11, and the second
            // delivery adds 10.
            bridge().removeGroup("A");
            bridge().registerHandler(
                "B", "m", [&](Ref*, const Variant&) { calls += 10; }, screen);
        },
        screen);
    screen->release();
    bridge().deliver("m");
    MainThreadQueue::getInstance().drain();
    EXPECT_EQ(calls, 1);
    bridge().deliver("m");
    MainThreadQueue::getInstance().drain();
    EXPECT_EQ(calls, 11);
}

TEST_F(NativeBridgeTest, ACustomDeliveryDecidesWhetherAHandlerRuns) {
    Target* screen = new Target(&deletions);
    std::vector<std::function<void()>> held;
    bridge().setDelivery([&](Ref* target, std::function<void()> run) {
        EXPECT_EQ(target, screen);
        held.push_back(std::move(run));
    });
    int calls = 0;
    bridge().registerHandler(
        "A", "m", [&](Ref*, const Variant& params) { calls += params.asInt(); }, screen);
    screen->release();
    bridge().deliver("m", Variant(5));
    // Draining changes nothing, since the run was given to the custom delivery and waits in `held`
    // together with its parameter.
    MainThreadQueue::getInstance().drain();
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(held.size(), 1u);
    held[0]();
    EXPECT_EQ(calls, 5);
}

TEST_F(NativeBridgeTest, MessagesFromOtherThreadsAreHandedToTheMainThread) {
    Target* screen = new Target(&deletions);
    bool onMain = false;
    bridge().registerHandler(
        "A", "m", [&](Ref*, const Variant&) { onMain = MainThreadQueue::getInstance().isMainThread(); },
        screen);
    screen->release();
    // Makes sure the queue exists, asked for from this thread, before the other thread reaches it.
    MainThreadQueue::getInstance();
    std::thread platformThread([] { NativeBridge::getInstance().deliverFromAnyThread("m"); });
    // Joining first makes sure the other thread has finished delivering before the first drain.
    platformThread.join();
    MainThreadQueue::getInstance().drain();  // hands the message over
    MainThreadQueue::getInstance().drain();  // runs the handler
    EXPECT_TRUE(onMain);
}
