#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

/// Base of every reference-counted engine and game object; starts with one reference.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    /// Adds one reference.
    void retain();
    /// Drops one reference; the object is deleted when none is left.
    void release();
    /// Hands the creator's reference to the current auto-release pool; returns this.
    Ref* autorelease();
    /// Number of references held now.
    unsigned int getReferenceCount() const { return referenceCount_; }

protected:
    Ref() = default;

private:
    unsigned int referenceCount_ = 1;
};

/// Releases its objects when drained; the frame loop drains it once per frame.
class AutoreleasePool {
public:
    /// The pool that auto-released objects go to.
    static AutoreleasePool& current();
    /// Takes over one reference of the object until the next drain.
    void addObject(Ref* object);
    /// Releases every object added since the last drain.
    void drain();
    /// Whether the object is waiting in the pool.
    bool contains(const Ref* object) const;
    /// Number of objects waiting.
    std::size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
    // The list drained last time, emptied: the two trade places so that neither gives back its
    // memory between frames.
    std::vector<Ref*> spare_;
};

/// Owning smart pointer that retains what it holds and releases it when replaced or destroyed.
template <typename T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* object) : object_(object) {
        if (object_) object_->retain();
    }
    RefPtr(const RefPtr& other) : RefPtr(other.object_) {}
    RefPtr(RefPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <typename U>
    RefPtr(const RefPtr<U>& other) : RefPtr(other.get()) {}
    ~RefPtr() { reset(); }

    RefPtr& operator=(const RefPtr& other) {
        RefPtr(other).swap(*this);
        return *this;
    }
    RefPtr& operator=(RefPtr&& other) noexcept {
        RefPtr(std::move(other)).swap(*this);
        return *this;
    }
    RefPtr& operator=(T* object) {
        RefPtr(object).swap(*this);
        return *this;
    }

    /// Releases the held object, if any.
    void reset() {
        if (object_) std::exchange(object_, nullptr)->release();
    }
    void swap(RefPtr& other) noexcept { std::swap(object_, other.object_); }

    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    operator T*() const { return object_; }

private:
    T* object_ = nullptr;
};

/// Constructs a T, runs its init with the arguments and auto-releases it; null when init fails.
template <typename T, typename... Args>
T* createAutoreleased(Args&&... args) {
    T* object = new T();
    if (object->init(std::forward<Args>(args)...)) {
        object->autorelease();
        return object;
    }
    delete object;
    return nullptr;
}

}  // namespace engine
