/*
 * Checks how scene nodes are placed, ordered, drawn, notified and removed. The NodeTransform tests
 * work on nodes that belong to no scene, so they need neither a director nor a frame. The NodeTree
 * tests build a subtree under the fixture's running scene, step a frame where drawing matters, and
 * read back what the recording renderer stored. Most nodes are held as raw pointers that live as
 * long as their parent keeps them, so a test that inspects a node after its removal holds it in a
 * RefPtr first.
 */
#include <gtest/gtest.h>

#include "SceneFixture.h"
#include "engine/base/Log.h"
#include "engine/scene/ActionInterval.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Sprite.h"

namespace scenetest {
namespace {

using namespace engine;

// The tolerance is absolute, so it has to grow with the coordinates: floats near 900 are already
// about 6e-5 apart, which leaves the default little room. Callers that pass world points through
// several transforms give 1e-3 instead. Both coordinates are checked even when the first one
// fails.
void expectNear(const Vec2& actual, const Vec2& expected, const char* what, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// One row holds the node's settings, a point in the node's own space, and where that point and the
// content box must land in the parent. The local point is measured from the content's lower-left
// corner, not from the anchor: with size 40 × 20, a centred anchor and position (100, 100), local
// (40, 20) lies (20, 10) from the anchor and lands on (120, 110).
struct TransformCase {
    const char* name;
    Vec2 position;
    Vec2 anchor;
    Size size;
    float scaleX, scaleY, rotation, skewX, skewY;
    Vec2 local;
    Vec2 inParent;
    Rect boundingBox;
};

TEST(NodeTransform, PointsAndBoundingBoxesInTheParentsSpace) {
    // Angles are in degrees and a positive rotation is clockwise with y pointing up, so 90 takes
    // (1, 0) to (0, -1). Scale comes first, then skew, then rotation. In the reel row the point
    // lies 25 above the anchor, scaling halves that to 12.5, and the 40 degree skew moves x by
    // 12.5 × tan 40, or 12.5 × 0.8391; skewing before scaling would have moved it twice as far. In
    // the last row (10, 0) becomes (20, 0) and then turns to (0, -20).
    const TransformCase cases[] = {
        {"translation", {10, 20}, {0, 0}, {100, 50}, 1, 1, 0, 0, 0, {0, 0}, {10, 20}, {10, 20, 100, 50}},
        {"anchor at the centre",
         {100, 100},
         {0.5f, 0.5f},
         {40, 20},
         1,
         1,
         0,
         0,
         0,
         {40, 20},
         {120, 110},
         {80, 90, 40, 20}},
        {"scale about the anchor",
         {0, 0},
         {0.5f, 0.5f},
         {10, 10},
         2,
         3,
         0,
         0,
         0,
         {10, 10},
         {10, 15},
         {-10, -15, 20, 30}},
        {"quarter turn clockwise",
         {0, 0},
         {0, 0},
         {10, 10},
         1,
         1,
         90,
         0,
         0,
         {1, 0},
         {0, -1},
         {0, -10, 10, 10}},
        {"quarter turn anticlockwise",
         {0, 0},
         {0, 0},
         {10, 10},
         1,
         1,
         -90,
         0,
         0,
         {1, 0},
         {0, 1},
         {-10, 0, 10, 10}},
        {"turn about the centre",
         {50, 50},
         {0.5f, 0.5f},
         {20, 10},
         1,
         1,
         90,
         0,
         0,
         {20, 5},
         {50, 40},
         {45, 40, 10, 20}},
        {"half turn", {0, 0}, {0.5f, 0.5f}, {10, 10}, 1, 1, 180, 0, 0, {10, 10}, {-5, -5}, {-5, -5, 10, 10}},
        {"skew x leans the top right",
         {0, 0},
         {0, 0},
         {10, 10},
         1,
         1,
         0,
         45,
         0,
         {0, 10},
         {10, 10},
         {0, 0, 20, 10}},
        {"skew y lifts the right",
         {0, 0},
         {0, 0},
         {10, 10},
         1,
         1,
         0,
         0,
         45,
         {10, 0},
         {10, 10},
         {0, 0, 10, 20}},
        {"reel squash and skew",
         {85, 437},
         {0.5f, 0.5f},
         {100, 50},
         1,
         0.5f,
         0,
         40,
         0,
         {50, 50},
         {85 + 12.5f * 0.8391f, 449.5f},
         {35 - 12.5f * 0.8391f, 424.5f, 100 + 25 * 0.8391f, 25}},
        {"scale then turn", {0, 0}, {0, 0}, {10, 10}, 2, 1, 90, 0, 0, {10, 0}, {0, -20}, {0, -20, 10, 20}},
    };
    for (const TransformCase& c : cases) {
        SCOPED_TRACE(c.name);
        RefPtr<Node> node = Node::create();
        node->setPosition(c.position);
        node->setAnchorPoint(c.anchor);
        node->setContentSize(c.size);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        node->setSkewX(c.skewX);
        node->setSkewY(c.skewY);
        expectNear(node->getNodeToParentTransform().apply(c.local), c.inParent, "point");
        // The box is the upright rectangle around all four transformed corners. A 20 × 10 node
        // turned a quarter about its centre at (50, 50) therefore reports 10 × 20 with its origin
        // at (45, 40).
        const Rect box = node->getBoundingBox();
        EXPECT_NEAR(box.origin.x, c.boundingBox.origin.x, 1e-3);
        EXPECT_NEAR(box.origin.y, c.boundingBox.origin.y, 1e-3);
        EXPECT_NEAR(box.size.width, c.boundingBox.size.width, 1e-3);
        EXPECT_NEAR(box.size.height, c.boundingBox.size.height, 1e-3);
        // The inverse starts from the expected point of the table, not from the computed one, so a
        // mistake shared by both directions cannot cancel itself out.
        expectNear(node->getParentToNodeTransform().apply(c.inParent), c.local, "inverse");
    }
}

// The root has no parent, so its parent space is the world. Uneven scales combined with turns and
// a skew give a transform that cannot be undone by reversing a single angle and scale, and the
// leaf's negative x scale adds a mirror. No scale is zero, since the inverse would not exist then.
TEST(NodeTransform, ConvertToNodeSpaceRoundTripsThroughANestedTree) {
    RefPtr<Node> root = Node::create();
    root->setPosition(12, -7);
    root->setScale(1.5f, 0.75f);
    Node* middle = Node::create();
    middle->setContentSize(Size(80, 40));
    middle->setAnchorPoint(Vec2(0.25f, 0.8f));
    middle->setPosition(200, 300);
    middle->setRotation(33);
    middle->setSkewX(12);
    root->addChild(middle);
    Node* leaf = Node::create();
    leaf->setContentSize(Size(10, 10));
    leaf->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    leaf->setPosition(40, 20);
    leaf->setScale(-2.0f, 1.25f);
    leaf->setRotation(-71);
    middle->addChild(leaf);

    for (const Vec2& world : {Vec2(0, 0), Vec2(240, 427), Vec2(-50, 900), Vec2(479, 1)}) {
        const Vec2 local = leaf->convertToNodeSpace(world);
        expectNear(leaf->convertToWorldSpace(local), world, "round trip", 1e-3f);
    }
    // The leaf's anchor sits on its position in the middle node, wherever that is in the world.
    expectNear(leaf->convertToWorldSpace(Vec2(5, 5)), middle->convertToWorldSpace(Vec2(40, 20)), "anchor",
               1e-3f);
    // The AR variant measures from the anchor instead of the lower-left corner, so the world point
    // of the leaf's anchor gives (0, 0) where the plain conversion gives (5, 5).
    expectNear(leaf->convertToNodeSpaceAR(middle->convertToWorldSpace(Vec2(40, 20))), Vec2(0, 0), "AR",
               1e-3f);
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class NodeTree : public SceneTest {};

TEST_F(NodeTree, DrawOrderFollowsZThenInsertionWithNegativeZBeforeTheParent) {
    // No picture file is written for this name. The size registered with the renderer takes its
    // place, and it must be there before a sprite is created from the name.
    renderer().setTextureSize("box.png", 10, 10);
    auto make = [](const char* name) {
        Sprite* sprite = Sprite::create("box.png");
        sprite->setName(name);
        return sprite;
    };
    Sprite* parent = make("parent");
    scene()->addChild(parent);
    parent->addChild(make("z2"), 2);
    parent->addChild(make("z0 first"), 0);
    parent->addChild(make("z-1 first"), -1);
    parent->addChild(make("z-5"), -5);
    parent->addChild(make("z0 second"), 0);
    parent->addChild(make("z-1 second"), -1);
    Sprite* hidden = make("hidden");
    // Invisibility covers the subtree: the child added next is visible in its own right, yet
    // neither name may turn up among the draws.
    hidden->setVisible(false);
    hidden->addChild(make("under hidden"));
    parent->addChild(hidden, 1);
    step();
    std::vector<std::string> order;
    // The record keeps a node pointer rather than a name, so the names have to be read while the
    // nodes are still alive.
    for (const auto& draw : renderer().lastFrame())
        order.push_back(static_cast<const Node*>(draw.node)->getName());
    EXPECT_EQ(order, (std::vector<std::string>{"z-5", "z-1 first", "z-1 second", "parent", "z0 first",
                                               "z0 second", "z2"}));

    // Reordering to the z a child already has still counts as a fresh insertion, so this child
    // moves behind its equal, "z0 second". The next line lifts "z-5" to 3, which takes it from
    // before the parent to the very end.
    parent->reorderChild(parent->getChildByName("z0 first"), 0);
    parent->getChildByName("z-5")->setLocalZOrder(3);
    step();
    order.clear();
    for (const auto& draw : renderer().lastFrame())
        order.push_back(static_cast<const Node*>(draw.node)->getName());
    EXPECT_EQ(order, (std::vector<std::string>{"z-1 first", "z-1 second", "parent", "z0 second", "z0 first",
                                               "z2", "z-5"}));

    std::vector<std::string> walked;
    parent->walkInDrawOrder([&walked](Node* node) { walked.push_back(node->getName()); });
    // The nine are the parent, its six visible children, the hidden sprite and the child below it.
    // The parent stands at index 2 because just the two children at z -1 still come before it.
    EXPECT_EQ(walked.size(), 9u) << "invisible nodes are walked too";
    EXPECT_EQ(walked[2], "parent");
}

TEST_F(NodeTree, DrawnQuadsUseTheWorldTransformAndCascadingColours) {
    renderer().setTextureSize("box.png", 20, 10);
    Layer* layer = Layer::create();
    layer->setPosition(100, 200);
    scene()->addChild(layer);
    Sprite* sprite = Sprite::create("box.png");
    sprite->setPosition(10, 10);
    sprite->setScale(2.0f);
    sprite->setOpacity(128);
    layer->addChild(sprite);
    Sprite* child = Sprite::create("box.png");
    sprite->addChild(child);
    // The colour is set after the child has joined, and the child must stay white as long as
    // cascading is off.
    sprite->setColor(Color3B(166, 166, 166));
    step();
    auto draws = renderer().drawsOf(sprite);
    // A fatal check, because the lines below index the first draw and must not run on an empty
    // list.
    ASSERT_EQ(draws.size(), 1u);
    // The centre lies at (100, 200) + (10, 10) = (110, 210). The 20 × 10 picture doubled is 40 ×
    // 20, so the corners are 20 and 10 away from the centre: (90, 200) and (130, 220). Corner 0 is
    // the lower left and corner 2 the upper right.
    expectNear(draws[0].corners[0], Vec2(90, 200), "bottom left");
    expectNear(draws[0].corners[2], Vec2(130, 220), "top right");
    EXPECT_EQ(draws[0].opacity, 128);
    EXPECT_EQ(renderer().drawsOf(child)[0].color, Color3B::WHITE) << "no cascading by default";

    // Neither colour nor opacity is set again, so switching the flags on has to hand down the
    // values the sprite already holds. The child's own white and full opacity leave them
    // unchanged: 166 and 128.
    sprite->setCascadeColorEnabled(true);
    sprite->setCascadeOpacityEnabled(true);
    step();
    EXPECT_EQ(renderer().drawsOf(child)[0].color, Color3B(166, 166, 166));
    EXPECT_EQ(renderer().drawsOf(child)[0].opacity, 128);
    EXPECT_EQ(child->getDisplayedColor(), Color3B(166, 166, 166));
    EXPECT_EQ(child->getDisplayedOpacity(), 128);
}

/// Records the notifications it receives.
class Probe : public Node {
public:
    // The log is borrowed and must outlive the probe, since even the destructor writes to it. It
    // is handed over after construction, so until then the pointer is null.
    static Probe* create(std::vector<std::string>* log, const std::string& name) {
        Probe* probe = createAutoreleased<Probe>();
        probe->log_ = log;
        probe->setName(name);
        return probe;
    }
    // The name can still be read here because the Node part is destroyed after this body. The null
    // check covers a probe that was never given a log.
    ~Probe() override {
        if (log_) log_->push_back(getName() + " destroyed");
    }
    // This handler and the three after it use the log unchecked: create() sets it before a caller
    // can put the probe into a tree.
    void onEnter() override {
        Node::onEnter();
        log_->push_back(getName() + " enter");
    }
    void onEnterTransitionDidFinish() override {
        Node::onEnterTransitionDidFinish();
        log_->push_back(getName() + " entered");
    }
    void onExitTransitionDidStart() override {
        Node::onExitTransitionDidStart();
        log_->push_back(getName() + " leaving");
    }
    void onExit() override {
        Node::onExit();
        log_->push_back(getName() + " exit");
    }

private:
    std::vector<std::string>* log_ = nullptr;
};

TEST_F(NodeTree, EnterAndExitReachTheWholeSubtreeAndRemovalReleases) {
    std::vector<std::string> log;
    Probe* popup = Probe::create(&log, "popup");
    popup->addChild(Probe::create(&log, "button"));
    EXPECT_FALSE(popup->isRunning());
    // The scene is already running, so the whole entering sequence takes place inside this call,
    // without a frame. The full subtree enters before any node hears that the transition has
    // finished.
    scene()->addChild(popup, 100000);
    // Each probe logs after its base call, so a child's line comes before its parent's.
    EXPECT_EQ(log,
              (std::vector<std::string>{"button enter", "popup enter", "button entered", "popup entered"}));
    EXPECT_TRUE(popup->isRunning());
    EXPECT_TRUE(popup->getChildByName("button")->isRunning());
    EXPECT_EQ(popup->getScene(), scene());
    log.clear();
    step();  // the creation reference is drained; only the scene holds the popup now
    // The scene's reference was the last one, so the popup is destroyed inside this call and the
    // pointer must not be used afterwards.
    popup->removeFromParent();
    // Leaving runs from child to parent, but destruction runs the other way: the popup's
    // destructor body logs first, and its button is released only when the Node part goes.
    EXPECT_EQ(log, (std::vector<std::string>{"button leaving", "popup leaving", "button exit", "popup exit",
                                             "popup destroyed", "button destroyed"}));
}

TEST_F(NodeTree, ChildrenByTagAndNameAndRefusedAdditions) {
    Node* parent = Node::create();
    scene()->addChild(parent);
    Node* a = Node::create();
    parent->addChild(a, 0, 31);
    Node* b = Node::create();
    parent->addChild(b, 0, "m_box");
    EXPECT_EQ(parent->getChildByTag(31), a);
    EXPECT_EQ(parent->getChildByName("m_box"), b);
    EXPECT_EQ(parent->getChildByTag(32), nullptr);
    EXPECT_EQ(parent->getChildByName("nothing"), nullptr);

    // Opened after the valid additions, so the two lines counted below belong to the two refused
    // calls, one each.
    LogCapture logs;
    scene()->addChild(a);
    EXPECT_EQ(a->getParent(), parent) << "a node with a parent is not moved";
    a->addChild(parent);
    EXPECT_EQ(parent->getParent(), scene()) << "a node cannot go below its own child";
    EXPECT_EQ(logs.lines().size(), 2u);

    parent->removeChildByTag(31);
    EXPECT_EQ(parent->getChildByTag(31), nullptr);
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
}

TEST_F(NodeTree, RemovingAChildByNameTakesTheFirstOfThatNameAndCleansUpOnlyWhenAsked) {
    struct Case {
        bool cleanup;
        std::size_t actionsLeft;
    };
    for (const Case& c : {Case{true, 0u}, Case{false, 1u}}) {
        SCOPED_TRACE(c.cleanup ? "with clean-up" : "without clean-up");
        Node* list = Node::create();
        scene()->addChild(list);
        // The references keep both rows alive after removal, so their parent and actions can still
        // be asked for.
        RefPtr<Node> first = Node::create();
        RefPtr<Node> second = Node::create();
        list->addChild(first.get(), 0, "row");
        list->addChild(second.get(), 0, "row");
        first->runAction(DelayTime::create(1.0f));

        list->removeChildByName("row", c.cleanup);
        EXPECT_EQ(first->getParent(), nullptr);
        EXPECT_EQ(list->getChildByName("row"), second.get()) << "only the first of the name goes";
        // Clean-up stops the pending delay and leaves 0 actions. Without it the action stays
        // attached to the detached node and is still counted.
        EXPECT_EQ(first->getNumberOfRunningActions(), c.actionsLeft);
        // An unknown name removes nothing, so the second row remains.
        list->removeChildByName("nothing", c.cleanup);
        EXPECT_EQ(list->getChildrenCount(), 1u);
        list->removeFromParent();
    }
}

TEST_F(NodeTree, LayersAndColourLayersFillTheWindow) {
    Layer* layer = Layer::create();
    // The size is there from creation, before the layer joins any scene, and matches the design
    // resolution set by the fixture.
    EXPECT_EQ(layer->getContentSize(), Size(480, 854));
    LayerColor* colour = LayerColor::create(Color4B(0, 0, 0, 180));
    EXPECT_EQ(colour->getContentSize(), Size(480, 854));
    // The fourth component of the colour becomes the node's opacity, while the other three become
    // its colour.
    EXPECT_EQ(colour->getOpacity(), 180);
    scene()->addChild(colour);
    step();
    auto draws = renderer().drawsOf(colour);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].type, engine::testing::DrawRecord::Type::Solid);
    EXPECT_EQ(draws[0].bounds(), Rect(0, 0, 480, 854));
    EXPECT_EQ(draws[0].color, Color3B::BLACK);
    EXPECT_EQ(draws[0].opacity, 180);
    // A size given explicitly takes the place of the window's.
    EXPECT_EQ(LayerColor::create(Color4B::WHITE, 40, 30)->getContentSize(), Size(40, 30));
}

}  // namespace
}  // namespace scenetest
