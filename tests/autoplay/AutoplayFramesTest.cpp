// What a run without pixels relies on in the engine: frames with drawing switched off still run
// the timers and still size pictures, but nothing reaches the backend; a reset switches it back on.

#include <gtest/gtest.h>

#include "engine/scene/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/testing/TestDriver.h"

namespace {

TEST(AutoplayFrames, FramesWithoutDrawingStillMoveTheGame) {
    engine::testing::TestDriver driver;
    driver.renderer().setTextureSize("board.png", 64, 32);
    engine::Sprite* sprite = engine::Sprite::create("board.png");
    ASSERT_NE(sprite, nullptr);
    driver.runNode(sprite);
    int ticks = 0;
    driver.director().getScheduler().scheduleUpdate(
        sprite, [&ticks](float) { ++ticks; }, false);

    driver.step(2);
    const std::size_t drawn = driver.renderer().frameCount();
    EXPECT_EQ(drawn, 2u);

    driver.director().setDrawingEnabled(false);
    driver.step(3);
    EXPECT_EQ(driver.renderer().frameCount(), drawn);
    EXPECT_EQ(ticks, 5);
    engine::Sprite* later = engine::Sprite::create("board.png");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->getContentSize().width, 64);
    EXPECT_EQ(later->getContentSize().height, 32);

    driver.director().setDrawingEnabled(true);
    driver.step();
    EXPECT_EQ(driver.renderer().frameCount(), drawn + 1);
    EXPECT_EQ(driver.renderer().drawsOf(sprite).size(), 1u);

    driver.director().setDrawingEnabled(false);
    driver.director().reset();
    EXPECT_TRUE(driver.director().isDrawingEnabled());
}

}  // namespace
