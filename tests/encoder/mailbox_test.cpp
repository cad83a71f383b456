// The encoder's mailbox on the virtual encoder: discovery of the firmware's signature, the
// command protocol with its arguments and outputs, and a firmware that does not answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/encoder/encoder_rig.h"
#include "tests/support/case_name.h"

namespace tvb {
namespace {

using testing::Lines;

class MailboxTest : public testing::EncoderRig {
 protected:
  NTSTATUS Send(MailboxRequest& request) {
    std::lock_guard guard(host_->mutex());
    return host_->SendCommand(request);
  }
};

struct DiscoveryCase {
  const char* name;
  std::vector<std::uint32_t> signature_bases;  // where the signature is written
  std::uint32_t mailbox;
};

class DiscoveryTest : public testing::EncoderRig,
                      public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(DiscoveryTest, TheFirstSignatureSetsTheMailboxBehindIt) {
  for (std::uint32_t base : GetParam().signature_bases) {
    for (std::uint32_t i = 0; i < 4; ++i) {
      host_->port().MemoryWrite(base + i, EncoderHost::kSignature[i]);
    }
  }
  host_->DiscoverMailbox();
  EXPECT_EQ(host_->MailboxAddress(), GetParam().mailbox);
}

INSTANTIATE_TEST_SUITE_P(
    Bases, DiscoveryTest,
    ::testing::Values(DiscoveryCase{"AtZero", {0}, 4}, DiscoveryCase{"AtTheLastPlace", {576}, 580},
                      DiscoveryCase{"FirstOfTwo", {320, 128}, 132},
                      DiscoveryCase{"BeyondTheLastPlace", {640}, EncoderHost::kDefaultMailbox},
                      DiscoveryCase{"NotAligned", {100}, EncoderHost::kDefaultMailbox},
                      DiscoveryCase{"None", {}, EncoderHost::kDefaultMailbox}),
    testing::CaseName());

// A signature cut short after three words does not count.
TEST_F(MailboxTest, AnIncompleteSignatureIsNotTaken) {
  for (std::uint32_t i = 0; i < 3; ++i)
    host_->port().MemoryWrite(64 + i, EncoderHost::kSignature[i]);
  host_->DiscoverMailbox();
  EXPECT_EQ(host_->MailboxAddress(), EncoderHost::kDefaultMailbox);
}

TEST_F(MailboxTest, TheFirmwareTakesTheCommandWithItsInputsAndZeroesAfterThem) {
  LoadBuiltFirmware();
  host_->DiscoverMailbox();
  ASSERT_EQ(host_->MailboxAddress(), 132u);
  // Leftovers of an earlier command in the argument words.
  for (std::uint32_t i = 0; i < 16; ++i) host_->port().MemoryWrite(136 + i, 0xDEAD0000 + i);

  MailboxRequest none(0x80, {});
  EXPECT_EQ(Send(none), STATUS_SUCCESS);
  MailboxRequest full(0x97, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_EQ(Send(full), STATUS_SUCCESS);

  const std::vector<sim::EncoderChip::Command> commands = chip_.Commands();
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0], (sim::EncoderChip::Command{0x80, std::vector<std::uint32_t>(16, 0)}));
  EXPECT_EQ(commands[1], (sim::EncoderChip::Command{
                             0x97, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}}));
  // Released, with the firmware's time limit and the command in their words.
  EXPECT_EQ(chip_.Memory(132), 0u);
  EXPECT_EQ(chip_.Memory(133), 0x97u);
  EXPECT_EQ(chip_.Memory(135), 0x60000000u);
}

// The outputs replace the arguments from index 0; the arguments beyond them stay.
TEST_F(MailboxTest, OutputsOverwriteTheInputsFromTheFirst) {
  LoadBuiltFirmware();
  host_->DiscoverMailbox();
  MailboxRequest version(0xC4, {7, 8}, 1);
  EXPECT_EQ(Send(version), STATUS_SUCCESS);
  EXPECT_EQ(version.arguments[0], sim::EncoderRomImage::kBuiltVersion);
  EXPECT_EQ(version.arguments[1], 8u);
  EXPECT_EQ(version.result, 0u);
}

TEST_F(MailboxTest, ALateAnswerWithinTheWaitIsTaken) {
  LoadBuiltFirmware();
  host_->DiscoverMailbox();
  chip_.SetAnswerDelay(300 * 10000);  // 300 ms
  MailboxRequest ping(0x80, {});
  EXPECT_EQ(Send(ping), STATUS_SUCCESS);
}

// A firmware that never answers: 1 ms, then 22 polls 20 ms apart, then the mailbox is
// released and the command fails.
TEST_F(MailboxTest, AnUnansweredCommandTimesOutAndReleasesTheMailbox) {
  LoadBuiltFirmware();
  host_->DiscoverMailbox();
  chip_.SetAnswering(false);
  const std::int64_t start = Clock::Now();
  MailboxRequest request(0xBB, {2});
  request.result = 0x5A5A;
  EXPECT_EQ(Send(request), STATUS_UNSUCCESSFUL);
  const std::int64_t elapsed_ms = (Clock::Now() - start) / 10000;
  EXPECT_GE(elapsed_ms, 441);
  EXPECT_LT(elapsed_ms, 500);
  EXPECT_EQ(bridge_.trace().LinesStartingWith("sleep 20ms").size(), 22u);
  EXPECT_EQ(chip_.Memory(132), 0u);
  EXPECT_EQ(request.result, 0x5A5Au);
  EXPECT_TRUE(chip_.Commands().empty());
}

// Without firmware the mailbox stays where it was at creation and nothing answers: the ping
// tries five times.
TEST_F(MailboxTest, PingGivesUpAfterFiveAttempts) {
  host_->DiscoverMailbox();
  bool answered = true;
  {
    std::lock_guard guard(host_->mutex());
    answered = host_->Ping();
  }
  EXPECT_FALSE(answered);
  EXPECT_EQ(bridge_.trace().LinesStartingWith("sleep 10ms").size(), 5u);
  EXPECT_EQ(chip_.processor(), sim::EncoderChip::Processor::kHeld);
}

TEST_F(MailboxTest, PingSucceedsAtTheFirstAnswer) {
  LoadBuiltFirmware();
  host_->DiscoverMailbox();
  std::lock_guard guard(host_->mutex());
  EXPECT_TRUE(host_->Ping());
  EXPECT_EQ(chip_.Commands().size(), 1u);
}

// The reset line: high, low for 200 ms, high; the encoder comes out of reset with its
// processor held and its memory empty.
TEST_F(MailboxTest, ResetPulsesPinNineAndClearsTheEncoder) {
  LoadBuiltFirmware();
  ASSERT_EQ(chip_.processor(), sim::EncoderChip::Processor::kRunning);
  const int resets = chip_.Resets();
  EXPECT_EQ(host_->ResetEncoder(), STATUS_SUCCESS);
  EXPECT_EQ(
      Requests(),
      (Lines{"gpio.w dir=0x00000200 val=0x00000000", "gpio.w dir=0x00000200 val=0x00000200",
             "gpio.w dir=0x00000200 val=0x00000000", "gpio.w dir=0x00000200 val=0x00000200"}));
  EXPECT_GT(chip_.Resets(), resets);
  EXPECT_EQ(chip_.processor(), sim::EncoderChip::Processor::kHeld);
  EXPECT_EQ(chip_.Memory(0), 0u);
}

// Bus cycles carry pin 9 low; they are no reset.
TEST_F(MailboxTest, BusTrafficIsNoReset) {
  host_->ResetEncoder();
  const int resets = chip_.Resets();
  host_->port().MemoryWrite(5, 6);
  host_->port().WriteIdle();
  EXPECT_EQ(chip_.Resets(), resets);
  EXPECT_EQ(chip_.Memory(5), 6u);
}

TEST_F(MailboxTest, BlockRegister7GoesToTheBridgeBlockAt0x20) {
  EXPECT_EQ(host_->WriteBlockRegister7(0xF4), STATUS_SUCCESS);
  EXPECT_EQ(Requests(), Lines{"i2c.w port=0 addr=0x20 sub=[07] [F4]"});
  bridge_.faults().NakI2c(0, 0x20);
  EXPECT_EQ(host_->WriteBlockRegister7(0x14), STATUS_UNSUCCESSFUL);
}

}  // namespace
}  // namespace tvb
