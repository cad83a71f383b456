// Object bags: freeing, removal, allocation failures, and copy-on-write edits.
#include "platform/ks/object_bag.h"

#include <gtest/gtest.h>

#include <array>
#include <span>

#include "platform/kernel/pool.h"
#include "platform/ks/identifier.h"

namespace tvb::ks {
namespace {

// Counts the calls to CountingFree, so a test can tell which free path an item took.
int g_freed_by_routine = 0;
void CountingFree(void* item) {
  ++g_freed_by_routine;
  Pool::Free(item);
}

// Each test must give back every pool allocation and bag entry it made, which TearDown checks
// against the counts taken in SetUp.
class ObjectBagTest : public testing::Test {
 protected:
  void SetUp() override {
    Pool::ResetFaults();
    g_freed_by_routine = 0;
    outstanding_ = Pool::Outstanding();
    entries_ = Pool::Outstanding(kObjectBagTag);
  }
  void TearDown() override {
    Pool::ResetFaults();
    EXPECT_EQ(Pool::Outstanding(), outstanding_);
    EXPECT_EQ(Pool::Outstanding(kObjectBagTag), entries_);
  }

  std::size_t outstanding_ = 0;
  std::size_t entries_ = 0;
};

// Destroying the bag frees both items: one through the pool and one through its routine, so the
// counter shows 1.
TEST_F(ObjectBagTest, FreesItsItemsWithThePoolOrTheirOwnRoutine) {
  {
    ObjectBag bag;
    ASSERT_EQ(bag.Add(Pool::Allocate(8)), STATUS_SUCCESS);
    ASSERT_EQ(bag.Add(Pool::Allocate(8), CountingFree), STATUS_SUCCESS);
    EXPECT_EQ(bag.size(), 2u);
  }
  EXPECT_EQ(g_freed_by_routine, 1);
}

TEST_F(ObjectBagTest, AnItemJoinsOnceAndCanBeTakenOut) {
  ObjectBag bag;
  void* item = Pool::Allocate(8);
  ASSERT_EQ(bag.Add(item), STATUS_SUCCESS);
  // Adding the same pointer again succeeds but makes no second entry.
  ASSERT_EQ(bag.Add(item), STATUS_SUCCESS);
  EXPECT_EQ(bag.size(), 1u);
  // Remove with false takes the item out without freeing it, so the test still owns it.
  EXPECT_TRUE(bag.Remove(item, false));
  EXPECT_FALSE(bag.Contains(item));
  // An item no longer in the bag cannot be removed again.
  EXPECT_FALSE(bag.Remove(item, true));
  ASSERT_EQ(bag.Add(item, CountingFree), STATUS_SUCCESS);
  // Remove with true frees the item through the routine it was added with.
  EXPECT_TRUE(bag.Remove(item, true));
  EXPECT_EQ(g_freed_by_routine, 1);
}

TEST_F(ObjectBagTest, FailedAddLeavesTheItemWithTheCaller) {
  ObjectBag bag;
  void* item = Pool::Allocate(8);
  Pool::ResetFaults();
  // The item was allocated before this, so the next allocation, the bag's own entry, is the one
  // that fails.
  Pool::FailNth(1);
  EXPECT_EQ(bag.Add(item), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(bag.size(), 0u);
  // Ownership stays with the caller after a failed add.
  Pool::Free(item);
}

// A constant original, so any write can only reach a copy.
constexpr Medium kOriginal = {Guid("{48541C31-2BA7-48C6-861B-25D98CC21DED}"), 0, 0};
constexpr std::array<Medium, 2> kOriginals = {kOriginal, kOriginal};

TEST_F(ObjectBagTest, FirstEditCopiesLaterEditsChangeTheCopy) {
  ObjectBag bag;
  const Medium* medium = &kOriginal;
  Medium* writable = nullptr;
  // Edit makes a copy, puts it in the bag and moves the caller's pointer onto it.
  ASSERT_EQ(bag.Edit(medium, &writable), STATUS_SUCCESS);
  EXPECT_NE(medium, &kOriginal);
  EXPECT_EQ(medium, writable);
  EXPECT_EQ(*medium, kOriginal);
  // Writing through the copy leaves the constant original unchanged.
  writable->id = 5;
  EXPECT_EQ(kOriginal.id, 0u);

  Medium* again = nullptr;
  // The pointer already names a copy in the bag, so the same copy is returned with the earlier
  // write kept.
  ASSERT_EQ(bag.Edit(medium, &again), STATUS_SUCCESS);
  EXPECT_EQ(again, writable);
  EXPECT_EQ(again->id, 5u);
  EXPECT_EQ(bag.size(), 1u);
  // Exactly one allocation more than at setup remains while the bag holds the copy.
  EXPECT_EQ(Pool::Outstanding(), outstanding_ + 1);
}

TEST_F(ObjectBagTest, ArrayEditsCopyTheWholeListOnce) {
  ObjectBag bag;
  std::span<const Medium> mediums = kOriginals;
  std::span<Medium> writable;
  // The whole two-element list is copied once and the span is moved onto the copy.
  ASSERT_EQ(bag.EditArray(mediums, &writable), STATUS_SUCCESS);
  ASSERT_EQ(mediums.size(), 2u);
  EXPECT_NE(mediums.data(), kOriginals.data());
  writable[1].id = 9;
  // The const span sees the write because it now views the copy.
  EXPECT_EQ(mediums[1].id, 9u);
  EXPECT_EQ(kOriginals[1].id, 0u);
  // A second edit of the same span reuses the copy instead of adding another.
  ASSERT_EQ(bag.EditArray(mediums, &writable), STATUS_SUCCESS);
  EXPECT_EQ(bag.size(), 1u);

  std::span<const Medium> empty;
  // An empty list needs no copy, so nothing joins the bag.
  ASSERT_EQ(bag.EditArray(empty, &writable), STATUS_SUCCESS);
  EXPECT_TRUE(writable.empty());
  EXPECT_EQ(bag.size(), 1u);
}

// The copy's allocation or its bag entry fails: the pointer stays on the original, nothing leaks.
TEST_F(ObjectBagTest, FailedEditChangesNothing) {
  // Fails the first and then the second allocation an edit makes.
  for (std::uint64_t n : {1, 2}) {
    ObjectBag bag;
    const Medium* medium = &kOriginal;
    Medium* writable = nullptr;
    Pool::ResetFaults();
    Pool::FailNth(n);
    EXPECT_EQ(bag.Edit(medium, &writable), STATUS_INSUFFICIENT_RESOURCES) << n;
    // The pointer stays on the original and the bag stays empty.
    EXPECT_EQ(medium, &kOriginal) << n;
    EXPECT_EQ(bag.size(), 0u) << n;
  }
}

}  // namespace
}  // namespace tvb::ks
