#pragma once

#include "engine/base/Ref.h"
#include "engine/scene/Node.h"

namespace engine {

/// Implemented by a screen whose layout binds nodes to its members.
class MemberAssigner {
public:
    virtual ~MemberAssigner() = default;
    /// The layout names `memberName` for `node`; `target` is the layout's root. Returns true when
    /// the screen took the name (even if the node had the wrong kind), false to decline it.
    virtual bool onAssignMember(Ref* target, const char* memberName, Node* node) = 0;
};

/// Binds a node to a member of kind T: the member becomes the node when it has that kind, null
/// otherwise. Returns false for a node of the wrong kind, so the caller can log it.
template <typename T>
bool assignMember(RefPtr<T>& member, Node* node) {
    T* value = dynamic_cast<T*>(node);
    if (member.get() != value) member = value;
    return value != nullptr || node == nullptr;
}

}  // namespace engine
