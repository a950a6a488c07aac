/*
 * Implements the scene tree: each node holds references to its children and a bare pointer back to
 * its parent, and adds its own transform, colour and opacity to what it gets from above. Entering
 * and leaving a running scene spreads from parent to children and switches the node's timers and
 * actions on and off, which live in the Director's Scheduler and ActionManager. Children stay
 * sorted by z order, which drawing relies on. Life-cycle callbacks may change the tree, so the
 * code around them works on copies of the child list and holds extra references.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/base/Log.h"
#include "engine/scene/Action.h"
#include "engine/scene/ActionManager.h"
#include "engine/scene/Director.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Scheduler.h"

namespace engine {
namespace {

// One counter serves all nodes, so a later arrival has a higher number whatever its parent. The
// increment is not atomic: create and add nodes on one thread.
uint64_t nextOrderOfArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

// Never destroyed, so nodes that die during exit can still look at it.
std::vector<NodeObserver*>& observers() {
    static auto* list = new std::vector<NodeObserver*>();
    return *list;
}

float radians(float degrees) {
    return degrees * static_cast<float>(std::numbers::pi / 180.0);
}

// Multiplies two channels as fractions of 255, rounding to nearest. 255 is neutral (255 and 200
// give 200), and 128 with 128 gives (16384 + 127) / 255 = 64. The widest case, 255 with 255, still
// yields 255, so the cast loses nothing.
uint8_t multiply(uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((static_cast<unsigned>(a) * b + 127) / 255);
}

Scheduler& scheduler() {
    return Director::getInstance().getScheduler();
}
ActionManager& actions() {
    return Director::getInstance().getActionManager();
}

}  // namespace

Node* Node::create() {
    return createAutoreleased<Node>();
}

Node::Node() : orderOfArrival_(nextOrderOfArrival()) {}

Node::~Node() {
    // Walks a copy, so an observer can change the list from its callback.
    for (NodeObserver* observer : std::vector<NodeObserver*>(observers())) observer->nodeDestroyed(*this);
    actions().forgetTarget(this);
    // The callback made by scheduleUpdate holds a bare this, so no timer may outlive the node.
    scheduler().unscheduleAllForTarget(this);
    // A child may live on through a reference held elsewhere; its parent pointer must not point at
    // freed memory.
    for (auto& child : children_) child->parent_ = nullptr;
}

bool Node::init() {
    return true;
}

// --- geometry ------------------------------------------------------------------

void Node::setPosition(const Vec2& position) {
    position_ = position;
}
void Node::setAnchorPoint(const Vec2& anchor) {
    anchorPoint_ = anchor;
}
void Node::setContentSize(const Size& size) {
    contentSize_ = size;
}
void Node::setScale(float scale) {
    scaleX_ = scaleY_ = scale;
}
void Node::setScale(float scaleX, float scaleY) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
}
void Node::setRotation(float degrees) {
    rotation_ = degrees;
}

Vec2 Node::getAnchorPointInPoints() const {
    return {anchorPoint_.x * contentSize_.width, anchorPoint_.y * contentSize_.height};
}

AffineTransform Node::getNodeToParentTransform() const {
    // position · rotation · skew · scale · (−anchor); rotation is clockwise for positive angles.
    AffineTransform m = AffineTransform::scale(scaleX_, scaleY_);
    if (skewX_ != 0.0f || skewY_ != 0.0f) {
        AffineTransform skew{1.0f, std::tan(radians(skewY_)), std::tan(radians(skewX_)), 1.0f, 0.0f, 0.0f};
        m = skew.after(m);
    }
    if (rotation_ != 0.0f) {
        const float r = radians(rotation_);
        const float cs = std::cos(r), sn = std::sin(r);
        AffineTransform rotate{cs, -sn, sn, cs, 0.0f, 0.0f};
        m = rotate.after(m);
    }
    // Shifts so that the anchor, after scaling and turning, lands exactly on position_. Size 100 x
    // 50, anchor (0.5, 0.5), scale 2 and position (200, 100): the anchor (50, 25) becomes (100,
    // 50), so the translation is (100, 50).
    const Vec2 anchor = m.applyToVector(getAnchorPointInPoints());
    m.tx = position_.x - anchor.x;
    m.ty = position_.y - anchor.y;
    return m;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor's transform is applied after the ones below it, up to the root. The result is
    // computed afresh on every call, so it cannot be stale after a node moves.
    for (const Node* p = parent_; p; p = p->parent_) t = p->getNodeToParentTransform().after(t);
    return t;
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // Same point measured from the anchor instead of the bottom-left corner.
    return convertToNodeSpace(worldPoint) - getAnchorPointInPoints();
}

Rect Node::getBoundingBox() const {
    // In the parent's space, and for this node's own content size only; children that stick out
    // are not counted.
    return getNodeToParentTransform().applyToRect(Rect(Vec2::ZERO, contentSize_));
}

// --- appearance ------------------------------------------------------------------

Color3B Node::getDisplayedColor() const {
    // Climbs only as long as each parent cascades, and so gives the same colour that visit()
    // computes on its way down.
    if (!parent_ || !parent_->cascadeColor_) return color_;
    const Color3B p = parent_->getDisplayedColor();
    return {multiply(color_.r, p.r), multiply(color_.g, p.g), multiply(color_.b, p.b)};
}

uint8_t Node::getDisplayedOpacity() const {
    if (!parent_ || !parent_->cascadeOpacity_) return opacity_;
    return multiply(opacity_, parent_->getDisplayedOpacity());
}

void Node::setLocalZOrder(int z) {
    if (parent_) {
        // Inside a parent the value may change only through reorderChild; a direct write would
        // leave the child list unsorted.
        parent_->reorderChild(this, z);
    } else {
        localZOrder_ = z;
    }
}

// --- children ------------------------------------------------------------------

void Node::addChild(Node* child) {
    if (child) addChild(child, child->localZOrder_);
}

void Node::addChild(Node* child, int localZOrder) {
    if (!child) {
        log("Node::addChild: null child ignored");
        return;
    }
    if (child->parent_) {
        log("Node::addChild: the child already has a parent; not added");
        return;
    }
    // Adding an ancestor here would close a loop, and every walk along parent_ would then run
    // forever.
    for (const Node* p = this; p; p = p->parent_) {
        if (p == child) {
            log("Node::addChild: a node cannot be added below itself");
            return;
        }
    }
    // The child's onEnter may remove it again; this reference keeps it alive until the calls below
    // are done.
    RefPtr<Node> keep(child);
    insertChild(child, localZOrder);
    child->parent_ = this;
    // Under a running parent the child has to catch up on the events it missed. Otherwise the
    // parent's own onEnter reaches it later.
    if (running_) {
        child->onEnter();
        if (transitionFinished_) child->onEnterTransitionDidFinish();
    }
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    // Checked before the write, so that a child refused for already having a parent keeps its old
    // tag.
    if (child && !child->parent_) child->tag_ = tag;
    addChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child && !child->parent_) child->name_ = name;
    addChild(child, localZOrder);
}

void Node::insertChild(Node* child, int localZOrder) {
    child->localZOrder_ = localZOrder;
    child->orderOfArrival_ = nextOrderOfArrival();
    // Finds the place behind all siblings with the same or a lower z, so equals keep their order
    // of arrival. With z values 0, 0, 1, a new child with z 0 goes to index 2. The search needs
    // children_ to be sorted already.
    auto at = std::upper_bound(children_.begin(), children_.end(), localZOrder,
                               [](int z, const RefPtr<Node>& n) { return z < n->localZOrder_; });
    children_.insert(at, RefPtr<Node>(child));
}

void Node::reorderChild(Node* child, int localZOrder) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [child](const RefPtr<Node>& n) { return n == child; });
    if (it == children_.end()) return;
    // The list may hold the last reference, and erase would then destroy the child before it is
    // put back. No enter or exit callbacks run, as the child never leaves the tree. Even with an
    // unchanged z it moves behind its equals and is drawn after them.
    RefPtr<Node> keep = *it;
    children_.erase(it);
    insertChild(child, localZOrder);
}

void Node::detachChild(std::size_t index, bool cleanup) {
    // Holds the child through its callbacks and the erase. The exit callbacks and cleanup run
    // while parent_ is still set, so they can still reach the parent.
    RefPtr<Node> child = children_[index];
    if (running_) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    // The callbacks above may have changed the list; look the child up again.
    auto it = std::find(children_.begin(), children_.end(), child);
    // If a callback has already detached the child, its parent_ may by now name another node and
    // must be left alone.
    if (it != children_.end()) {
        child->parent_ = nullptr;
        children_.erase(it);
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i] == child) {
            detachChild(i, cleanup);
            return;
        }
    }
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    const std::vector<RefPtr<Node>> all = children_;
    for (const auto& child : all) {
        // Skips children that an earlier child's exit callback has already removed or moved
        // elsewhere.
        if (child->parent_ == this) removeChild(child, cleanup);
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

Node* Node::getChildByTag(int tag) const {
    for (const auto& child : children_) {
        if (child->tag_ == tag) return child.get();
    }
    return nullptr;
}

Node* Node::getChildByName(const std::string& name) const {
    for (const auto& child : children_) {
        if (child->name_ == name) return child.get();
    }
    return nullptr;
}

Scene* Node::getScene() const {
    const Node* root = this;
    while (root->parent_) root = root->parent_;
    // Null when the topmost node is not a Scene, as in a tree that is not part of one.
    return dynamic_cast<Scene*>(const_cast<Node*>(root));
}

// Calls the function for children with negative z, then this node, then the rest, the same order
// as visit(), but hidden nodes are included. The copied list lets the function add or remove
// children during the walk.
void Node::walkInDrawOrder(const std::function<void(Node*)>& function) {
    RefPtr<Node> keep(this);
    const std::vector<RefPtr<Node>> all = children_;
    std::size_t i = 0;
    for (; i < all.size() && all[i]->localZOrder_ < 0; ++i) all[i]->walkInDrawOrder(function);
    function(this);
    for (; i < all.size(); ++i) all[i]->walkInDrawOrder(function);
}

// --- life cycle ------------------------------------------------------------------

void Node::onEnter() {
    transitionFinished_ = false;
    // Set before the children enter: a child added from one of their callbacks is then entered by
    // addChild itself, as the copied list does not contain it.
    running_ = true;
    resume();
    const std::vector<RefPtr<Node>> all = children_;
    for (const auto& child : all) {
        // Children removed meanwhile, or already entered through addChild, are passed over, so
        // none enters twice.
        if (child->parent_ == this && !child->running_) child->onEnter();
    }
}

void Node::onEnterTransitionDidFinish() {
    transitionFinished_ = true;
    const std::vector<RefPtr<Node>> all = children_;
    for (const auto& child : all) {
        if (child->parent_ == this && child->running_) child->onEnterTransitionDidFinish();
    }
}

void Node::onExitTransitionDidStart() {
    const std::vector<RefPtr<Node>> all = children_;
    for (const auto& child : all) {
        if (child->parent_ == this && child->running_) child->onExitTransitionDidStart();
    }
}

void Node::onExit() {
    RefPtr<Node> keep(this);
    pause();
    // Cleared before the children exit, so that a node added during their callbacks is not entered
    // under a parent that is leaving.
    running_ = false;
    const std::vector<RefPtr<Node>> all = children_;
    for (const auto& child : all) {
        if (child->parent_ == this && child->running_) child->onExit();
    }
    // Observers hear of this node after its children have exited, so reports run from the leaves
    // upwards.
    for (NodeObserver* observer : std::vector<NodeObserver*>(observers())) observer->nodeExited(*this);
}

// Drops actions and timers for the whole subtree. Unlike onExit, which merely pauses them, this
// cannot be undone by entering again.
void Node::cleanup() {
    RefPtr<Node> keep(this);
    stopAllActions();
    unscheduleAllCallbacks();
    const std::vector<RefPtr<Node>> all = children_;
    for (const auto& child : all) child->cleanup();
}

void Node::addObserver(NodeObserver* observer) {
    // Null and repeated observers are ignored, so each is told once per event.
    if (observer && std::find(observers().begin(), observers().end(), observer) == observers().end()) {
        observers().push_back(observer);
    }
}

// --- actions ------------------------------------------------------------------

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // An action started outside a running scene is added as paused; the resume() in onEnter sets
    // it going. Timers below follow the same rule.
    actions().addAction(action, this, !running_);
    return action;
}

void Node::stopAllActions() {
    actions().removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    // The target check keeps a node from stopping an action that belongs to another one.
    if (action && action->getTarget() == this) actions().removeAction(action);
}
void Node::stopActionByTag(int tag) {
    actions().removeActionByTag(tag, this);
}
void Node::stopAllActionsByTag(int tag) {
    actions().removeAllActionsByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return actions().getActionByTag(tag, this);
}
std::size_t Node::getNumberOfRunningActions() const {
    return actions().getNumberOfRunningActionsInTarget(this);
}

// --- timers ------------------------------------------------------------------

void Node::scheduleUpdate() {
    scheduler().scheduleUpdate(
        this, [this](float dt) { update(dt); }, !running_);
}

void Node::unscheduleUpdate() {
    scheduler().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned int repeat, float delay,
                    const std::string& key) {
    scheduler().schedule(std::move(callback), this, key, interval, repeat, delay, !running_);
}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, kRepeatForever, 0.0f, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    // Repeat 0 asks for no further runs after the first, so the interval does not matter and only
    // the delay counts.
    schedule(std::move(callback), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    scheduler().unschedule(key, this);
}
bool Node::isScheduled(const std::string& key) const {
    return scheduler().isScheduled(key, this);
}
void Node::unscheduleAllCallbacks() {
    scheduler().unscheduleAllForTarget(this);
}

void Node::pause() {
    scheduler().pauseTarget(this);
    actions().pauseTarget(this);
}

void Node::resume() {
    scheduler().resumeTarget(this);
    actions().resumeTarget(this);
}

// --- drawing ------------------------------------------------------------------

void Node::visit(const DrawContext& parentContext) {
    // Returning here hides the whole subtree, whatever the children's own flags say.
    if (!visible_) return;
    DrawContext context;
    context.backend = parentContext.backend;
    // The parent's finished matrix comes with the context, so each node adds one step instead of
    // climbing to the root.
    context.nodeToWorld = parentContext.nodeToWorld.after(getNodeToParentTransform());
    const bool cascadeColor = parent_ && parent_->cascadeColor_;
    const bool cascadeOpacity = parent_ && parent_->cascadeOpacity_;
    const Color3B& pc = parentContext.displayedColor;
    context.displayedColor =
        cascadeColor ? Color3B(multiply(color_.r, pc.r), multiply(color_.g, pc.g), multiply(color_.b, pc.b))
                     : color_;
    // The incoming value already contains all cascading ancestors: opacity 128 below a displayed
    // 128 is drawn with 64.
    context.displayedOpacity = cascadeOpacity ? multiply(opacity_, parentContext.displayedOpacity) : opacity_;

    std::size_t i = 0;
    // Relies on the sorted list: children with negative z are drawn beneath this node, the others
    // on top. The loop indexes the live list, so draw() overrides must not add or remove children.
    for (; i < children_.size() && children_[i]->localZOrder_ < 0; ++i) children_[i]->visit(context);
    draw(context);
    for (; i < children_.size(); ++i) children_[i]->visit(context);
}

void Node::draw(const DrawContext&) {}

}  // namespace engine
