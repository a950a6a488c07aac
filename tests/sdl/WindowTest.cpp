// The window's choice of renderer: a graphics card is recognised by its device nodes.

#include <gtest/gtest.h>

#include <vector>

#include "engine/sdl/SdlWindow.h"
#include "support/TestSupport.h"

namespace {

// Each case gets its own folder filled with empty files laid out like device nodes, and
// hasGpuDevice is asked whether that folder holds a card.
TEST(GpuDevice, DrmOrNvidiaNodesMeanACardAndAnythingElseDoesNot) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        bool card;
    };
    const Case cases[] = {
        {"no devices", {}, false},
        {"a DRM card", {"dri/card0"}, true},
        {"a render node only", {"dri/renderD128"}, true},
        {"NVIDIA's control node", {"nvidiactl"}, true},
        {"an empty dri folder", {"dri/.keep"}, false},
        {"other devices", {"null", "tty0", "input/event0", "dri/by-path"}, false},
    };
    for (const Case& c : cases) {
        testsupport::TempDir devices;
        // The files are all empty, so only their names and places can decide the answer: dri/card0
        // counts, dri/by-path does not.
        for (const char* file : c.files) devices.write(file, "");
        EXPECT_EQ(engine::sdl::hasGpuDevice(devices.path()), c.card) << c.name;
    }
    EXPECT_FALSE(engine::sdl::hasGpuDevice("/nonexistent/devices")) << "a folder that is not there";
}

}  // namespace
