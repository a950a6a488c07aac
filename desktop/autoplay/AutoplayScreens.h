#pragma once

// What an autoplay bot sees: which full screen is shown, what lies over it at the popup level,
// and where the buttons, tiles and boxes a player would touch are.

#include <functional>
#include <string>

#include "engine/scene/Geometry.h"
#include "engine/scene/Node.h"

namespace engine {
class MenuItem;
class Scene;
}  // namespace engine
class CustomSlotsUI;
class MainLobbyUI;
class DesktopOverlay;

namespace autoplay {

enum class ScreenKind { None, Transition, Splash, Lobby, Slots, Unknown };
enum class OverlayKind {
    None,
    GiftBox,
    RandomBox,
    Wheel,
    Match3,
    DoubleEarning,
    Options,
    LevelUp,
    Leaderboard,
    Unknown,
};

/// One look at the running scene.
struct ScreenView {
    ScreenKind kind = ScreenKind::None;
    engine::Scene* scene = nullptr;
    /// The screen's layer (the splash, the lobby, the slot screen or an unknown one).
    engine::Node* screen = nullptr;
    MainLobbyUI* lobby = nullptr;
    CustomSlotsUI* slots = nullptr;
    /// The top-most node over the screen at the popup level or above (a web view counts too).
    engine::Node* overlay = nullptr;
    OverlayKind overlayKind = OverlayKind::None;
    int overlayCount = 0;
    /// Every node over the screen at the popup level, the first kMaxOverlays of them.
    static constexpr int kMaxOverlays = 8;
    engine::Node* overlays[kMaxOverlays] = {};
};

/// Z-order of popups and bonus games on a screen.
inline constexpr int kPopupLevel = 100000;

/// Looks at the running scene (the one fading in while a transition runs counts as a transition).
ScreenView lookAt(const DesktopOverlay* desktopOverlay);

const char* screenName(ScreenKind kind);
const char* overlayName(OverlayKind kind);

/// Whether the node and every ancestor are visible.
bool isShown(const engine::Node* node);
/// The first enabled, shown menu item under root (depth first) that passes the test.
engine::MenuItem* findShownItem(engine::Node* root, const std::function<bool(const engine::MenuItem&)>& test);
/// The first enabled, shown menu item under root with the tag.
engine::MenuItem* findShownItemByTag(engine::Node* root, int tag);
/// The first node under root that a layout bound to the member name.
engine::Node* findMember(engine::Node* root, const std::string& member);
/// The world point at the centre of the node's content.
engine::Vec2 centreOf(const engine::Node* node);
/// Reads a whole number as the labels show it ("1,234" → 1234); false when the text is not one.
bool readShownNumber(const std::string& text, long long& out);
/// The class of a node as C++ names it, for reports.
std::string className(const engine::Node* node);
/// The running scene, the screen and everything over it, one line each, for a stuck report.
std::string describeScene(const DesktopOverlay* desktopOverlay);

}  // namespace autoplay
