#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/MenuItem.h"

namespace engine {

/// Implemented by a screen whose layout names the handlers of its menu items.
class SelectorResolver {
public:
    virtual ~SelectorResolver() = default;
    /// The handler the layout names `selectorName`, for a menu item of the layout whose root is
    /// `target`; an empty callback when the screen has none by that name.
    virtual MenuCallback onResolveMenuItemSelector(Ref* target, const char* selectorName) = 0;
};

}  // namespace engine
