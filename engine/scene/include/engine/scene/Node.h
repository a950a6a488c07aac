#pragma once

// The scene graph's base node. Coordinates are points with the origin at the bottom left and
// y upwards. Rotation and skew are in degrees, positive rotation turning clockwise. Children are
// kept ordered by z-order, then by insertion; children with a negative z-order are drawn before
// their parent, the others after it.

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/scene/AffineTransform.h"
#include "engine/scene/Color.h"
#include "engine/scene/Geometry.h"

namespace engine {

class Action;
class Node;
class RenderBackend;
class Scene;

/// Tag of a node or action that has none.
inline constexpr int kInvalidTag = -1;
/// Repeat count of a timer that repeats until unscheduled.
inline constexpr unsigned int kRepeatForever = UINT_MAX;

/// Timer key for a member callback: distinct per member function, equal for the same one.
template <typename T>
std::string selectorKey(void (T::*method)(float)) {
    std::string key(sizeof(method), '\0');
    std::memcpy(key.data(), &method, sizeof(method));
    return "#" + key;
}

/// What a node's draw receives from its parent.
struct DrawContext {
    RenderBackend* backend = nullptr;
    /// Node space to world (scene) space of the node being drawn.
    AffineTransform nodeToWorld;
    /// Colour and opacity after cascading from the parents.
    Color3B displayedColor;
    uint8_t displayedOpacity = 255;
};

/// Told when any node leaves the running scene or dies; the input dispatcher drops listeners with it.
class NodeObserver {
public:
    virtual ~NodeObserver() = default;
    /// The node has just left the running scene (after its onExit).
    virtual void nodeExited(Node& node) = 0;
    /// The node is being destroyed.
    virtual void nodeDestroyed(Node& node) = 0;
};

/// A node of the scene graph: transform, children, actions, timers and enter/exit notifications.
class Node : public Ref {
public:
    /// A new, auto-released empty node.
    static Node* create();
    Node();
    ~Node() override;

    /// Set-up run by create(); false makes create() fail.
    virtual bool init();
    /// Short name of the node's kind ("Node", "Sprite", ...), used by recordings and logs.
    virtual const char* kindName() const { return "Node"; }

    // --- geometry -----------------------------------------------------------
    /// Position of the anchor point in the parent's space.
    virtual void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2(x, y)); }
    const Vec2& getPosition() const { return position_; }
    void setPositionX(float x) { setPosition(Vec2(x, position_.y)); }
    void setPositionY(float y) { setPosition(Vec2(position_.x, y)); }
    float getPositionX() const { return position_.x; }
    float getPositionY() const { return position_.y; }
    /// Anchor point as a fraction of the content size ((0, 0) bottom left, (1, 1) top right).
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return anchorPoint_; }
    /// The anchor point in the node's own space (anchor × content size).
    Vec2 getAnchorPointInPoints() const;
    /// Size of the node's content in its own space.
    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return contentSize_; }
    /// Sets the x and y scales to the same value.
    void setScale(float scale);
    void setScale(float scaleX, float scaleY);
    void setScaleX(float scaleX) { scaleX_ = scaleX; }
    void setScaleY(float scaleY) { scaleY_ = scaleY; }
    /// The x scale (the scale of a uniformly scaled node).
    float getScale() const { return scaleX_; }
    float getScaleX() const { return scaleX_; }
    float getScaleY() const { return scaleY_; }
    /// Rotation in degrees, positive clockwise.
    void setRotation(float degrees);
    float getRotation() const { return rotation_; }
    /// Horizontal skew in degrees: the top edge leans right for positive values.
    void setSkewX(float degrees) { skewX_ = degrees; }
    /// Vertical skew in degrees: the right edge rises for positive values.
    void setSkewY(float degrees) { skewY_ = degrees; }
    float getSkewX() const { return skewX_; }

    /// Map from this node's space to its parent's space.
    AffineTransform getNodeToParentTransform() const;
    /// Map from the parent's space to this node's space.
    AffineTransform getParentToNodeTransform() const { return getNodeToParentTransform().inverted(); }
    /// Map from this node's space to the space of its root (the scene).
    AffineTransform getNodeToWorldTransform() const;
    /// Map from the root's space to this node's space.
    AffineTransform getWorldToNodeTransform() const { return getNodeToWorldTransform().inverted(); }
    /// A world point expressed in this node's space.
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    /// A point of this node's space expressed in world space.
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    /// Like convertToNodeSpace, but relative to the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    /// The content rectangle mapped into the parent's space (axis-aligned hull).
    Rect getBoundingBox() const;

    // --- identity and appearance --------------------------------------------
    /// Z-order among siblings; changing it reorders the node within its parent.
    void setLocalZOrder(int z);
    int getLocalZOrder() const { return localZOrder_; }
    void setTag(int tag) { tag_ = tag; }
    int getTag() const { return tag_; }
    void setName(const std::string& name) { name_ = name; }
    const std::string& getName() const { return name_; }
    virtual void setVisible(bool visible) { visible_ = visible; }
    bool isVisible() const { return visible_; }
    /// The node's own colour; children take it into account when colour cascading is on.
    virtual void setColor(const Color3B& color) { color_ = color; }
    const Color3B& getColor() const { return color_; }
    /// The node's own opacity, 0 to 255.
    virtual void setOpacity(uint8_t opacity) { opacity_ = opacity; }
    uint8_t getOpacity() const { return opacity_; }
    /// Whether children's colours are multiplied by this node's displayed colour (off by default).
    void setCascadeColorEnabled(bool enabled) { cascadeColor_ = enabled; }
    /// Whether children's opacities are multiplied by this node's displayed opacity (off by default).
    void setCascadeOpacityEnabled(bool enabled) { cascadeOpacity_ = enabled; }
    /// Colour as drawn: own colour times the cascading parents' colours.
    Color3B getDisplayedColor() const;
    /// Opacity as drawn: own opacity times the cascading parents' opacities.
    uint8_t getDisplayedOpacity() const;

    // --- children -----------------------------------------------------------
    /// Adds a child at its current z-order; a child that already has a parent is refused (logged).
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    /// Removes a child; with clean-up its actions and timers (and its children's) stop.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    /// Removes this node from its parent, with clean-up.
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);
    /// Moves a child to a new z-order, after the siblings already at that z-order.
    void reorderChild(Node* child, int localZOrder);
    /// Children in drawing order: by z-order, then by insertion.
    const std::vector<RefPtr<Node>>& getChildren() const { return children_; }
    std::size_t getChildrenCount() const { return children_.size(); }
    /// The first direct child with the tag, or null.
    Node* getChildByTag(int tag) const;
    /// The first direct child with the name, or null.
    Node* getChildByName(const std::string& name) const;
    Node* getParent() const { return parent_; }
    /// The scene at the root of this node's tree, or null.
    Scene* getScene() const;
    /// Calls the function for this node and every descendant in drawing order
    /// (negative-z children before their parent); invisible nodes are included.
    void walkInDrawOrder(const std::function<void(Node*)>& function);

    // --- life cycle ---------------------------------------------------------
    /// Whether the node is part of the running scene (between onEnter and onExit).
    bool isRunning() const { return running_; }
    /// The node joins the running scene; overrides must call the base first.
    virtual void onEnter();
    /// The transition that brought the node in has finished; overrides must call the base.
    virtual void onEnterTransitionDidFinish();
    /// A transition taking the node out starts; overrides must call the base.
    virtual void onExitTransitionDidStart();
    /// The node leaves the running scene; overrides must call the base.
    virtual void onExit();
    /// Stops the node's actions and timers and those of all its descendants.
    virtual void cleanup();
    /// Registers an observer of every node's exit and destruction (not owned).
    static void addObserver(NodeObserver* observer);

    // --- actions ------------------------------------------------------------
    /// Runs an action on this node; it is first stepped in the next frame. Returns the action.
    Action* runAction(Action* action);
    /// Stops every action of this node (their stop step runs).
    void stopAllActions();
    /// Stops one action of this node.
    void stopAction(Action* action);
    /// Stops the first action with the tag.
    void stopActionByTag(int tag);
    /// Stops every action with the tag.
    void stopAllActionsByTag(int tag);
    /// The first running action with the tag, or null.
    Action* getActionByTag(int tag) const;
    /// Number of actions running (or paused) on this node.
    std::size_t getNumberOfRunningActions() const;

    // --- timers -------------------------------------------------------------
    /// Calls update(dt) every frame, from the next frame on.
    void scheduleUpdate();
    void unscheduleUpdate();
    /// The per-frame operation started by scheduleUpdate.
    virtual void update(float dt);
    /// A timer keyed by (this node, key): first call after `delay` (or `interval` when delay is 0),
    /// then every `interval`, `repeat` more times (kRepeatForever for no end). Scheduling a key
    /// that is pending only updates its timing, counted from now.
    void schedule(std::function<void(float)> callback, float interval, unsigned int repeat, float delay,
                  const std::string& key);
    /// A timer repeating every interval (0: every frame) until unscheduled.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    /// A one-shot timer: one call `delay` seconds from now.
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    /// Stops every timer and the per-frame update of this node.
    void unscheduleAllCallbacks();

    /// Member-function forms, keyed by the member: `scheduleOnce(&MyLayer::loadScene, 3.0f)`.
    template <typename T>
    void schedule(void (T::*method)(float), float interval, unsigned int repeat, float delay) {
        T* self = static_cast<T*>(this);
        schedule([self, method](float dt) { (self->*method)(dt); }, interval, repeat, delay,
                 selectorKey(method));
    }
    template <typename T>
    void schedule(void (T::*method)(float), float interval) {
        schedule(method, interval, kRepeatForever, 0.0f);
    }
    template <typename T>
    void scheduleOnce(void (T::*method)(float), float delay) {
        schedule(method, 0.0f, 0, delay);
    }
    template <typename T>
    void unschedule(void (T::*method)(float)) {
        unschedule(selectorKey(method));
    }
    template <typename T>
    bool isScheduled(void (T::*method)(float)) const {
        return isScheduled(selectorKey(method));
    }

    /// Pauses this node's actions and timers (the node is paused while not running).
    void pause();
    /// Resumes them.
    void resume();

    // --- drawing ------------------------------------------------------------
    /// Draws this node and its children in drawing order, skipping invisible subtrees.
    void visit(const DrawContext& parentContext);
    /// Draws this node alone; the default draws nothing.
    virtual void draw(const DrawContext& context);

private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(std::size_t index, bool cleanup);

    Vec2 position_;
    Vec2 anchorPoint_;
    Size contentSize_;
    float scaleX_ = 1.0f;
    float scaleY_ = 1.0f;
    float rotation_ = 0.0f;
    float skewX_ = 0.0f;
    float skewY_ = 0.0f;
    int localZOrder_ = 0;
    uint64_t orderOfArrival_ = 0;
    int tag_ = kInvalidTag;
    std::string name_;
    bool visible_ = true;
    Color3B color_;
    uint8_t opacity_ = 255;
    bool cascadeColor_ = false;
    bool cascadeOpacity_ = false;
    bool running_ = false;
    bool transitionFinished_ = false;
    Node* parent_ = nullptr;
    std::vector<RefPtr<Node>> children_;
};

}  // namespace engine
