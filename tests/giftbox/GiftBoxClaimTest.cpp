// The gift box as two games on one store would offer it: the check that it is due and its record
// are one store transaction, so wherever another game's offer falls in the slot screen's check,
// only one of the two offers the gift of a three-hour window.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "GameUtils.h"
#include "GiftBoxFixture.h"
#include "SettingsKeys.h"
#include "UI/CustomSlotsUI.h"
#include "UserData.h"
#include "engine/base/Clock.h"
#include "engine/base/SettingsStore.h"
#include "support/ChildTest.h"
#include "engine/scene/Services.h"
#include "support/TestSupport.h"

extern char** environ;

namespace giftboxtest {
namespace {

constexpr const char* kChildStore = "VANTORELLE_GIFT_CHILD_STORE";
constexpr const char* kChildTime = "VANTORELLE_GIFT_CHILD_TIME";
constexpr int kChildGranted = 20;
constexpr int kChildRefused = 21;
constexpr int64_t kNow = 1'500'000'000;

// A clock that calls back the nth time it is read from when it is armed.
class TrippingClock : public engine::WallClock {
public:
    int64_t nowMicroseconds() override {
        if (tripAt_ > 0 && ++reads_ == tripAt_) trip_();
        return kNow * 1'000'000;
    }
    void arm(int at, std::function<void()> trip) {
        tripAt_ = at;
        reads_ = 0;
        trip_ = std::move(trip);
    }
    void disarm() { tripAt_ = 0; }
    int reads() const { return reads_; }

private:
    int tripAt_ = 0;
    int reads_ = 0;
    std::function<void()> trip_;
};

// The other game: this program again, limited to GiftBoxClaimChild.Run, on the same store and time.
// A separate process, not a fork, since an SQLite connection must not cross fork().
pid_t startOtherGame(const std::string& store) {
    std::vector<std::string> variables{std::string(kChildStore) + "=" + store,
                                       std::string(kChildTime) + "=" + std::to_string(kNow)};
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "VANTORELLE_GIFT_CHILD_", 22) != 0) environment.push_back(*entry);
    }
    environment.push_back(nullptr);
    std::string program = "giftbox-tests";
    std::string filter = "--gtest_filter=GiftBoxClaimChild.Run";
    char* arguments[] = {program.data(), filter.data(), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        if (quiet >= 0) ::dup2(quiet, 1);
        ::execve("/proc/self/exe", arguments, environment.data());
        ::_exit(127);
    }
    return pid;
}

// Its exit status, waiting at most `seconds` (-1 while it still runs).
int waitFor(pid_t pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, seconds < 0 ? 0 : WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (done < 0 || std::chrono::steady_clock::now() > until) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

class GiftBoxClaimTest : public GiftBoxTest {
protected:
    testsupport::SlotScreenAtBet slotScreen_;
    std::shared_ptr<TrippingClock> ownedClock_ = std::make_shared<TrippingClock>();
    TrippingClock* clock_ = ownedClock_.get();
    engine::ScopedServices clockInstalled_{testsupport::withClock(ownedClock_)};
};

TEST_F(GiftBoxClaimTest, OfTwoGamesCheckingAtOnceOnlyOneOffersTheGift) {
    CustomSlotsUI* slots = slotScreen_.open(driver_, 10);
    ASSERT_NE(slots, nullptr);
    TrippingClock* clock = clock_;
    UserData* player = UserData::getInstance();
    auto overlay = [slots]() -> GiftBoxUI* {
        for (const engine::RefPtr<engine::Node>& child : slots->getChildren()) {
            if (auto* gift = dynamic_cast<GiftBoxUI*>(child.get())) return gift;
        }
        return nullptr;
    };

    // The other game comes in at each reading of the clock the screen's check makes: before the
    // check, between the check and the record, and as the time is recorded.
    for (int at = 1; at <= 3; ++at) {
        SCOPED_TRACE(testing::Message() << "the other game at clock reading " << at);
        engine::SettingsStore::getInstance().setStringForKey(SettingsKeys::GiftBoxLastShownTime,
                                                             GameUtils::getStringFromDouble(kNow - 20000.0));
        pid_t other = -1;
        int otherStatus = -1;
        clock->arm(at, [&] {
            other = startOtherGame(store_.path());
            // Long enough for a free-running other game to finish; one held back by this game's
            // transaction is waited for below.
            otherStatus = waitFor(other, 1.0);
        });
        slots->checkForGiftBox(0);
        clock->disarm();
        ASSERT_GT(other, 0) << "the check read the clock only " << clock->reads() << " times";
        if (otherStatus < 0) otherStatus = waitFor(other, -1);
        ASSERT_TRUE(otherStatus == kChildGranted || otherStatus == kChildRefused) << "status " << otherStatus;

        const bool here = overlay() != nullptr;
        const bool there = otherStatus == kChildGranted;
        EXPECT_NE(here, there) << (here ? "both games offered the gift" : "neither game offered the gift");
        EXPECT_DOUBLE_EQ(player->getGiftBoxLastShownTime(), static_cast<double>(kNow));
        if (GiftBoxUI* gift = overlay()) gift->removeFromParent();
    }
}

// The other side of the test above, there only in the process it starts.
class GiftBoxClaimChild : public ::testing::Test {
public:
    void TestBody() override;
};

[[maybe_unused]] const bool kChildRegistered =
    testsupport::registerChildTest<GiftBoxClaimChild>(kChildStore, "GiftBoxClaimChild");

void GiftBoxClaimChild::TestBody() {
    const char* store = std::getenv(kChildStore);
    const char* time = std::getenv(kChildTime);
    ASSERT_NE(time, nullptr) << kChildTime << " is not set";
    ASSERT_TRUE(engine::SettingsStore::reopenShared(store).ok());
    testsupport::ManualClockGuard clock(std::strtoll(time, nullptr, 10));
    ::_exit(UserData::getInstance()->claimGiftBox() ? kChildGranted : kChildRefused);
}

}  // namespace
}  // namespace giftboxtest
