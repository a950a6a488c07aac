// Objects auto-released by a test wait for a frame that a test program never runs, and HTTP
// requests wait for a main-thread drain; release them before the program ends so the leak
// checker reports only real leaks.
#include <gtest/gtest.h>

#include "engine/base/HttpClient.h"
#include "engine/base/MainThreadQueue.h"
#include "engine/base/Ref.h"

namespace {

class DrainAutoreleasePool : public ::testing::Environment {
public:
    void TearDown() override {
        // Requests still in flight hold a reference until their completion has run on the
        // main thread: let them finish and hand their completions over first.
        engine::HttpClient::getInstance().waitUntilIdle(30000);
        engine::MainThreadQueue::getInstance().drain();
        // Releasing may auto-release more; a few rounds empty the pool.
        for (int round = 0; round < 16 && engine::AutoreleasePool::current().size() > 0; ++round) {
            engine::AutoreleasePool::current().drain();
        }
    }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new DrainAutoreleasePool);

}  // namespace
