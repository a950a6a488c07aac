/*
 * Posts scores from the shared rules manager to a local test server and checks the request, its
 * timing and its side effects. The server's address reaches the manager through an environment
 * variable, set for one scope at a time. A post has two stages: the HTTP client exchanges the data
 * while the test goes on, then a completion waits on the main-thread queue until it is drained.
 * The leaderboard address is only built and compared as a string.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "RulesFixture.h"
#include "SettingsKeys.h"
#include "SlotsDataManager.h"
#include "UserData.h"
#include "engine/base/HttpClient.h"
#include "engine/base/Log.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/NativeBridge.h"
#include "engine/base/SettingsStore.h"
#include "engine/scene/Services.h"
#include "engine/testing/RecordingPlatform.h"
#include "support/ScoreServer.h"

namespace {

using testsupport::closedPort;
using testsupport::ScoreServer;

// Points score posting at a server for one scope. The destructor removes the variable instead of
// restoring an earlier value, so scopes must not be nested: the inner one would clear the outer
// one's address.
class ScoreServerAddress {
public:
    explicit ScoreServerAddress(const std::string& address) {
        ::setenv("VANTORELLE_SCORE_SERVER", address.c_str(), 1);
    }
    ~ScoreServerAddress() { ::unsetenv("VANTORELLE_SCORE_SERVER"); }
};

class ScorePostingTest : public RulesTest {
protected:
    void SetUp() override {
        platformInstalled_.emplace(testsupport::withPlatform(platform_));
        // Completions left over from an earlier test would otherwise run in this one and add to
        // the counts that drain returns.
        engine::MainThreadQueue::getInstance().drain();
        UserData::getInstance()->updateMyCredit(4321);
    }
    void TearDown() override {
        platformInstalled_.reset();
        RulesTest::TearDown();
    }

    // Lets the request finish and runs its completion as the frame loop would.
    void finish() {
        // The wait comes first: draining earlier could find the queue still empty and miss the
        // completion.
        ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
        engine::MainThreadQueue::getInstance().drain();
    }

    std::shared_ptr<engine::testing::RecordingPlatform> platform_ =
        std::make_shared<engine::testing::RecordingPlatform>();
    std::optional<engine::ScopedServices> platformInstalled_;
};

TEST_F(ScorePostingTest, BodyCarriesTheEncodedValuesInOrder) {
    ScoreServer server;
    ScoreServerAddress address(server.base());
    struct Case {
        std::string device;
        double score;
        std::string body;
    };
    // The second device name holds reserved characters and a two-byte UTF-8 letter, which is
    // encoded byte by byte: & becomes %26 and the bytes C3 A9 become %C3%A9. The empty name keeps
    // its key with nothing after the equals sign.
    const Case cases[] = {
        {"abc123", 1000, "status=postScore&deviceID=abc123&score=1000.000000&appName=vantorelle"},
        {"a&b=c d/\xC3\xA9+%", 12.5,
         "status=postScore&deviceID=a%26b%3Dc%20d%2F%C3%A9%2B%25&score=12.500000&appName=vantorelle"},
        {"", -3, "status=postScore&deviceID=&score=-3.000000&appName=vantorelle"},
    };
    int expectedCount = 0;
    for (const Case& c : cases) {
        UserData::getInstance()->setMyDeviceUDID(c.device);
        SlotsDataManager::sharedManager()->postScore(c.score);
        finish();
        ++expectedCount;
        ASSERT_EQ(server.count(), expectedCount);
        EXPECT_EQ(server.method(), "POST");
        EXPECT_EQ(server.path(), "/android/scoreToDBNew.php");
        EXPECT_EQ(server.body(), c.body);
    }
}

TEST_F(ScorePostingTest, PostingReturnsAtOnceAndCompletesOnTheMainThreadQueue) {
    ScoreServer server;
    ScoreServerAddress address(server.base());
    UserData::getInstance()->setMyDeviceUDID("device");
    // Held before the post, so the answer cannot arrive until the release and the empty drain
    // below does not depend on timing.
    server.hold();
    SlotsDataManager::sharedManager()->postScore(1000);
    // postScore has returned while the server still holds the request.
    ASSERT_TRUE(server.waitForPost());
    EXPECT_EQ(server.body(), "status=postScore&deviceID=device&score=1000.000000&appName=vantorelle");
    EXPECT_EQ(engine::MainThreadQueue::getInstance().drain(), 0u) << "no completion before the answer";
    server.release();
    ASSERT_TRUE(engine::HttpClient::getInstance().waitUntilIdle(30000));
    EXPECT_EQ(engine::MainThreadQueue::getInstance().drain(), 1u) << "the completion runs at the drain";
}

TEST_F(ScorePostingTest, FailedPostingChangesAndShowsNothing) {
    ScoreServer failing(500);
    struct Case {
        const char* name;
        std::string address;
    };
    const Case cases[] = {{"server error", failing.base()},
                          {"closed port", "http://127.0.0.1:" + std::to_string(closedPort())}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScoreServerAddress address(c.address);
        UserData::getInstance()->setMyDeviceUDID("device");
        SlotsDataManager* rules = SlotsDataManager::sharedManager();
        rules->addFreeSpins(2, false);
        engine::SettingsStore::getInstance().setDoubleForKey(SettingsKeys::TotalSpins, 12);
        const std::string prefix = rules->getSpinPrefix();

        // Capturing starts after the setup calls, so only lines logged by the post and its
        // completion count.
        engine::LogCapture log;
        rules->postScore(777);
        finish();
        EXPECT_LE(log.lines().size(), 1u);
        if (!log.lines().empty()) {
            EXPECT_NE(log.lines()[0].find("postScore"), std::string::npos);
        }
        EXPECT_TRUE(platform_->messages().empty());
        EXPECT_EQ(UserData::getInstance()->getMyCredit(), 4321.0);
        EXPECT_EQ(UserData::getInstance()->getTotalSpinsCount(), 12.0);
        EXPECT_EQ(UserData::getInstance()->getMyDeviceUDID(), "device");
        EXPECT_EQ(rules->getFreeSpinCount(), 2);
        EXPECT_EQ(rules->getSpinPrefix(), prefix);
        // Uses up the two spins added above, because the count lives in the shared manager and the
        // next case expects exactly 2 again.
        rules->useOneFreeSpin();
        rules->useOneFreeSpin();
    }
}

// The host value ends in a slash, yet the expected address has a single slash before the path; the
// slash inside the device name becomes %2F and so adds no path segment.
TEST_F(ScorePostingTest, LeaderboardAddressEncodesItsValues) {
    ::setenv("VANTORELLE_LEADERBOARD_HOST", "https://board.example/", 1);
    UserData::getInstance()->setMyDeviceUDID("id with/slash&more");
    EXPECT_EQ(SlotsDataManager::sharedManager()->getLeaderboardUrl(1000),
              "https://board.example/leaderboards/showList/vantorelle/1000.000000/id%20with%2Fslash%26more");
    UserData::getInstance()->setMyDeviceUDID("plain");
    EXPECT_EQ(SlotsDataManager::sharedManager()->getLeaderboardUrl(-2.5),
              "https://board.example/leaderboards/showList/vantorelle/-2.500000/plain");
    ::unsetenv("VANTORELLE_LEADERBOARD_HOST");
}

}  // namespace
