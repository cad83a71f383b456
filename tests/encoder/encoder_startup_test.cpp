// The encoder on the encoder-stick board through the device's life: the start resets it,
// loads its firmware through the firmware stream and starts it; a firmware file of the wrong
// size or contents is refused and nothing half-loaded runs; power-down raises the hold line
// and power-up loads the firmware again; surprise removal raises the hold line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/firmware_file.h"
#include "sim/encoder_rom_image.h"
#include "sim/virtual_firmware.h"
#include "tests/encoder/encoder_stick_test.h"
#include "tests/support/case_name.h"

namespace tvb {
namespace {

using ks::DevicePowerState;
using sim::EncoderChip;
using testing::Lines;

std::vector<std::uint32_t> ArgumentsOf(std::vector<std::uint32_t> inputs) {
  inputs.resize(16, 0);
  return inputs;
}

using EncoderStartupTest = testing::EncoderStickTest;

TEST_F(EncoderStartupTest, StartLoadsTheFirmwareAndTheEncoderAnswers) {
  testing::Board& board = AddEncoderStick();
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);

  EXPECT_EQ(chip_->processor(), EncoderChip::Processor::kRunning);
  ASSERT_TRUE(chip_->firmware());
  EXPECT_EQ(chip_->firmware()->version, sim::EncoderRomImage::kBuiltVersion);
  DeviceContext& context = Context(board);
  ASSERT_TRUE(context.Encoder);
  EXPECT_EQ(context.Encoder->MailboxAddress(), sim::EncoderRomImage::kBuiltSignatureAddress + 4);
  EXPECT_EQ(context.EncoderStartup->LastDownloadStatus(), STATUS_SUCCESS);
  EXPECT_EQ(chip_->Commands(), (std::vector<EncoderChip::Command>{
                                   {0xBB, ArgumentsOf({2})},
                                   {0xDC, ArgumentsOf({3, 1})},
                                   {0xDC, ArgumentsOf({4, 1})},
                               }));
  // The whole image in 4096-byte pieces on the ancillary interface's setting 1.
  const Lines bulk = Matching(board, "bulk.out");
  EXPECT_EQ(bulk.size(), 1250u);
  EXPECT_EQ(std::count(bulk.begin(), bulk.end(), "bulk.out ep=0x05 len=4096"), 1250);
  EXPECT_EQ(chip_->MemoryWrites() >= 64000u, true);
  // The encoder's reset, then the start-up around the download, in order; the bus cycles
  // left out.
  const Lines steps = board.bridge->trace().LinesExcept({"gpio.", "sleep", "bulk.out", "i2c.r"});
  const auto reset = std::find(steps.begin(), steps.end(), "i2c.w port=0 addr=0x20 sub=[07] [F4]");
  ASSERT_NE(reset, steps.end());
  const Lines around(reset, reset + 15);
  EXPECT_EQ(
      around,
      (Lines{"i2c.w port=0 addr=0x20 sub=[07] [F4]",
             // The A/V core's side of the link closed.
             "i2c.w port=0 addr=0x44 sub=[07 00] [00]", "i2c.w port=0 addr=0x44 sub=[08 00] [00]",
             "i2c.w port=0 addr=0x20 sub=[07] [F4]", "select-interface if=6 alt=1",
             "host.w 0x018 = 0x0500FE00", "host.w 0x068 = 0xFFFDFFFF", "host.r 0x018 -> 0x0500FE00",
             "host.w 0x018 = 0x0500FE10", "host.r 0x018 -> 0x0500FE10", "host.w 0x018 = 0x0500FE00",
             "i2c.w port=0 addr=0x20 sub=[07] [14]", "host.w 0x068 = 0x00000000",
             // Opened again once the firmware runs.
             "i2c.w port=0 addr=0x44 sub=[07 00] [FF]",
             "i2c.w port=0 addr=0x44 sub=[08 00] [04]"}));
}

// A board with the software encoder has no encoder host port and sends nothing to one.
TEST_F(EncoderStartupTest, SoftwareEncoderBoardsHaveNoEncoder) {
  testing::Board& board = AddShipped("atsc-hybrid");
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_FALSE(Context(board).Encoder);
  EXPECT_FALSE(Context(board).EncoderStartup);
  EXPECT_TRUE(Matching(board, "bulk.out").empty());
}

struct BadFileCase {
  const char* name;
  std::size_t bytes;          // 0: no file at all
  std::uint32_t change_word;  // a word of the image changed, or none (0)
  NTSTATUS download;          // what the download reports
  bool streamed;
  EncoderChip::Processor processor;
  std::uint32_t mailbox;
};

class BadFirmwareTest : public EncoderStartupTest,
                        public ::testing::WithParamInterface<BadFileCase> {
 protected:
  void SetUp() override {
    EncoderStartupTest::SetUp();
    saved_ = FirmwareFile::Directory();
    directory_ = std::filesystem::temp_directory_path() /
                 ("tvb_bad_encoder_rom_" + std::to_string(::getpid()) + "_" + GetParam().name);
    std::filesystem::create_directories(directory_);
    std::filesystem::copy_file(sim::VirtualFirmwareDirectory() / "tamberD.rom",
                               directory_ / "tamberD.rom");
    FirmwareFile::SetDirectory(directory_.string());
  }
  void TearDown() override {
    FirmwareFile::SetDirectory(saved_);
    std::filesystem::remove_all(directory_);
    EncoderStartupTest::TearDown();
  }
  void WriteFirmware(const BadFileCase& file) {
    if (file.bytes == 0) return;
    std::vector<std::uint32_t> words = sim::EncoderRomImage::Make(
        sim::EncoderRomImage::kBuiltVersion, sim::EncoderRomImage::kBuiltSignatureAddress);
    if (file.change_word != 0) words[file.change_word] ^= 0x100;
    std::vector<std::uint8_t> bytes = sim::EncoderRomImage::Bytes(words);
    bytes.resize(file.bytes, 0);
    std::ofstream out(directory_ / "qz812enc.rom", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path directory_;
  std::string saved_;
};

// The device starts whatever the file holds; a file that is not a whole firmware image is not
// sent at all, so the encoder never runs a half-loaded or foreign program. An image that
// arrives damaged is refused by the encoder itself. Either way the commands find no answer.
TEST_P(BadFirmwareTest, NothingHalfLoadedRuns) {
  const BadFileCase& file = GetParam();
  WriteFirmware(file);
  testing::Board& board = AddEncoderStick();
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);

  DeviceContext& context = Context(board);
  EXPECT_EQ(context.EncoderStartup->LastDownloadStatus(), file.download);
  EXPECT_EQ(Matching(board, "bulk.out").empty(), !file.streamed);
  EXPECT_EQ(chip_->processor(), file.processor);
  EXPECT_FALSE(chip_->firmware());
  EXPECT_EQ(context.Encoder->MailboxAddress(), file.mailbox);
  EXPECT_TRUE(chip_->Commands().empty());
  // Started all the same: the capture side does not depend on the encoder.
  EXPECT_TRUE(context.Started);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFirmwareTest,
    ::testing::Values(BadFileCase{"Missing", 0, 0, STATUS_OBJECT_NAME_NOT_FOUND, false,
                                  EncoderChip::Processor::kRejected, EncoderHost::kDefaultMailbox},
                      BadFileCase{"OneByteShort", 255999, 0, STATUS_END_OF_FILE, false,
                                  EncoderChip::Processor::kRejected, EncoderHost::kDefaultMailbox},
                      BadFileCase{"NoSignature", 256000, 128, STATUS_INVALID_IMAGE_FORMAT, false,
                                  EncoderChip::Processor::kRejected, EncoderHost::kDefaultMailbox},
                      // Damaged code: the signature is there, the sum is not.
                      BadFileCase{"BadSum", 256000, 5000, STATUS_SUCCESS, true,
                                  EncoderChip::Processor::kRejected, 132}),
    testing::CaseName());

// Without memory for the image nothing is converted or sent.
TEST_F(EncoderStartupTest, ADownloadWithoutMemoryForTheImageSendsNothing) {
  testing::Board& board = AddEncoderStick();
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  board.bridge->trace().Clear();
  Pool::FailFrom(1);
  const NTSTATUS status =
      EncoderStartup::DownloadFirmware(*Context(board).Engines.EncoderFirmwareEngine);
  Pool::ResetFaults();
  EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_TRUE(board.bridge->trace().Lines().empty());
}

TEST_F(EncoderStartupTest, PowerDownRaisesTheHoldLineAndPowerUpLoadsAgain) {
  testing::Board& board = AddEncoderStick();
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  board.bridge->trace().Clear();
  const int resets = chip_->Resets();

  ASSERT_EQ(system_.SetPower(board.id, DevicePowerState::kD3), STATUS_SUCCESS);
  EXPECT_NE(board.bridge->gpio().outputs() & (1u << EncoderHost::kHoldPin), 0u);
  EXPECT_TRUE(Matching(board, "bulk.out").empty());

  ASSERT_EQ(system_.SetPower(board.id, DevicePowerState::kD0), STATUS_SUCCESS);
  EXPECT_GT(chip_->Resets(), resets);
  EXPECT_EQ(chip_->processor(), EncoderChip::Processor::kRunning);
  EXPECT_EQ(Matching(board, "bulk.out").size(), 1250u);
  EXPECT_EQ(chip_->Commands().size(), 6u);
}

TEST_F(EncoderStartupTest, SurpriseRemovalRaisesTheHoldLine) {
  testing::Board& board = AddEncoderStick();
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  // Driven low by bus words; the removal sends the level shadow with the hold line high.
  Context(board).Encoder->port().MemoryRead(0);
  ASSERT_EQ(board.bridge->gpio().outputs() & (1u << EncoderHost::kHoldPin), 0u);
  ASSERT_EQ(system_.SurpriseRemove(board.id), STATUS_SUCCESS);
  EXPECT_NE(board.bridge->gpio().outputs() & (1u << EncoderHost::kHoldPin), 0u);
}

}  // namespace
}  // namespace tvb
