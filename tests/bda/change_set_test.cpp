// The broadcast library's change set: opened by a start, closed by a commit, pending while it
// holds topology not yet committed, and built only from the template's pin pairings.
#include "platform/bda/change_set.h"

#include <gtest/gtest.h>

namespace tvb::testing {
namespace {

constexpr std::uint32_t kJoints[] = {1};
constexpr bda::PinPairing kPairings[] = {{.input_pin = 0, .output_pin = 1, .joints = kJoints}};
const bda::FilterTemplate kTemplate{.pin_pairings = kPairings};

TEST(ChangeSetTest, CommitAndCheckNeedAnOpenChangeSet) {
  bda::ChangeSet changes(kTemplate);
  EXPECT_EQ(changes.Commit(), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(changes.Check(), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(changes.CreateTopology({0, 1}), STATUS_INVALID_DEVICE_STATE);

  ASSERT_EQ(changes.Start(), STATUS_SUCCESS);
  EXPECT_EQ(changes.State(), bda::ChangeState::kComplete);
  EXPECT_EQ(changes.Check(), STATUS_SUCCESS);
  ASSERT_EQ(changes.CreateTopology({0, 1}), STATUS_SUCCESS);
  EXPECT_EQ(changes.State(), bda::ChangeState::kPending);
  EXPECT_TRUE(changes.Topology().empty());

  ASSERT_EQ(changes.Commit(), STATUS_SUCCESS);
  EXPECT_EQ(changes.State(), bda::ChangeState::kComplete);
  EXPECT_EQ(changes.Topology(), (std::vector<bda::PinPair>{{0, 1}}));
  // The set is closed: checking or committing it again is refused.
  EXPECT_EQ(changes.Check(), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(changes.Commit(), STATUS_INVALID_DEVICE_STATE);
}

TEST(ChangeSetTest, OnlyTheTemplatesPairingsMakeTopology) {
  bda::ChangeSet changes(kTemplate);
  ASSERT_EQ(changes.Start(), STATUS_SUCCESS);
  EXPECT_EQ(changes.CreateTopology({1, 0}), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(changes.CreateTopology({0, 2}), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(changes.State(), bda::ChangeState::kComplete);

  // One output per input: a second topology of the pairing fails the check and the commit.
  ASSERT_EQ(changes.CreateTopology({0, 1}), STATUS_SUCCESS);
  ASSERT_EQ(changes.CreateTopology({0, 1}), STATUS_SUCCESS);
  EXPECT_EQ(changes.Check(), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(changes.Commit(), STATUS_INVALID_DEVICE_REQUEST);

  // A new start discards what the open set made.
  ASSERT_EQ(changes.Start(), STATUS_SUCCESS);
  EXPECT_EQ(changes.State(), bda::ChangeState::kComplete);
  EXPECT_EQ(changes.Commit(), STATUS_SUCCESS);
  EXPECT_TRUE(changes.Topology().empty());
}

}  // namespace
}  // namespace tvb::testing
