#include <unordered_map>

#include "GameUtils.h"
#include "engine/scene/ActionInstant.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/EventDispatcher.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/Node.h"
#include "engine/scene/NodeLoader.h"
#include "engine/scene/NodeLoaderLibrary.h"
#include "engine/scene/Scene.h"

using namespace engine;

namespace {

constexpr int kPressActionTag = 0x50524553;
const Color3B kPressedGrey(166, 166, 166);

// Scale each node had before the press that is running on it. Only read while that press
// action runs, so an entry left by a node destroyed mid-press is never used for another.
std::unordered_map<const Node*, Vec2>& restingScales() {
    static std::unordered_map<const Node*, Vec2> scales;
    return scales;
}

}  // namespace

void GameUtils::animateButton(Node* node, bool /*unused*/) {
    if (!node) return;
    Vec2 resting(node->getScaleX(), node->getScaleY());
    auto& scales = restingScales();
    auto known = scales.find(node);
    if (node->getActionByTag(kPressActionTag) && known != scales.end()) {
        // A second press while the first still runs: keep the first one's resting scale, or
        // the button would stay shrunk for good.
        resting = known->second;
        node->stopActionByTag(kPressActionTag);
    }
    scales[node] = resting;

    node->setScaleX(resting.x * 0.9f);
    node->setScaleY(resting.y * 0.9f);
    node->setColor(kPressedGrey);
    auto* press =
        Sequence::create(ScaleTo::create(0.08f, resting.x, resting.y), TintTo::create(0.08f, 255, 255, 255),
                         CallFuncN::create([](Node* pressed) { restingScales().erase(pressed); }));
    press->setTag(kPressActionTag);
    node->runAction(press);
}

Node* GameUtils::createLayoutNode(const std::string& className, const std::string& layoutName,
                                  NodeLoader* loader) {
    NodeLoaderLibrary& library = NodeLoaderLibrary::getInstance();
    library.registerNodeLoader(className, loader);
    LayoutReader reader(library);
    auto root = reader.readNodeFromFile(LayoutReader::layoutPath(layoutName));
    return root ? root.value() : nullptr;
}

void GameUtils::swallowTouchesBeneath(Node* overlay, RefPtr<EventListenerTouchOneByOne>& listener) {
    EventDispatcher& dispatcher = EventDispatcher::getInstance();
    if (listener) dispatcher.removeEventListener(listener.get());
    listener = EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [](Touch*, Event*) { return true; };
    listener->onTouchMoved = [](Touch*, Event*) {};
    listener->onTouchEnded = [](Touch*, Event*) {};
    listener->setSwallowTouches(true);
    dispatcher.addEventListenerWithSceneGraphPriority(listener.get(), overlay);
}

bool GameUtils::isLeavingWithScene(const Node* node) {
    const Scene* scene = node ? node->getScene() : nullptr;
    return scene && scene->isLeaving();
}
