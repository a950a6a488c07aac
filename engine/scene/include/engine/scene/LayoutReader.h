#pragma once

// Reads a layout file (JSON, format in LAYOUTS.md) into a node tree whose root is an object of
// the custom class the file names, made by that class's loader. Members and menu selectors are
// handed to the root through MemberAssigner and SelectorResolver; a root that is a
// NodeLoadListener hears when the tree is complete. Any fault (file missing along the search
// paths, broken JSON, unknown kind or property, unknown custom class, missing sprite sheet, frame,
// picture or font) refuses the whole file with one line naming the file and the JSON path.

#include <string>

#include "engine/base/Result.h"
#include "engine/scene/Node.h"
#include "engine/scene/NodeLoaderLibrary.h"

namespace engine {

/// Builds node trees from layout files through a loader library.
class LayoutReader {
public:
    /// Folder of the layout files, relative to the search paths.
    static constexpr const char* kLayoutDirectory = "Graphics/data/layouts";
    /// Extension of the layout files.
    static constexpr const char* kLayoutExtension = ".json";
    /// Deepest nesting of nodes a layout may have.
    static constexpr int kMaxDepth = 64;
    /// Largest length in points, either way (position, content size, label dimensions).
    static constexpr float kMaxLength = 100000.0f;
    /// Largest scale factor, either way.
    static constexpr float kMaxScale = 100.0f;
    /// Largest skew in degrees, either way; at 90 the shear is infinite.
    static constexpr float kMaxSkew = 85.0f;
    /// Largest rotation in degrees, either way.
    static constexpr float kMaxRotation = 3600.0f;
    /// Largest anchor fraction, either way.
    static constexpr float kMaxAnchor = 10.0f;
    /// Largest font size in points; glyphs are made at most this big on screen.
    static constexpr float kMaxFontSize = 512.0f;

    /// The relative path of a layout by name: "Graphics/data/layouts/<name>.json".
    static std::string layoutPath(const std::string& layoutName);

    /// A reader over a library (the process-wide one by default).
    explicit LayoutReader(NodeLoaderLibrary& library = NodeLoaderLibrary::getInstance());

    /// Reads a layout file found through the search paths. The root comes back auto-released,
    /// not attached to anything; on failure the message is also logged.
    Result<Node*> readNodeFromFile(const std::string& file);
    /// Reads layout text; `sourceName` names it in messages.
    Result<Node*> readNodeFromString(const std::string& text, const std::string& sourceName);

    /// The member name a layout gave a node that is still alive (empty when none).
    static std::string memberNameOf(const Node* node);

private:
    NodeLoaderLibrary& library_;
};

}  // namespace engine
