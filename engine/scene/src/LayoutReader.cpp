/*
 * Builds a tree of nodes from a JSON layout. The text is parsed, or found in a cache of parsed
 * layouts, and a Builder walks it: it loads the sprite sheets, has the loader of the named class
 * make the root, then checks, makes, configures, fills, attaches and binds each child in that
 * order. The root also resolves selectors, receives members and is told when the tree is complete.
 * A faulty layout stops the build with one message naming the place, while an unresolved selector
 * or member is only logged.
 */
#include "engine/scene/LayoutReader.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/TextKeyedCache.h"
#include "engine/scene/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Layer.h"
#include "engine/scene/MemberAssigner.h"
#include "engine/scene/Menu.h"
#include "engine/scene/NodeLoadListener.h"
#include "engine/scene/SelectorResolver.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"

namespace engine {
namespace {

using json = nlohmann::json;

/// Member names of nodes built from layouts, forgotten when the node dies.
class MemberRegistry : public NodeObserver {
public:
    static MemberRegistry& instance() {
        // Never destroyed: nodes that die while the process ends still report to it.
        static MemberRegistry* registry = new MemberRegistry();
        return *registry;
    }
    // The key is a bare address, so remembering a node does not keep it alive. A second name for
    // the same node replaces the first.
    void remember(const Node* node, const std::string& name) { names_[node] = name; }
    std::string nameOf(const Node* node) const {
        auto it = names_.find(node);
        return it == names_.end() ? std::string() : it->second;
    }
    // A node that leaves the scene may be added again, so its name stays.
    void nodeExited(Node&) override {}
    // Without this, a new node allocated at the same address would inherit the dead one's name.
    void nodeDestroyed(Node& node) override { names_.erase(&node); }

private:
    // Observing starts before the first name can be stored, so no remembered node dies unnoticed.
    MemberRegistry() { Node::addObserver(this); }
    std::unordered_map<const Node*, std::string> names_;
};

// Chooses the branch in makeNode() and the special cases in configure() and build(). A new kind
// needs a row in kKinds, a case in makeNode() and a mention in the message of kindOf().
enum class Kind { NODE, LAYER, LAYER_COLOR, SPRITE, LABEL, MENU, MENU_ITEM_IMAGE };

// The list of keys does not own its elements; for the static table below they last as long as the
// table.
struct KindInfo {
    const char* name;
    Kind kind;
    std::initializer_list<const char*> keys;  // beyond the common ones
};

// checkKeys() admits a key only if it stands in the row of its kind or in kCommonKeys. configure()
// relies on this when it reads a key such as "selector" and casts the node without a check.
const KindInfo kKinds[] = {
    {"node", Kind::NODE, {}},
    {"layer", Kind::LAYER, {}},
    {"layerColor", Kind::LAYER_COLOR, {}},
    {"sprite", Kind::SPRITE, {"frame", "file", "flipX", "flipY"}},
    {"label", Kind::LABEL, {"font", "fontSize", "text", "dimensions", "hAlign", "vAlign"}},
    {"menu", Kind::MENU, {"enabled"}},
    {"menuItemImage", Kind::MENU_ITEM_IMAGE, {"normal", "selected", "disabled", "selector", "enabled"}},
};

// "kind", "member" and "children" are read outside configure(), but have to be listed as well,
// since checkKeys() looks at the whole object.
const char* const kCommonKeys[] = {"kind",   "member",      "name",    "tag",      "position",
                                   "anchor", "contentSize", "scale",   "rotation", "skew",
                                   "z",      "visible",     "opacity", "color",    "children"};

// The spelling must match exactly, so "Sprite" is unknown. The result points into the static
// table.
const KindInfo* findKind(const std::string& name) {
    for (const KindInfo& info : kKinds) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

std::string inQuotes(const std::string& text) {
    return "\"" + text + "\"";
}

/// One read of one layout; stops at the first fault and keeps its message.
class Builder {
public:
    Builder(std::string source, NodeLoaderLibrary& library) : source_(std::move(source)), library_(library) {}

    Result<Node*> build(const json& document);

private:
    // Returns false so that a reader can report a fault and give up in one statement. A message
    // reads like "menu.json: root.children[2].tag: must be a whole number". A second call would
    // replace the first message, so callers return at once.
    bool fail(const std::string& path, const std::string& what) {
        error_ = source_ + ": " + path + ": " + what;
        return false;
    }
    // The same for methods that return a node: null with error_ filled tells buildChildren() that
    // the reason is already known.
    Node* failNode(const std::string& path, const std::string& what) {
        fail(path, what);
        return nullptr;
    }

    // Values -----------------------------------------------------------------------
    /// A number within ±limit, checked before it becomes a float (1e39 has no finite float).
    bool readNumber(const json& value, const std::string& path, float limit, float& out) {
        if (!value.is_number()) return fail(path, "must be a number");
        const double v = value.get<double>();
        // Written as a negated comparison so that NaN is refused too; the limit itself is allowed.
        if (!(std::fabs(v) <= limit))
            return fail(path, "must lie between " + bound(-limit) + " and " + bound(limit));
        out = static_cast<float>(v);
        return true;
    }
    // Cuts off any fraction, so a message says 100 and not 100.000000.
    static std::string bound(float limit) { return std::to_string(static_cast<long long>(limit)); }
    bool readInt(const json& value, const std::string& path, long long low, long long high, int& out) {
        // The JSON library holds a number written with a fraction or an exponent as floating
        // point, so even 3.0 is refused.
        if (!value.is_number_integer()) return fail(path, "must be a whole number");
        // Has to come before the signed read, where a huge value would wrap: 18446744073709551615
        // would become -1 and pass as a tag. The cast expects high not to be negative.
        if (value.is_number_unsigned() &&
            value.get<unsigned long long>() > static_cast<unsigned long long>(high)) {
            return fail(path, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
        }
        const long long v = value.get<long long>();
        if (v < low || v > high) {
            return fail(path, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
        }
        // Loses nothing as long as callers pass bounds that fit an int, as they do here.
        out = static_cast<int>(v);
        return true;
    }
    bool readBool(const json& value, const std::string& path, bool& out) {
        if (!value.is_boolean()) return fail(path, "must be true or false");
        out = value.get<bool>();
        return true;
    }
    bool readString(const json& value, const std::string& path, std::string& out) {
        // The type test has to come first, because get_ref throws on a value of another type.
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            return fail(path, "must be a non-empty string");
        }
        out = value.get<std::string>();
        return true;
    }
    /// A length: points, or "P%" of the reference, optionally followed by "+N" or "-N" points.
    bool readLength(const json& value, const std::string& path, float reference, float& out) {
        // A plain number is already in points, so the reference plays no part.
        if (value.is_number()) return readNumber(value, path, LayoutReader::kMaxLength, out);
        const char* what = "must be a number of points or a percentage such as \"50%\" or \"100%-20\"";
        if (!value.is_string()) return fail(path, what);
        const std::string& text = value.get_ref<const std::string&>();
        const char* begin = text.c_str();
        char* end = nullptr;
        const double percent = std::strtod(begin, &end);
        // The finite test is needed because strtod also accepts words such as "inf".
        if (end == begin || *end != '%' || !std::isfinite(percent)) return fail(path, what);
        double offset = 0.0;
        const char* rest = end + 1;
        if (*rest == '+' || *rest == '-') {
            char* restEnd = nullptr;
            // strtod takes the sign along with the digits, so "-20" arrives as a negative offset
            // and can simply be added.
            offset = std::strtod(rest, &restEnd);
            if (restEnd == rest + 1 || !std::isfinite(offset)) return fail(path, what);
            rest = restEnd;
        }
        // Refuses whatever is left over, as in "50%x", "50%-20px" or a sign without a number.
        if (*rest != '\0') return fail(path, what);
        // With a reference of 640, "50%" comes to 320 and "100%-20" to 640 - 20 = 620.
        const double length = percent / 100.0 * reference + offset;
        // Tested while still a double, so a result too large for a float is caught before the
        // cast; NaN fails as well.
        if (!(std::fabs(length) <= LayoutReader::kMaxLength)) {
            return fail(path, "must come to between " + bound(-LayoutReader::kMaxLength) + " and " +
                                  bound(LayoutReader::kMaxLength) + " points");
        }
        out = static_cast<float>(length);
        return true;
    }
    // The first value refers to the width and the second to the height. When only the second is
    // faulty, out.x has already changed, so the pair must not be used after a false.
    bool readLengthPair(const json& value, const std::string& path, Size reference, Vec2& out) {
        if (!value.is_array() || value.size() != 2) return fail(path, "must be an array of two values");
        return readLength(value[0], path + "[0]", reference.width, out.x) &&
               readLength(value[1], path + "[1]", reference.height, out.y);
    }
    bool readNumberPair(const json& value, const std::string& path, float limit, Vec2& out) {
        if (!value.is_array() || value.size() != 2) return fail(path, "must be an array of two values");
        return readNumber(value[0], path + "[0]", limit, out.x) &&
               readNumber(value[1], path + "[1]", limit, out.y);
    }
    bool readColor(const json& value, const std::string& path, Color3B& out) {
        if (!value.is_array() || value.size() != 3)
            return fail(path, "must be an array [red, green, blue] of 0 to 255");
        // Collected here first, so out keeps its old color unless all three channels are good.
        int channel[3];
        for (int i = 0; i < 3; ++i) {
            if (!readInt(value[i], path + "[" + std::to_string(i) + "]", 0, 255, channel[i])) return false;
        }
        out = Color3B(static_cast<uint8_t>(channel[0]), static_cast<uint8_t>(channel[1]),
                      static_cast<uint8_t>(channel[2]));
        return true;
    }
    /// {"frame": name} or {"file": path}: a sprite showing it.
    bool readPicture(const json& value, const std::string& path, RefPtr<Sprite>& out);
    // Gives the position of the name in the list. makeNode() casts that position to an alignment,
    // so the names have to stand in the order of the enumerators.
    bool readAlignment(const json& value, const std::string& path, const char* const names[3], int& out) {
        std::string name;
        if (!readString(value, path, name)) return false;
        for (int i = 0; i < 3; ++i) {
            if (name == names[i]) {
                out = i;
                return true;
            }
        }
        return fail(path, std::string("must be ") + inQuotes(names[0]) + ", " + inQuotes(names[1]) + " or " +
                              inQuotes(names[2]));
    }

    // Nodes -----------------------------------------------------------------------------
    bool checkKeys(const json& object, const std::string& path, const KindInfo& kind);
    Node* makeNode(const json& object, const std::string& path, const KindInfo& kind, Node* parent);
    bool kindOf(const json& object, const std::string& path, const KindInfo*& out);
    bool configure(const json& object, const std::string& path, const KindInfo& kind, Node* node,
                   Size reference);
    bool buildChildren(const json& object, const std::string& path, Node* node, int depth);
    bool bind(const json& object, const std::string& path, Node* node);

    // Begins each message: the file's path, or the name a caller gave to a text.
    std::string source_;
    // Not owned; the library has to outlive the builder.
    NodeLoaderLibrary& library_;
    // The layout's "class", kept for the log lines about unresolved selectors and members.
    std::string className_;
    // A bare pointer; build() holds the reference. It has to be set before configure() and bind()
    // run, since both ask the root for help.
    Node* root_ = nullptr;
    // Empty until the first fault, which is how buildChildren() notices a node that failed without
    // a message.
    std::string error_;
};

bool Builder::readPicture(const json& value, const std::string& path, RefPtr<Sprite>& out) {
    // Exactly one member is allowed, so both keys together or a stray extra one are refused.
    // Afterwards one of the two is certain to exist, which the plain indexing below depends on.
    if (!value.is_object() || value.size() != 1 || (!value.contains("frame") && !value.contains("file"))) {
        return fail(path, "must be {\"frame\": name} or {\"file\": path}");
    }
    std::string name;
    if (value.contains("frame")) {
        if (!readString(value["frame"], path + ".frame", name)) return false;
        // The cache is shared beyond this build, so frames loaded earlier by others count too.
        SpriteFrame* frame = SpriteFrameCache::getInstance().getSpriteFrameByName(name);
        if (!frame)
            return fail(path + ".frame",
                        "no sprite frame " + inQuotes(name) + " in the loaded sprite sheets");
        out = Sprite::createWithSpriteFrame(frame);
    } else {
        if (!readString(value["file"], path + ".file", name)) return false;
        // Asked separately so that a missing picture and an unreadable one get different messages.
        if (FileUtils::getInstance().fullPathForFilename(name).empty()) {
            return fail(path + ".file", "picture " + inQuotes(name) + " not found along the search paths");
        }
        out = Sprite::create(name);
        if (!out) return fail(path + ".file", "picture " + inQuotes(name) + " cannot be read");
    }
    if (!out) return fail(path, "the sprite cannot be made");
    return true;
}

bool Builder::kindOf(const json& object, const std::string& path, const KindInfo*& out) {
    // Guards the lookups that follow: a plain text or number among the children ends here with a
    // fitting message.
    if (!object.is_object()) return fail(path, "must be an object describing a node");
    auto kind = object.find("kind");
    if (kind == object.end()) return fail(path, "has no \"kind\"");
    std::string name;
    if (!readString(*kind, path + ".kind", name)) return false;
    out = findKind(name);
    if (!out) {
        return fail(path + ".kind", "unknown node kind " + inQuotes(name) +
                                        " (node, layer, layerColor, sprite, label, menu, menuItemImage)");
    }
    return true;
}

// An unknown key fails the build instead of being passed over, so a misspelt "positon" shows up at
// once. kindOf() has to run first, as it makes sure of the object and supplies the kind.
bool Builder::checkKeys(const json& object, const std::string& path, const KindInfo& kind) {
    for (const auto& item : object.items()) {
        const std::string& key = item.key();
        bool known = false;
        for (const char* common : kCommonKeys) known = known || key == common;
        for (const char* own : kind.keys) known = known || key == own;
        if (!known) return fail(path + "." + key, std::string("unknown property of a ") + kind.name);
    }
    return true;
}

// Makes the bare node with what its kind needs from the start; the common properties follow in
// configure(). The parent supplies reference sizes but is not changed: attaching is left to
// buildChildren(). Null means failure, with or without a message in error_.
Node* Builder::makeNode(const json& object, const std::string& path, const KindInfo& kind, Node* parent) {
    switch (kind.kind) {
        case Kind::NODE:
            return Node::create();
        case Kind::LAYER:
            return Layer::create();
        case Kind::LAYER_COLOR:
            // Black is a stand-by until configure() reads "color" and "opacity". Without
            // "contentSize" the layer keeps the visible size that create() gives it.
            return LayerColor::create(Color4B::BLACK);
        case Kind::MENU: {
            // Spread over the parent, so that percentages of its items are those of the parent.
            Menu* menu = Menu::create();
            if (!menu) return nullptr;
            menu->setPosition(Vec2::ZERO);
            // The parent's own size is already read here, because configure() runs on a node
            // before its children are made.
            menu->setContentSize(parent ? parent->getContentSize() : Director::getInstance().getWinSize());
            return menu;
        }
        case Kind::SPRITE: {
            const bool hasFrame = object.contains("frame"), hasFile = object.contains("file");
            // Equal flags mean both keys or neither.
            if (hasFrame == hasFile) {
                return failNode(path, "a sprite needs exactly one of \"frame\" and \"file\"");
            }
            // Repacked as an object with a single member, the only form readPicture() accepts.
            json picture = json::object();
            picture[hasFrame ? "frame" : "file"] = object[hasFrame ? "frame" : "file"];
            RefPtr<Sprite> sprite;
            // Faults come out at the sprite's own "frame" or "file" key.
            if (!readPicture(picture, path, sprite)) return nullptr;
            // The local RefPtr gives up its reference on return, so the pointer depends on the
            // sprite being auto-released until buildChildren() takes a reference of its own.
            return sprite.get();
        }
        case Kind::LABEL: {
            std::string font, text;
            float fontSize = 0.0f;
            auto fontIt = object.find("font");
            auto sizeIt = object.find("fontSize");
            if (fontIt == object.end()) return failNode(path, "a label needs \"font\"");
            if (sizeIt == object.end()) return failNode(path, "a label needs \"fontSize\"");
            if (!readString(*fontIt, path + ".font", font)) return nullptr;
            // Not read with readNumber(), whose range reaches as far below zero as above it.
            if (!sizeIt->is_number()) return failNode(path + ".fontSize", "must be a number");
            const double size = sizeIt->get<double>();
            if (!(size > 0.0)) return failNode(path + ".fontSize", "must be above 0");
            if (!(size <= LayoutReader::kMaxFontSize)) {
                return failNode(path + ".fontSize",
                                "must be at most " + bound(LayoutReader::kMaxFontSize) + " points");
            }
            fontSize = static_cast<float>(size);
            if (auto it = object.find("text"); it != object.end()) {
                // Not read with readString(), because a label may start with an empty text.
                if (!it->is_string()) return failNode(path + ".text", "must be a string");
                text = it->get<std::string>();
            }
            Vec2 dimensions;
            if (auto it = object.find("dimensions"); it != object.end()) {
                const Size reference =
                    parent ? parent->getContentSize() : Director::getInstance().getWinSize();
                if (!readLengthPair(*it, path + ".dimensions", reference, dimensions)) return nullptr;
                // Zero is allowed: Label::layout() takes a width of 0 as no wrapping and a height
                // of 0 as the height of the text.
                if (dimensions.x < 0 || dimensions.y < 0)
                    return failNode(path + ".dimensions", "must not be negative");
            }
            static const char* const hNames[3] = {"left", "center", "right"};
            static const char* const vNames[3] = {"top", "center", "bottom"};
            // Index 0 stands for the first name of each list, so a label without these keys is
            // aligned left and top.
            int h = 0, v = 0;
            if (auto it = object.find("hAlign");
                it != object.end() && !readAlignment(*it, path + ".hAlign", hNames, h)) {
                return nullptr;
            }
            if (auto it = object.find("vAlign");
                it != object.end() && !readAlignment(*it, path + ".vAlign", vNames, v)) {
                return nullptr;
            }
            // Looked up beforehand only for the message, which tells a missing font from one that
            // the label refuses.
            if (FileUtils::getInstance().fullPathForFilename(font).empty()) {
                return failNode(path + ".font",
                                "font " + inQuotes(font) + " not found along the search paths");
            }
            Label* label =
                Label::createWithTTF(text, font, fontSize, Size(dimensions.x, dimensions.y),
                                     static_cast<TextHAlignment>(h), static_cast<TextVAlignment>(v));
            if (!label) return failNode(path + ".font", "font " + inQuotes(font) + " cannot be used");
            return label;
        }
        case Kind::MENU_ITEM_IMAGE: {
            // Looks at the direct parent only, so an item inside a plain node inside a menu is
            // refused too.
            if (!dynamic_cast<Menu*>(parent)) {
                return failNode(path, "a menuItemImage must be a child of a menu, or it cannot be pressed");
            }
            MenuItemImage* item = MenuItemImage::create();
            if (!item) return failNode(path, "the menu item cannot be made");
            auto normal = object.find("normal");
            if (normal == object.end()) return failNode(path, "a menuItemImage needs \"normal\"");
            // Serves all three pictures in turn and lets go of the previous one each time, so the
            // item has to hold on to the pictures it is given.
            RefPtr<Sprite> picture;
            if (!readPicture(*normal, path + ".normal", picture)) return nullptr;
            item->setNormalImage(picture.get());
            // "selected" and "disabled" may be left out; the item then gets no picture for that
            // state here.
            if (auto it = object.find("selected"); it != object.end()) {
                if (!readPicture(*it, path + ".selected", picture)) return nullptr;
                item->setSelectedImage(picture.get());
            }
            if (auto it = object.find("disabled"); it != object.end()) {
                if (!readPicture(*it, path + ".disabled", picture)) return nullptr;
                item->setDisabledImage(picture.get());
            }
            return item;
        }
    }
    // Reached only by a kind without a case above; buildChildren() then reports that the node
    // cannot be made.
    return nullptr;
}

// Applies the keys that are present and leaves the rest as the node was made. The reference for
// percentages is the parent's content size, or the window's for the root. After a false the node
// may be half configured, and the callers drop it.
bool Builder::configure(const json& object, const std::string& path, const KindInfo& kind, Node* node,
                        Size reference) {
    Vec2 pair;
    float number = 0.0f;
    int integer = 0;
    bool flag = false;
    Color3B color;
    std::string text;
    // The content size first: children and percentages of this node refer to it.
    if (auto it = object.find("contentSize"); it != object.end()) {
        if (!readLengthPair(*it, path + ".contentSize", reference, pair)) return false;
        if (pair.x < 0 || pair.y < 0) return fail(path + ".contentSize", "must not be negative");
        node->setContentSize(Size(pair.x, pair.y));
    }
    if (auto it = object.find("anchor"); it != object.end()) {
        if (!readNumberPair(*it, path + ".anchor", LayoutReader::kMaxAnchor, pair)) return false;
        node->setAnchorPoint(pair);
    }
    if (auto it = object.find("position"); it != object.end()) {
        // In a parent of 960 by 640, ["50%", "100%-20"] puts the node at (480, 620).
        if (!readLengthPair(*it, path + ".position", reference, pair)) return false;
        node->setPosition(pair);
    }
    if (auto it = object.find("scale"); it != object.end()) {
        // An array scales the two axes separately, a single number scales both alike.
        if (it->is_array()) {
            if (!readNumberPair(*it, path + ".scale", LayoutReader::kMaxScale, pair)) return false;
            node->setScale(pair.x, pair.y);
        } else {
            if (!readNumber(*it, path + ".scale", LayoutReader::kMaxScale, number)) return false;
            node->setScale(number);
        }
    }
    if (auto it = object.find("rotation"); it != object.end()) {
        if (!readNumber(*it, path + ".rotation", LayoutReader::kMaxRotation, number)) return false;
        node->setRotation(number);
    }
    if (auto it = object.find("skew"); it != object.end()) {
        if (!readNumberPair(*it, path + ".skew", LayoutReader::kMaxSkew, pair)) return false;
        node->setSkewX(pair.x);
        node->setSkewY(pair.y);
    }
    if (auto it = object.find("tag"); it != object.end()) {
        // The whole range of int is open to tags, negative ones included.
        if (!readInt(*it, path + ".tag", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                     integer)) {
            return false;
        }
        node->setTag(integer);
    }
    if (auto it = object.find("name"); it != object.end()) {
        if (!readString(*it, path + ".name", text)) return false;
        node->setName(text);
    }
    if (auto it = object.find("z"); it != object.end()) {
        if (!readInt(*it, path + ".z", std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                     integer)) {
            return false;
        }
        // buildChildren() reads this value back and passes it to addChild(), so it has to be set
        // before the node is attached.
        node->setLocalZOrder(integer);
    }
    if (auto it = object.find("visible"); it != object.end()) {
        if (!readBool(*it, path + ".visible", flag)) return false;
        node->setVisible(flag);
    }
    if (auto it = object.find("color"); it != object.end()) {
        if (!readColor(*it, path + ".color", color)) return false;
        node->setColor(color);
    }
    if (auto it = object.find("opacity"); it != object.end()) {
        if (!readInt(*it, path + ".opacity", 0, 255, integer)) return false;
        node->setOpacity(static_cast<uint8_t>(integer));
    }
    if (auto it = object.find("enabled"); it != object.end()) {
        if (!readBool(*it, path + ".enabled", flag)) return false;
        // checkKeys() admits "enabled" for menus and menu items alike; the casts find out which
        // one this is.
        if (auto* menu = dynamic_cast<Menu*>(node)) menu->setEnabled(flag);
        if (auto* item = dynamic_cast<MenuItem*>(node)) item->setEnabled(flag);
    }
    if (kind.kind == Kind::SPRITE) {
        // The cast needs no check: makeNode() made a Sprite for this kind, and build() refuses it
        // for the root.
        auto* sprite = static_cast<Sprite*>(node);
        if (auto it = object.find("flipX"); it != object.end()) {
            if (!readBool(*it, path + ".flipX", flag)) return false;
            sprite->setFlippedX(flag);
        }
        if (auto it = object.find("flipY"); it != object.end()) {
            if (!readBool(*it, path + ".flipY", flag)) return false;
            sprite->setFlippedY(flag);
        }
    }
    if (auto it = object.find("selector"); it != object.end()) {
        if (!readString(*it, path + ".selector", text)) return false;
        MenuCallback callback;
        // The root is asked for selectors at whatever depth the item lies; the menu and other
        // parents in between are not.
        if (auto* resolver = dynamic_cast<SelectorResolver*>(root_)) {
            callback = resolver->onResolveMenuItemSelector(root_, text.c_str());
        }
        if (callback) {
            // checkKeys() lets "selector" through only for a menuItemImage, which build() refuses
            // as a root, so the node is a menu item here.
            static_cast<MenuItem*>(node)->setCallback(std::move(callback));
        } else {
            // Not a fault of the layout: the build goes on and the item stays without a callback.
            log("%s: %s.selector: %s resolves no selector %s; the item does nothing", source_.c_str(),
                path.c_str(), className_.c_str(), inQuotes(text).c_str());
        }
    }
    return true;
}

bool Builder::bind(const json& object, const std::string& path, Node* node) {
    auto it = object.find("member");
    if (it == object.end()) return true;
    std::string name;
    if (!readString(*it, path + ".member", name)) return false;
    // Remembered before the root is asked, so memberNameOf() knows the name even when the root has
    // no such member.
    MemberRegistry::instance().remember(node, name);
    auto* assigner = dynamic_cast<MemberAssigner*>(root_);
    // A root that takes no members at all and one that does not know this name are treated alike:
    // a log line, and the build goes on.
    if (!assigner || !assigner->onAssignMember(root_, name.c_str(), node)) {
        log("%s: %s.member: %s has no member %s; not bound", source_.c_str(), path.c_str(),
            className_.c_str(), inQuotes(name).c_str());
    }
    return true;
}

bool Builder::buildChildren(const json& object, const std::string& path, Node* node, int depth) {
    auto it = object.find("children");
    if (it == object.end()) return true;
    if (!it->is_array()) return fail(path + ".children", "must be an array of nodes");
    // The root counts as level 1, so a node on level kMaxDepth may not have "children", not even
    // an empty array. The limit also bounds the recursion and with it the stack.
    if (depth >= LayoutReader::kMaxDepth) {
        return fail(path + ".children",
                    "nested deeper than " + std::to_string(LayoutReader::kMaxDepth) + " levels");
    }
    for (std::size_t i = 0; i < it->size(); ++i) {
        const json& child = (*it)[i];
        const std::string childPath = path + ".children[" + std::to_string(i) + "]";
        const KindInfo* kind = nullptr;
        if (!kindOf(child, childPath, kind) || !checkKeys(child, childPath, *kind)) return false;
        // Holds the child until addChild(); when a step in between fails, leaving the loop body
        // gives up this reference.
        RefPtr<Node> made(makeNode(child, childPath, *kind, node));
        // Some creation steps fail without a message, so one is added here; a more exact one
        // already in error_ is kept.
        if (!made) return error_.empty() ? fail(childPath, "the node cannot be made") : false;
        if (!configure(child, childPath, *kind, made.get(), node->getContentSize())) return false;
        // The child's subtree is finished before the child is attached, so a fault inside it
        // leaves no partial child on this node.
        if (!buildChildren(child, childPath, made.get(), depth + 1)) return false;
        node->addChild(made.get(), made->getLocalZOrder());
        // Members are bound from the inside out: when the root hears of this node, the node hangs
        // on its parent and its own children are attached and bound.
        if (!bind(child, childPath, made.get())) return false;
    }
    return true;
}

// Checks the top level before anything is loaded, then loads, creates and fills. The root is made
// by the loader of the layout's class and not by makeNode(), so it takes a path of its own through
// the checks.
Result<Node*> Builder::build(const json& document) {
    if (!document.is_object()) return Result<Node*>::failure(source_ + ": the layout must be a JSON object");
    for (const auto& item : document.items()) {
        if (item.key() != "class" && item.key() != "spriteSheets" && item.key() != "root") {
            return Result<Node*>::failure(source_ + ": " + item.key() +
                                          ": unknown top-level property (class, spriteSheets, root)");
        }
    }
    auto classIt = document.find("class");
    if (classIt == document.end()) return Result<Node*>::failure(source_ + ": class: missing");
    if (!readString(*classIt, "class", className_)) return Result<Node*>::failure(error_);

    // The sheets come first: sprites of the tree refer to their frames.
    if (auto sheets = document.find("spriteSheets"); sheets != document.end()) {
        if (!sheets->is_array())
            return Result<Node*>::failure(source_ + ": spriteSheets: must be an array of names");
        for (std::size_t i = 0; i < sheets->size(); ++i) {
            const std::string path = "spriteSheets[" + std::to_string(i) + "]";
            std::string sheet;
            if (!readString((*sheets)[i], path, sheet)) return Result<Node*>::failure(error_);
            // The frames go into the shared cache, and nothing here takes them out again if a
            // later part of the layout fails.
            Status loaded = SpriteFrameCache::getInstance().addSpriteFramesWithFile(sheet);
            if (!loaded) return Result<Node*>::failure(source_ + ": " + path + ": " + loaded.error());
        }
    }

    auto rootIt = document.find("root");
    if (rootIt == document.end()) return Result<Node*>::failure(source_ + ": root: missing");
    const KindInfo* kind = nullptr;
    if (!kindOf(*rootIt, "root", kind) || !checkKeys(*rootIt, "root", *kind))
        return Result<Node*>::failure(error_);
    // Pictures and fonts are read by makeNode(), which the root does not pass through, so those
    // kinds could not be honored here.
    if (kind->kind != Kind::NODE && kind->kind != Kind::LAYER && kind->kind != Kind::LAYER_COLOR) {
        return Result<Node*>::failure(source_ + ": root.kind: the root must be a node, layer or layerColor");
    }
    NodeLoader* loader = library_.getNodeLoader(className_);
    if (!loader) {
        return Result<Node*>::failure(source_ + ": class: unknown custom class " + inQuotes(className_) +
                                      " (no loader registered)");
    }
    // Keeps the loader alive until onNodeLoaded() has received its bare pointer, even if the
    // library lets go of it in the meantime.
    RefPtr<NodeLoader> keepLoader(loader);
    // Holds the root, and through it the children attached so far, during the build; each early
    // return below gives this reference up.
    RefPtr<Node> root(loader->createNode());
    if (!root)
        return Result<Node*>::failure(source_ + ": class: the loader of " + inQuotes(className_) +
                                      " made nothing");
    // The class decides what is made, and the kind is only checked against it: "node" fits any
    // class, and "layer" also fits a LayerColor.
    const bool kindMatches = kind->kind == Kind::NODE ||
                             (kind->kind == Kind::LAYER && dynamic_cast<Layer*>(root.get())) ||
                             (kind->kind == Kind::LAYER_COLOR && dynamic_cast<LayerColor*>(root.get()));
    if (!kindMatches) {
        return Result<Node*>::failure(source_ + ": root.kind: " + inQuotes(className_) + " is not a " +
                                      kind->name);
    }
    // Set before the next calls, which look for the resolver and the assigner in it.
    root_ = root.get();
    // The || stops at the first step that fails, so error_ still describes that one. The root's
    // own member is bound last, after those of its descendants.
    if (!configure(*rootIt, "root", *kind, root_, Director::getInstance().getWinSize()) ||
        !buildChildren(*rootIt, "root", root_, 1) || !bind(*rootIt, "root", root_)) {
        return Result<Node*>::failure(error_);
    }
    // Comes last, when the tree is complete and its members are bound; a failed build does not
    // notify the root.
    if (auto* listener = dynamic_cast<NodeLoadListener*>(root_)) listener->onNodeLoaded(root_, loader);
    return Result<Node*>::success(root_);
}

// Parsed layouts by their whole text: screens are built again at every visit from the same few
// files, and parsing them cost more than building their nodes.
TextKeyedCache<json>& parsedLayouts() {
    static auto* layouts = new TextKeyedCache<json>(32, 16u << 20);  // lives until the program ends
    return *layouts;
}

}  // namespace

// Nothing here adds a dot, so the extension constant has to bring its own.
std::string LayoutReader::layoutPath(const std::string& layoutName) {
    return std::string(kLayoutDirectory) + "/" + layoutName + kLayoutExtension;
}

LayoutReader::LayoutReader(NodeLoaderLibrary& library) : library_(library) {}

// The file's path doubles as the source name that begins each message about the layout.
Result<Node*> LayoutReader::readNodeFromFile(const std::string& file) {
    Result<std::string> text = FileUtils::getInstance().readFile(file);
    // The file utilities have logged why the file cannot be read.
    if (!text) return Result<Node*>::failure(text.error());
    return readNodeFromString(text.value(), file);
}

Result<Node*> LayoutReader::readNodeFromString(const std::string& text, const std::string& sourceName) {
    // Shared, so a layout built while another is being built cannot drop the one in use.
    std::shared_ptr<const json> document = parsedLayouts().find(text);
    if (!document) {
        // With exceptions turned off, bad text comes back as a discarded value. Such a value is
        // not cached, so the same bad text is parsed again on the next call.
        json read = json::parse(text, nullptr, false);
        if (!read.is_discarded()) document = parsedLayouts().keep(text, std::move(read));
    }
    if (!document) {
        // Parse again with exceptions only to learn where the text breaks; nothing escapes this function.
        std::string where = "invalid JSON";
        try {
            const json again = json::parse(text);
            (void)again;
        } catch (const json::parse_error& e) {
            where = e.what();
            if (auto colon = where.find("parse error"); colon != std::string::npos)
                where = where.substr(colon);
            where = "invalid JSON, " + where;
        } catch (const json::exception& e) {
            // A number too large for a double is reported as out of range, not as a parse error.
            where = e.what();
            // This message has no "parse error" to look for, so the cut is made after the bracket:
            // for 1e999, "number overflow parsing '1e999'" is left.
            if (auto bracket = where.find("] "); bracket != std::string::npos)
                where = where.substr(bracket + 2);
            where = "invalid JSON, " + where;
        }
        const std::string message = sourceName + ": " + where;
        log("%s", message.c_str());
        return Result<Node*>::failure(message);
    }
    Builder builder(sourceName, library_);
    Result<Node*> result = builder.build(*document);
    // Faults found by the builder are logged here in one place; the same message goes back to the
    // caller.
    if (!result) {
        log("%s", result.error().c_str());
        return result;
    }
    // The root is auto-released by its loader's create(); nothing else holds it now.
    return result;
}

// Gives an empty string for null, for a node not built from a layout and for one without a
// "member". A real name cannot be mistaken for that, since bind() refuses empty ones.
std::string LayoutReader::memberNameOf(const Node* node) {
    return MemberRegistry::instance().nameOf(node);
}

}  // namespace engine
