/*
 * Checks the ownership rules of OwnedHandle against a fake library that counts references, closes
 * and uses of dead handles. PlainTraits gives a handle with a single owner, and CountedTraits adds
 * the reference call that makes copying possible. The counters are static and shared by the tests,
 * so the fixture clears them before each one. Tests keep their owners in an inner block and check
 * the totals after it, when the destructors have run.
 */
#include "handle/owned_handle.h"

#include <gtest/gtest.h>

#include <map>
#include <type_traits>
#include <utility>

namespace {

using namespace quellrec::handle;

// A pretend C library: handles are numbers, 0 is none, and it counts the references it gave
// out per handle, so every close and every reference shows, and so does any use of a handle
// whose last reference has gone.
struct FakeLibrary {
    static inline std::map<int, int> references;
    static inline int closes = 0;
    static inline int usesAfterRelease = 0;

    static void use(int handle) {
        // A handle that was never opened gets a count of 0 from operator[], so using it is
        // recorded as well.
        if (references[handle] <= 0) {
            ++usesAfterRelease;
        }
    }

    static int open(int handle) {
        ++references[handle];
        return handle;
    }
};

struct PlainTraits {
    using Handle = int;
    static constexpr Handle empty = 0;
    static void close(Handle handle) noexcept {
        // Checked before the count drops, so closing a handle a second time shows up as a use
        // after release.
        FakeLibrary::use(handle);
        --FakeLibrary::references[handle];
        ++FakeLibrary::closes;
    }
};

struct CountedTraits : PlainTraits {
    static Handle addReference(Handle handle) noexcept {
        FakeLibrary::use(handle);
        ++FakeLibrary::references[handle];
        return handle;
    }
};

using Plain = OwnedHandle<PlainTraits>;
using Counted = OwnedHandle<CountedTraits>;

// Whether an owner can be copied depends only on the traits having addReference.
static_assert(!std::is_copy_constructible_v<Plain> && !std::is_copy_assignable_v<Plain>,
              "a handle the library cannot share has one owner only");
static_assert(std::is_nothrow_move_constructible_v<Plain> &&
              std::is_nothrow_move_assignable_v<Plain>);
static_assert(std::is_copy_constructible_v<Counted> && std::is_copy_assignable_v<Counted>);

class OwnedHandleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FakeLibrary::references.clear();
        FakeLibrary::closes = 0;
        FakeLibrary::usesAfterRelease = 0;
    }
    // Every handle given out has been given back, each exactly once.
    static void expectAllClosed(int closes) {
        EXPECT_EQ(FakeLibrary::closes, closes);
        EXPECT_EQ(FakeLibrary::usesAfterRelease, 0);
        // A count above 0 is a leaked reference, one below 0 a close too many.
        for (const auto& [handle, count] : FakeLibrary::references) {
            EXPECT_EQ(count, 0) << "handle " << handle;
        }
    }
};

TEST_F(OwnedHandleTest, ClosesOnceAndAnEmptyOwnerClosesNothing) {
    {
        const Plain owner(FakeLibrary::open(7));
        EXPECT_TRUE(owner);
        EXPECT_EQ(owner.get(), 7);
        const Plain none;
        EXPECT_FALSE(none);
        EXPECT_EQ(FakeLibrary::closes, 0);
    }
    expectAllClosed(1);
}

TEST_F(OwnedHandleTest, MovingHandsTheHandleOverAndLeavesTheSourceEmpty) {
    {
        Plain first(FakeLibrary::open(3));
        Plain second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), 3);

        Plain third(FakeLibrary::open(4));
        third = std::move(second); // closes 4, takes 3
        EXPECT_FALSE(second);
        EXPECT_EQ(third.get(), 3);
        EXPECT_EQ(FakeLibrary::references[4], 0);

        Plain& same = third;
        // Moving through a reference makes this a self-move. release takes 3 out and leaves the
        // owner empty, so reset finds nothing to close and puts 3 back.
        third = std::move(same);
        EXPECT_EQ(third.get(), 3);
        EXPECT_EQ(FakeLibrary::references[3], 1);
    }
    // Handle 4 was closed by the move assignment and 3 by the end of the block; the emptied
    // sources add nothing.
    expectAllClosed(2);
}

TEST_F(OwnedHandleTest, ResetClosesTheOldHandleAndOwnsTheNewOne) {
    {
        Plain owner(FakeLibrary::open(5));
        owner.reset(FakeLibrary::open(6));
        EXPECT_EQ(FakeLibrary::references[5], 0);
        EXPECT_EQ(owner.get(), 6);
        owner.reset();
        EXPECT_FALSE(owner);
        // These are 5 and 6. The owner is empty now, so its destructor leaves the total at 2.
        EXPECT_EQ(FakeLibrary::closes, 2);
    }
    expectAllClosed(2);
}

TEST_F(OwnedHandleTest, CopiesTakeAReferenceOfTheirOwn) {
    {
        const Counted first(FakeLibrary::open(9));
        Counted copy(first);
        EXPECT_EQ(copy.get(), 9);
        EXPECT_EQ(FakeLibrary::references[9], 2);

        Counted other(FakeLibrary::open(8));
        other = first; // drops its own 8, shares 9
        EXPECT_EQ(FakeLibrary::references[8], 0);
        EXPECT_EQ(FakeLibrary::references[9], 3);

        // The only owner of a handle assigned to itself keeps it.
        Counted lone(FakeLibrary::open(2));
        const Counted& same = lone;
        // The count of 2 goes to 2 references when the new one is taken, then back to 1 as the old
        // one is closed. Closing first would have dropped the last reference.
        lone = same;
        EXPECT_EQ(lone.get(), 2);
        EXPECT_EQ(FakeLibrary::references[2], 1);

        const Counted empty;
        const Counted emptyCopy(empty);
        EXPECT_FALSE(emptyCopy);
        // Assigning an empty owner gives up the reference held, taking handle 9 from 3 to 2.
        copy = empty;
        EXPECT_FALSE(copy);
        EXPECT_EQ(FakeLibrary::references[9], 2);
    }
    // Three closes came from assignments (8, then 2 by self-assignment, then 9) and three from the
    // destructors of lone, other and first.
    expectAllClosed(6);
}

} // namespace
