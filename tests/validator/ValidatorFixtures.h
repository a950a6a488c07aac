#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "engine/base/Variant.h"

namespace fixtures {

using engine::Variant;
using engine::VariantList;
using engine::VariantMap;

/// A small machine that passes every check, complete content included.
VariantMap validMachine();
/// A small levels file that passes every check.
VariantMap validLevels();

/// One step into a tree: a dictionary key or an array index.
using Step = std::variant<std::string, size_t>;
using TreePath = std::vector<Step>;

/// Every path below the root, parents before children.
std::vector<TreePath> allPaths(const Variant& root);
/// The value at a path (which must exist).
Variant& at(Variant& root, const TreePath& path);
/// The path as findings print it, e.g. "ReelMap"."2"[4].
std::string shown(const TreePath& path);

/// A list nested depth times around an integer.
Variant nestedList(int depth);

}  // namespace fixtures
