/*
 * Counts the owners of an object and deletes it when the count falls to zero. autorelease() leaves
 * one release for later: the object waits in a pool shared by the whole process until drain() is
 * called.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    assert(referenceCount_ > 0 && "retain of a deleted object");
    ++referenceCount_;
}

void Ref::release() {
    assert(referenceCount_ > 0 && "release of a deleted object");
    if (--referenceCount_ == 0) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::current().addObject(this);
    return this;
}

AutoreleasePool& AutoreleasePool::current() {
    static AutoreleasePool pool;
    return pool;
}

void AutoreleasePool::addObject(Ref* object) {
    objects_.push_back(object);
}

void AutoreleasePool::drain() {
    // Releasing may auto-release further objects; those wait for the next drain.
    std::vector<Ref*> draining = std::move(spare_);
    // The swap empties objects_ before the loop, so an addObject() made by a destructor cannot
    // invalidate the iteration.
    draining.swap(objects_);
    for (Ref* object : draining) object->release();
    draining.clear();
    spare_ = std::move(draining);
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(objects_.begin(), objects_.end(), object) != objects_.end();
}

}  // namespace engine
