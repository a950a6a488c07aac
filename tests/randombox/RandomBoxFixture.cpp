/*
 * Lays the random box screen over a plain one, feeds it chosen draws, and finds, taps and
 * identifies its boxes for the tests.
 */
#include "RandomBoxFixture.h"

#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace randomboxtest {

RandomBoxTest::RandomBoxTest() {
    screen_ = testsupport::countingScreen(screenTouches_, &screenKeys_);
    driver_.runNode(screen_.get());
}

ScriptedRandomSource& RandomBoxTest::script(std::deque<long> draws, uint64_t seed) {
    ScriptedRandomSource& installed = scripted_.install(seed);
    // The draws come out in the order given; once they run out the seeded source takes over.
    for (long draw : draws) installed.queueLrand48(draw);
    return installed;
}

RandomBoxUI* RandomBoxTest::open(bool withDelegate) {
    RandomBoxUI* screen = RandomBoxUI::createRandomBoxUI();
    if (!screen) return nullptr;
    if (withDelegate) screen->setDelegate(&delegate_);
    testsupport::layOver(driver_, screen_.get(), screen);
    return screen;
}

engine::MenuItemImage* RandomBoxTest::box(int index) const {
    // The cast also turns a node of another kind into null, so callers need just one check.
    return dynamic_cast<engine::MenuItemImage*>(driver_.findByTag(RandomBoxUI::kFirstBoxTag + index));
}

std::string RandomBoxTest::shownFrame(const engine::MenuItemImage* item, bool selected) {
    if (!item) return "?";
    auto* sprite =
        dynamic_cast<engine::Sprite*>(selected ? item->getSelectedImage() : item->getNormalImage());
    if (!sprite) return "?";
    for (const char* name : {"RandomBox_box.png", "RandomBox_box_p.png", "2x.png", "4x.png", "6x.png",
                             "8x.png", "10x.png", "15x.png"}) {
        // The frame object itself is compared, so the name is found through the cache and not read
        // from the sprite.
        if (engine::SpriteFrameCache::getInstance().getSpriteFrameByName(name) == sprite->getSpriteFrame())
            return name;
    }
    return "?";
}

void RandomBoxTest::tapBox(int index) {
    engine::MenuItemImage* item = box(index);
    // A failed ASSERT leaves only this helper; the calling test carries on.
    ASSERT_NE(item, nullptr) << "box " << index;
    ASSERT_TRUE(driver_.tapNode(item));
}

}  // namespace randomboxtest
