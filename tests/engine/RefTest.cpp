/*
 * Checks manual reference counting, the autorelease pool and the RefPtr holder by watching when
 * objects are deleted. Probes report their deletion through a counter owned by the test, which
 * stays readable after the object is gone. The pool is shared by the tests, so the fixture drains
 * it around each one, and the expected counts depend on the exact order of retain, release and
 * drain.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/base/Ref.h"

namespace {

using engine::AutoreleasePool;
using engine::Ref;
using engine::RefPtr;

// Counts its own deletion and can run a hook from its destructor.
class Probe : public Ref {
public:
    explicit Probe(int* deleted = nullptr) : deleted_(deleted) {}
    ~Probe() override {
        if (deleted_) ++*deleted_;
        // Runs while the object is being destroyed, so a hook may touch other objects but must not
        // keep this one.
        if (onDelete) onDelete();
    }
    bool init(bool succeed = true) { return succeed; }
    std::function<void()> onDelete;

private:
    int* deleted_;
};

class DerivedProbe : public Probe {
public:
    using Probe::Probe;
};

class RefTest : public ::testing::Test {
protected:
    // Tests compare the pool's exact size, so leftovers from an earlier test would make them fail.
    void SetUp() override { AutoreleasePool::current().drain(); }
    void TearDown() override { AutoreleasePool::current().drain(); }
};

TEST_F(RefTest, CountsAndDeletesAtZero) {
    int deleted = 0;
    auto* probe = new Probe(&deleted);
    EXPECT_EQ(probe->getReferenceCount(), 1u);
    probe->retain();
    EXPECT_EQ(probe->getReferenceCount(), 2u);
    probe->release();
    EXPECT_EQ(deleted, 0);
    probe->release();
    EXPECT_EQ(deleted, 1);
}

TEST_F(RefTest, DrainReleasesTheAutoreleasedReference) {
    int deleted = 0;
    auto* kept = new Probe(&deleted);
    auto* dropped = new Probe(&deleted);
    EXPECT_EQ(kept->autorelease(), kept);
    dropped->autorelease();
    // Creation and this retain make 2; the drain gives back one, so kept survives with 1 while
    // dropped goes from 1 to 0.
    kept->retain();
    EXPECT_TRUE(AutoreleasePool::current().contains(kept));
    EXPECT_EQ(AutoreleasePool::current().size(), 2u);

    AutoreleasePool::current().drain();
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(AutoreleasePool::current().contains(kept));
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    kept->release();
    EXPECT_EQ(deleted, 2);
}

TEST_F(RefTest, ObjectsAutoreleasedDuringDrainWaitForTheNextOne) {
    int deleted = 0;
    auto* second = new Probe(&deleted);
    auto* first = new Probe(&deleted);
    // The pool gets second while it is releasing first. Second must stay alive with its count of 1
    // until another drain.
    first->onDelete = [second] { second->autorelease(); };
    first->autorelease();

    AutoreleasePool::current().drain();
    EXPECT_EQ(deleted, 1);
    EXPECT_TRUE(AutoreleasePool::current().contains(second));
    EXPECT_EQ(second->getReferenceCount(), 1u);

    AutoreleasePool::current().drain();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(AutoreleasePool::current().size(), 0u);
}

TEST_F(RefTest, CreateAutoreleasedHandsOverOrDeletesOnFailedInit) {
    Probe* created = engine::createAutoreleased<Probe>(true);
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(AutoreleasePool::current().contains(created));
    EXPECT_EQ(created->getReferenceCount(), 1u);
    // A failed init yields null and leaves nothing in the pool, so the size below counts only
    // created.
    EXPECT_EQ(engine::createAutoreleased<Probe>(false), nullptr);
    EXPECT_EQ(AutoreleasePool::current().size(), 1u);
}

TEST_F(RefTest, RefPtrRetainsWhatItHoldsAndReleasesWhenReplaced) {
    int deleted = 0;
    auto* a = new Probe(&deleted);
    auto* b = new Probe(&deleted);
    a->autorelease();
    b->autorelease();
    {
        RefPtr<Probe> holder(a);
        EXPECT_EQ(a->getReferenceCount(), 2u);
        RefPtr<Probe> copy = holder;
        EXPECT_EQ(a->getReferenceCount(), 3u);
        // A move hands the reference over without touching the count, which stays at 3: pool,
        // holder and moved.
        RefPtr<Probe> moved = std::move(copy);
        EXPECT_EQ(a->getReferenceCount(), 3u);
        EXPECT_FALSE(copy);  // NOLINT(bugprone-use-after-move)

        RefPtr<Probe>& same = holder;
        holder = same;  // self-assignment must not drop the object
        EXPECT_EQ(a->getReferenceCount(), 3u);
        // Replacing a releases it, 3 to 2, and retains b, 1 to 2.
        holder = b;
        EXPECT_EQ(a->getReferenceCount(), 2u);
        EXPECT_EQ(b->getReferenceCount(), 2u);
        moved.reset();
        EXPECT_EQ(a->getReferenceCount(), 1u);

        AutoreleasePool::current().drain();
        EXPECT_EQ(deleted, 1);  // a went with the pool; b is still held
        EXPECT_EQ(holder->getReferenceCount(), 1u);
    }
    EXPECT_EQ(deleted, 2);
}

TEST_F(RefTest, RefPtrConvertsFromDerived) {
    int deleted = 0;
    RefPtr<DerivedProbe> derived(new DerivedProbe(&deleted));
    // Creation counts 1 and the RefPtr adds its own, so the creator's reference has to be given
    // back here or the object would never be deleted.
    derived->release();  // the pointer now holds the only reference
    RefPtr<Probe> base = derived;
    EXPECT_EQ(base->getReferenceCount(), 2u);
    derived = nullptr;
    EXPECT_EQ(deleted, 0);
    base.reset();
    EXPECT_EQ(deleted, 1);
}

}  // namespace
