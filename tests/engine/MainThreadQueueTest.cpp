/*
 * Checks that work posted from any thread waits in the shared queue until drain() runs it. Worker
 * threads post closures and are joined, then the test's own thread drains and compares the count
 * returned by drain(), the count from pending() and the effects of the closures.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/base/MainThreadQueue.h"

namespace {

using engine::MainThreadQueue;

class MainThreadQueueTest : public ::testing::Test {
protected:
    // The queue is shared by the whole process, so leftovers from another test would upset the
    // exact counts.
    void SetUp() override { queue().drain(); }
    void TearDown() override { queue().drain(); }
    static MainThreadQueue& queue() { return MainThreadQueue::getInstance(); }
};

TEST_F(MainThreadQueueTest, TasksFromOtherThreadsRunOnDrainInPostingOrder) {
    std::vector<int> order;
    std::vector<bool> onMain;
    std::thread worker([&] {
        EXPECT_FALSE(queue().isMainThread());
        for (int i = 0; i < 100; ++i) {
            queue().post([&order, &onMain, i] {
                order.push_back(i);
                onMain.push_back(queue().isMainThread());
            });
        }
    });
    // Joined before the drain, so all 100 tasks are already waiting.
    worker.join();
    EXPECT_TRUE(order.empty());  // nothing runs before the drain
    EXPECT_EQ(queue().pending(), 100u);
    EXPECT_EQ(queue().drain(), 100u);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    for (bool main : onMain) EXPECT_TRUE(main);
    EXPECT_EQ(queue().pending(), 0u);
}

TEST_F(MainThreadQueueTest, TasksPostedDuringADrainWaitForTheNext) {
    int runs = 0;
    // The task refers to itself to post itself again, so it must outlive the drains. Runs 1 and 2
    // post again and run 3 does not, which leaves nothing pending.
    std::function<void()> task = [&] {
        ++runs;
        if (runs < 3) queue().post(task);
    };
    queue().post(task);
    for (int drain = 1; drain <= 3; ++drain) {
        EXPECT_EQ(queue().drain(), 1u) << "drain " << drain;
        EXPECT_EQ(runs, drain);
        EXPECT_EQ(queue().pending(), drain < 3 ? 1u : 0u);
    }
}

TEST_F(MainThreadQueueTest, ManyPostersLoseNothing) {
    std::atomic<int> sum{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < 8; ++t) {
        posters.emplace_back([&sum] {
            for (int i = 1; i <= 500; ++i) queue().post([&sum, i] { sum += i; });
        });
    }
    std::size_t ran = 0;
    for (std::thread& poster : posters) poster.join();
    ran += queue().drain();
    EXPECT_EQ(ran, 4000u);
    // Each thread adds 1 to 500, which is 125250, so eight threads give 1002000. A lost or doubled
    // task would change the sum.
    EXPECT_EQ(sum.load(), 8 * 500 * 501 / 2);
}

}  // namespace
