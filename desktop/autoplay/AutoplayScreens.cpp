/*
 * Reads the running scene graph into what an autoplay bot acts on. lookAt finds the full screen
 * among the scene's children, then the top-most overlay among that screen's children, and hands
 * both back in a ScreenView. The find functions search a subtree for a menu item or a bound
 * member, and centreOf turns a node into a world point. describeScene runs lookAt again and adds a
 * text dump of the nodes. Nothing is kept between calls, and the pointers returned are plain ones
 * into the live graph.
 */
#include "autoplay/AutoplayScreens.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "DesktopOverlay.h"
#include "DoubleEarning/DoubleEarningUI.h"
#include "GiftBox/GiftBoxUI.h"
#include "LevelUnlockPopup/LevelUnlockPopupUI.h"
#include "LobbyUI/MainLobbyUI.h"
#include "Match3Game/Match3UI.h"
#include "RandomBoxGame/RandomBoxUI.h"
#include "SplashScene.h"
#include "UI/CustomSlotsUI.h"
#include "UI/PopupUI.h"
#include "WheelMiniGame/WheelMiniGameUI.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayoutReader.h"
#include "engine/scene/MenuItem.h"
#include "engine/scene/TransitionFade.h"
#include "engine/scene/WebView.h"

namespace autoplay {
namespace {

// Kinds are told by class, not by name or tag. The first cast that fits decides, so a class
// deriving from one listed here takes its parent's kind unless its own test comes earlier.
OverlayKind overlayKindOf(engine::Node* node) {
    if (dynamic_cast<GiftBoxUI*>(node)) return OverlayKind::GiftBox;
    if (dynamic_cast<RandomBoxUI*>(node)) return OverlayKind::RandomBox;
    if (dynamic_cast<WheelMiniGameUI*>(node)) return OverlayKind::Wheel;
    if (dynamic_cast<Match3UI*>(node)) return OverlayKind::Match3;
    if (dynamic_cast<DoubleEarningUI*>(node)) return OverlayKind::DoubleEarning;
    if (dynamic_cast<PopupUI*>(node)) return OverlayKind::Options;
    if (dynamic_cast<LevelUnlockPopupUI*>(node)) return OverlayKind::LevelUp;
    if (dynamic_cast<engine::WebView*>(node)) return OverlayKind::Leaderboard;
    return OverlayKind::Unknown;
}

void describeNode(std::string& out, const engine::Node* node, int depth) {
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += className(node);
    const std::string member = engine::LayoutReader::memberNameOf(node);
    if (!member.empty()) out += " member=" + member;
    if (!node->getName().empty()) out += " name=" + node->getName();
    out += " z=" + std::to_string(node->getLocalZOrder());
    if (node->getTag() != -1) out += " tag=" + std::to_string(node->getTag());
    if (!node->isVisible()) out += " hidden";
    if (const auto* label = dynamic_cast<const engine::Label*>(node))
        out += " text=\"" + label->getString() + "\"";
    out += "\n";
}

// Parents come before children, and maxDepth is inclusive: starting at depth 1 with a limit of 4
// prints the node and three levels below it.
void describeTree(std::string& out, const engine::Node* node, int depth, int maxDepth) {
    describeNode(out, node, depth);
    if (depth >= maxDepth) return;
    for (const auto& child : node->getChildren()) describeTree(out, child.get(), depth + 1, maxDepth);
}

}  // namespace

ScreenView lookAt(const DesktopOverlay* desktopOverlay) {
    ScreenView view;
    engine::Scene* running = engine::Director::getInstance().getRunningScene();
    if (!running) return view;
    // Looked at every frame: a plain scene and the slot screen are told by their types alone, before
    // the casts that would walk their classes.
    if (typeid(*running) != typeid(engine::Scene) && dynamic_cast<engine::TransitionScene*>(running)) {
        // Returning here leaves screen and overlay null, so a caller finds nothing to touch while
        // the scenes change.
        view.kind = ScreenKind::Transition;
        view.scene = running;
        return view;
    }
    view.scene = running;
    for (const auto& child : running->getChildren()) {
        engine::Node* node = child.get();
        // Matched by pointer, so a null desktopOverlay skips no child.
        if (node == desktopOverlay) continue;
        // The exact type is tested first because it is cheap and makes the static_cast valid; a
        // class derived from CustomSlotsUI falls through to the dynamic_cast below.
        if (typeid(*node) == typeid(CustomSlotsUI)) {
            view.kind = ScreenKind::Slots;
            view.slots = static_cast<CustomSlotsUI*>(node);
        } else if (auto* slots = dynamic_cast<CustomSlotsUI*>(node)) {
            view.kind = ScreenKind::Slots;
            view.slots = slots;
        } else if (auto* lobby = dynamic_cast<MainLobbyUI*>(node)) {
            view.kind = ScreenKind::Lobby;
            view.lobby = lobby;
        } else if (dynamic_cast<SplashScene*>(node)) {
            view.kind = ScreenKind::Splash;
        } else {
            // Other children of the scene are passed over; the first recognised one becomes the
            // screen and ends the search.
            continue;
        }
        view.screen = node;
        break;
    }
    if (!view.screen) {
        // The scene stays set but screen stays null, which also keeps the overlay loop below from
        // dereferencing it.
        view.kind = ScreenKind::Unknown;
        return view;
    }
    // Runs before every frame: only the popup level is looked at closely, and a leaderboard's web
    // view (added at no particular level) only while the screen says one is open.
    const bool leaderboard =
        (view.slots && view.slots->isLeaderBoardShown()) || (view.lobby && view.lobby->isLeaderBoardShown());
    // The first overlay found is taken whatever its z, so this starting value decides nothing.
    // With a web view at z 5 and a popup at 100000, the popup ends on top in either child order.
    int topZ = 0;
    for (const auto& child : view.screen->getChildren()) {
        engine::Node* node = child.get();
        const bool popupLevel = node->getLocalZOrder() >= kPopupLevel;
        if (!popupLevel && !(leaderboard && dynamic_cast<engine::WebView*>(node))) continue;
        // The count goes on past the array: ten overlays give a count of 10 with 8 stored, so a
        // reader of overlays must also stop at kMaxOverlays.
        if (view.overlayCount < ScreenView::kMaxOverlays) view.overlays[view.overlayCount] = node;
        ++view.overlayCount;
        // Later children of the same z are drawn over earlier ones.
        if (!view.overlay || node->getLocalZOrder() >= topZ) {
            view.overlay = node;
            topZ = node->getLocalZOrder();
        }
    }
    if (view.overlay) view.overlayKind = overlayKindOf(view.overlay);
    return view;
}

const char* screenName(ScreenKind kind) {
    switch (kind) {
        case ScreenKind::None:
            return "none";
        case ScreenKind::Transition:
            return "transition";
        case ScreenKind::Splash:
            return "splash";
        case ScreenKind::Lobby:
            return "lobby";
        case ScreenKind::Slots:
            return "slot screen";
        case ScreenKind::Unknown:
            return "unknown screen";
    }
    // Reached only by a value outside the enum. With no default case, a compiler can warn when a
    // new kind has no name here.
    return "?";
}

const char* overlayName(OverlayKind kind) {
    switch (kind) {
        case OverlayKind::None:
            return "none";
        case OverlayKind::GiftBox:
            return "gift box";
        case OverlayKind::RandomBox:
            return "random box";
        case OverlayKind::Wheel:
            return "prize wheel";
        case OverlayKind::Match3:
            return "match-three";
        case OverlayKind::DoubleEarning:
            return "double-earnings popup";
        case OverlayKind::Options:
            return "options popup";
        case OverlayKind::LevelUp:
            return "level-up popup";
        case OverlayKind::Leaderboard:
            return "leaderboard";
        case OverlayKind::Unknown:
            return "unknown overlay";
    }
    return "?";
}

// Climbs to the root, since a visible node under a hidden parent is not drawn. A null node comes
// out as shown, so callers test for null themselves.
bool isShown(const engine::Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

namespace {

// A hidden node rules out its whole subtree, while an item that is disabled or fails the test
// still has its children searched.
engine::MenuItem* findShownItemBelow(engine::Node* node,
                                     const std::function<bool(const engine::MenuItem&)>& test) {
    if (!node->isVisible()) return nullptr;
    if (auto* item = dynamic_cast<engine::MenuItem*>(node)) {
        if (item->isEnabled() && test(*item)) return item;
    }
    for (const auto& child : node->getChildren()) {
        if (engine::MenuItem* found = findShownItemBelow(child.get(), test)) return found;
    }
    return nullptr;
}

}  // namespace

engine::MenuItem* findShownItem(engine::Node* root,
                                const std::function<bool(const engine::MenuItem&)>& test) {
    // The ancestors are checked once here; the recursion then only needs each node's own
    // visibility on the way down.
    if (!root || !isShown(root)) return nullptr;
    return findShownItemBelow(root, test);
}

engine::MenuItem* findShownItemByTag(engine::Node* root, int tag) {
    return findShownItem(root, [tag](const engine::MenuItem& item) { return item.getTag() == tag; });
}

// Depth first with root included. Unlike findShownItem it also returns hidden nodes, so visibility
// is left to the caller.
engine::Node* findMember(engine::Node* root, const std::string& member) {
    if (!root) return nullptr;
    if (engine::LayoutReader::memberNameOf(root) == member) return root;
    for (const auto& child : root->getChildren()) {
        if (engine::Node* found = findMember(child.get(), member)) return found;
    }
    return nullptr;
}

// The centre is taken in the node's own space, (100, 50) for a 200 by 100 node, then converted.
// Null gives the zero point, which looks the same as a real position there.
engine::Vec2 centreOf(const engine::Node* node) {
    if (!node) return engine::Vec2::ZERO;
    const engine::Size& size = node->getContentSize();
    return node->convertToWorldSpace(engine::Vec2(size.width / 2, size.height / 2));
}

// Writes out only on success. A minus sign counts only in front, and commas are skipped wherever
// they stand, so "-1,234" gives -1234 and "1,2" gives 12.
bool readShownNumber(const std::string& text, long long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    long long value = 0;
    bool digits = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ',') continue;
        if (c < '0' || c > '9') return false;
        // Keeps the next step from overflowing whatever the digit: the largest value let through,
        // 922337203685477579, becomes at most 9223372036854775799. The few numbers between that
        // and INT64_MAX are refused too.
        if (value > (INT64_MAX - 9) / 10) return false;
        value = value * 10 + (c - '0');
        digits = true;
    }
    // Text that is empty or holds only a sign or commas is not a number.
    if (!digits) return false;
    out = negative ? -value : value;
    return true;
}

std::string className(const engine::Node* node) {
    // Must come first, as typeid on a dereferenced null pointer throws.
    if (!node) return "(none)";
    const char* mangled = typeid(*node).name();
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. If it fails, the
    // raw type name is returned instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

std::string describeScene(const DesktopOverlay* desktopOverlay) {
    std::string out;
    const ScreenView view = lookAt(desktopOverlay);
    out += "screen shown: " + std::string(screenName(view.kind));
    if (view.scene) out += " (scene " + className(view.scene) + ")";
    out += "\n";
    if (view.screen) {
        out += "screen: " + className(view.screen) + "\n";
        out += "overlays: " + std::to_string(view.overlayCount);
        if (view.overlay) out += ", top-most " + std::string(overlayName(view.overlayKind));
        out += "\n";
        for (const auto& child : view.screen->getChildren()) {
            const engine::Node* node = child.get();
            // Web views are listed here even when the screen reports no leaderboard, and there is
            // no limit of eight, so more nodes can appear than the overlay count above says.
            if (node->getLocalZOrder() < kPopupLevel && !dynamic_cast<const engine::WebView*>(node)) continue;
            describeTree(out, node, 1, 4);
        }
    }
    if (desktopOverlay) {
        out += "desktop overlay:";
        out += desktopOverlay->isBannerShown() ? " banner" : "";
        out += desktopOverlay->isInterstitialShown() ? " interstitial" : "";
        out += desktopOverlay->isVideoPlaying() ? " video" : "";
        if (!desktopOverlay->currentToast().empty())
            out += " toast=\"" + desktopOverlay->currentToast() + "\"";
        out += "\n";
    }
    return out;
}

}  // namespace autoplay
