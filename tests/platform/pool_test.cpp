// Tests of the tagged pool: zero fill, alignment, per-tag accounting and injected failures.
#include "platform/kernel/pool.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace tvb {
namespace {

// Tags of these tests only, so that allocations elsewhere in the process do not disturb counts.
constexpr std::uint32_t kTagA = PoolTag("TstA");
// A second test-only tag lets the checks show that counts are kept apart per tag.
constexpr std::uint32_t kTagB = PoolTag("TstB");

class PoolTest : public testing::Test {
 protected:
  // The fault rule and the attempt counter are process-wide. Resetting them on both entry and exit
  // stops one test's rule from failing another test's allocations.
  void SetUp() override { Pool::ResetFaults(); }
  void TearDown() override { Pool::ResetFaults(); }
};

TEST_F(PoolTest, TagReadsAsItsCharactersInMemory) {
  // The expected value keeps the first character in the lowest byte. On a little-endian host, the
  // tag's bytes in memory therefore spell the string in order.
  EXPECT_EQ(PoolTag("Kbrg"), 0x6772624Bu);
  EXPECT_EQ(kDriverPoolTag, PoolTag("Kbrg"));
}

TEST_F(PoolTest, BlocksAreZeroFilledAlignedAndCountedPerTag) {
  std::vector<void*> blocks;
  // The sizes include odd and tiny ones, so alignment to max_align_t is checked whatever the
  // requested size.
  for (const std::size_t bytes : {1u, 3u, 16u, 100u, 4096u}) {
    auto* block = static_cast<unsigned char*>(Pool::Allocate(bytes, kTagA));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
    for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << "byte " << i;
    blocks.push_back(block);
  }
  void* other = Pool::Allocate(8, kTagB);
  // Outstanding counts live blocks per tag, not bytes: five blocks of different sizes give 5.
  EXPECT_EQ(Pool::Outstanding(kTagA), 5u);
  EXPECT_EQ(Pool::Outstanding(kTagB), 1u);

  for (void* block : blocks) Pool::Free(block);
  EXPECT_EQ(Pool::Outstanding(kTagA), 0u);
  EXPECT_EQ(Pool::Outstanding(kTagB), 1u);
  Pool::Free(other);
  EXPECT_EQ(Pool::Outstanding(kTagB), 0u);
}

TEST_F(PoolTest, FreeOfNullDoesNothing) {
  Pool::Free(nullptr);
  EXPECT_EQ(Pool::Outstanding(kTagA), 0u);
}

TEST_F(PoolTest, ZeroByteAllocationIsARealBlock) {
  // A zero-byte request still returns a non-null block. It counts as outstanding and must be freed
  // like any other block.
  void* block = Pool::Allocate(0, kTagA);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Pool::Outstanding(kTagA), 1u);
  Pool::Free(block);
}

TEST_F(PoolTest, ImpossibleSizeFailsWithoutCounting) {
  // The largest size_t cannot be satisfied. Allocate returns null, nothing becomes outstanding,
  // and the attempt is still counted.
  EXPECT_EQ(Pool::Allocate(std::numeric_limits<std::size_t>::max(), kTagA), nullptr);
  EXPECT_EQ(Pool::Outstanding(kTagA), 0u);
  EXPECT_EQ(Pool::Attempts(), 1u);
}

// Which of six attempts fail under each rule.
struct FaultCase {
  const char* rule;
  // nth picks FailNth with n; otherwise FailFrom is used with n.
  bool nth;  // FailNth, else FailFrom
  std::uint64_t n;
  std::vector<bool> fails;
};

class PoolFaultTest : public PoolTest, public testing::WithParamInterface<FaultCase> {};

TEST_P(PoolFaultTest, FailsExactlyTheChosenAttempts) {
  const FaultCase& c = GetParam();
  if (c.nth) {
    // FailNth(n) fails only attempt n counted since the last reset, while FailFrom(n) fails
    // attempt n and every attempt after it. For example, from4 fails attempts 4, 5 and 6.
    Pool::FailNth(c.n);
  } else {
    Pool::FailFrom(c.n);
  }
  for (std::size_t i = 0; i < c.fails.size(); ++i) {
    void* block = Pool::Allocate(4, kTagA);
    EXPECT_EQ(block == nullptr, c.fails[i]) << "attempt " << i + 1;
    // Failed attempts return null, and Free of null does nothing, so the loop frees without
    // checking. Attempts still counts the failed ones.
    Pool::Free(block);
  }
  EXPECT_EQ(Pool::Attempts(), c.fails.size());
  EXPECT_EQ(Pool::Outstanding(kTagA), 0u);
}

// nth9 names an attempt beyond the six made here, so no attempt fails.
INSTANTIATE_TEST_SUITE_P(
    Rules, PoolFaultTest,
    testing::Values(FaultCase{"nth1", true, 1, {true, false, false, false, false, false}},
                    FaultCase{"nth3", true, 3, {false, false, true, false, false, false}},
                    FaultCase{"nth9", true, 9, {false, false, false, false, false, false}},
                    FaultCase{"from1", false, 1, {true, true, true, true, true, true}},
                    FaultCase{"from4", false, 4, {false, false, false, true, true, true}}),
    [](const testing::TestParamInfo<FaultCase>& p) { return p.param.rule; });

TEST_F(PoolTest, ResetFaultsClearsRuleAndAttempts) {
  Pool::FailFrom(1);
  EXPECT_EQ(Pool::Allocate(4, kTagA), nullptr);
  Pool::ResetFaults();
  EXPECT_EQ(Pool::Attempts(), 0u);
  void* block = Pool::Allocate(4, kTagA);
  EXPECT_NE(block, nullptr);
  EXPECT_EQ(Pool::Attempts(), 1u);
  Pool::Free(block);
}

TEST_F(PoolTest, SettingOneRuleReplacesTheOther) {
  Pool::FailFrom(1);
  // The later rule replaces the earlier one. Attempt 1 succeeds although FailFrom(1) was set, and
  // attempt 2 fails under FailNth(2).
  Pool::FailNth(2);
  void* first = Pool::Allocate(4, kTagA);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(Pool::Allocate(4, kTagA), nullptr);
  // The next allocation is attempt 3, because counting runs from the reset rather than from when
  // the rule was set. Under FailFrom(5) it therefore succeeds.
  Pool::FailFrom(5);  // attempts go on counting from the last reset
  void* third = Pool::Allocate(4, kTagA);
  EXPECT_NE(third, nullptr);
  Pool::Free(first);
  Pool::Free(third);
}

struct Tracked {
  // live counts objects that have been constructed and not yet destroyed. The tests read it to see
  // whether the constructor or destructor ran.
  explicit Tracked(int* live) : live_(live) { ++*live_; }
  ~Tracked() { --*live_; }
  int* live_;
};

TEST_F(PoolTest, MakeConstructsAndDeleterDestroysAndFrees) {
  int live = 0;
  {
    // Make allocates under the tag and constructs in that block. The Ptr deleter runs the
    // destructor and then frees, which brings both live and Outstanding back to 0 at scope exit.
    Pool::Ptr<Tracked> object = Pool::Make<Tracked>(kTagA, &live);
    ASSERT_TRUE(object);
    EXPECT_EQ(live, 1);
    EXPECT_EQ(Pool::Outstanding(kTagA), 1u);
  }
  EXPECT_EQ(live, 0);
  EXPECT_EQ(Pool::Outstanding(kTagA), 0u);
}

TEST_F(PoolTest, MakeWithFailedAllocationConstructsNothing) {
  int live = 0;
  Pool::FailNth(1);
  // When the allocation fails, Make returns an empty Ptr and the constructor never runs.
  Pool::Ptr<Tracked> object = Pool::Make<Tracked>(kTagA, &live);
  EXPECT_FALSE(object);
  EXPECT_EQ(live, 0);
}

TEST_F(PoolTest, CountsStayExactUnderConcurrentUse) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Even-numbered threads use A and odd ones use B, so two threads share each tag's count.
      const std::uint32_t tag = t % 2 == 0 ? kTagA : kTagB;
      for (int i = 0; i < kRounds; ++i)
        Pool::Free(Pool::Allocate(static_cast<std::size_t>(i % 64), tag));
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(Pool::Outstanding(kTagA), 0u);
  EXPECT_EQ(Pool::Outstanding(kTagB), 0u);
  // 4 threads times 2000 rounds is 8000 attempts. An exact total shows that no concurrent update
  // to the counter was lost.
  EXPECT_EQ(Pool::Attempts(), static_cast<std::uint64_t>(kThreads * kRounds));
}

}  // namespace
}  // namespace tvb
