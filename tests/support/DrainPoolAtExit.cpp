// Objects auto-released by a test wait for a frame that a test program never runs; release them
// before the program ends so the leak checker reports only real leaks.
#include <gtest/gtest.h>

#include "engine/core/Ref.h"

namespace {

class DrainAutoreleasePool : public ::testing::Environment {
public:
    void TearDown() override {
        // Releasing may auto-release more; a few rounds empty the pool.
        for (int round = 0; round < 16 && engine::AutoreleasePool::current().size() > 0; ++round) {
            engine::AutoreleasePool::current().drain();
        }
    }
};

const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new DrainAutoreleasePool);

}  // namespace
