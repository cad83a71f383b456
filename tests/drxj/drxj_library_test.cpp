// The DRX-J library's conventions on the virtual chip: what open does on the chip, the
// refusal of every code but 0, 1 and the power mode while the chip is down, closed instances,
// and damaged or foreign microcode images, which upload nothing.
#include "drxj/drxj_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/drxj_microcode.h"
#include "tests/drxj/drx_rig.h"
#include "tests/regsetup/case_name.h"

namespace tvb::testing {
namespace {

using drxj::DrxjLibrary;

class DrxjLibraryTest : public DrxjRig {
 protected:
  void SetUp() override {
    DrxjRig::SetUp();
    // The instance points at the fixture's own records and at the register access that
    // DrxjRig::SetUp makes, so that call must come first and the fixture must outlive every
    // library call.
    instance_ = drxj::Instance{&functions_, &*access_, nullptr, &address_, &common_, &extended_};
    // The refused-image tests change bytes of blob_ and assign it here again before Open.
    common_.microcode = blob_;
    common_.intermediate_frequency = 4000;
  }

  // Forwards a control code and its data pointer to the library for this instance and returns the
  // library's status unchanged.
  int Control(std::uint32_t code, void* data) {
    return DrxjLibrary::Control(instance_, code, data);
  }

  // The lines of the main image's program blocks, as the chip sees them written.
  static Lines ProgramLines() {
    Lines lines;
    for (const sim::DrxjMicrocode::Block& block : sim::DrxjMicrocode::Program()) {
      char text[64];
      // Builds each line in the register log's format so the result can be compared with
      // log_->Merged(): two-word and up-to-eight-word blocks list their words, longer ones only
      // their count, e.g. the 793-word block at 0x820061 becomes "w 820061 x793".
      if (block.words.size() == 2) {
        std::snprintf(text, sizeof text, "w %06X = %04X %04X", block.address, block.words[0],
                      block.words[1]);
      } else if (block.words.size() <= 8) {
        std::string values;
        for (std::uint16_t word : block.words) values += " " + Word(word);
        std::snprintf(text, sizeof text, "w %06X =%s", block.address, values.c_str());
      } else {
        std::snprintf(text, sizeof text, "w %06X x%zu", block.address, block.words.size());
      }
      lines.push_back(text);
    }
    return lines;
  }

  // Four upper-case hex digits plus the terminator fit the 8-byte buffer.
  static std::string Word(std::uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
  }

  // A per-test copy of the simulator's image, so a case can damage a byte without affecting any
  // other test.
  std::vector<std::uint8_t> blob_ = sim::DrxjMicrocode::Blob();
  drxj::FunctionRecord functions_;
  drxj::I2cDeviceAddress address_;
  drxj::CommonAttributes common_;
  drxj::ExtendedAttributes extended_;
  drxj::Instance instance_;
};

TEST_F(DrxjLibraryTest, OpenStartsTheChipAndUploadsTheMainImage) {
  ASSERT_EQ(DrxjLibrary::Open(instance_), drxj::kOk);
  // The chip start lines come first, then one line per program block, then the program start, the
  // 0x000003 write and the 137-word block at 0x430300.
  Lines expected = {"w 000002 = 000F", "r 000000 x2", "w 400000 = 0001", "w 800000 = 0000"};
  for (const std::string& line : ProgramLines()) expected.push_back(line);
  for (const char* line : {"w 800000 = 0001", "w 000003 = 0000", "w 430300 x137"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(log_->Merged(), expected);
  EXPECT_TRUE(chip_->Running());
  EXPECT_TRUE(common_.opened);
  // The identity read from register 0, the same value the driver blob's version record carries.
  EXPECT_EQ(extended_.identity, 0x039500D9u);
  drxj::VersionRecord version;
  ASSERT_EQ(Control(drxj::kControlVersion, &version), drxj::kOk);
  EXPECT_EQ(version.microcode_version, 0x00270023u);
}

TEST_F(DrxjLibraryTest, WhilePoweredDownOnlyCodes0And1AndThePowerModeAreCarriedOut) {
  ASSERT_EQ(DrxjLibrary::Open(instance_), drxj::kOk);
  // Each of these modes counts as powered down; mode 17 is refused outright, and mode 0 brings the
  // chip back up at the end of each pass.
  for (std::uint32_t mode : {9u, 16u, 255u}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(Control(drxj::kControlSetPowerMode, &mode), drxj::kOk);
    log_->Clear();
    std::uint32_t value = drxj::kStandard8Vsb;
    std::uint16_t strength = 0;
    drxj::SignalQualityRecord quality;
    drxj::ChannelRecord channel;
    channel.frequency = 551'000'000;
    drxj::MpegOutputConfiguration output;
    drxj::ConfigurationRequest request{drxj::kConfigurationMpegOutput, &output};
    EXPECT_EQ(Control(drxj::kControlSetStandard, &value), drxj::kNotAvailable);
    EXPECT_EQ(Control(drxj::kControlSetChannel, &channel), drxj::kNotAvailable);
    EXPECT_EQ(Control(drxj::kControlLockStatus, &value), drxj::kNotAvailable);
    EXPECT_EQ(Control(drxj::kControlSignalQuality, &quality), drxj::kNotAvailable);
    EXPECT_EQ(Control(drxj::kControlSignalStrength, &strength), drxj::kNotAvailable);
    EXPECT_EQ(Control(drxj::kControlSetConfiguration, &request), drxj::kNotAvailable);
    // A refused code leaves the chip untouched: no register line at all.
    EXPECT_TRUE(log_->Lines().empty());
    drxj::VersionRecord version;
    EXPECT_EQ(Control(drxj::kControlNoOperation, nullptr), drxj::kOk);
    EXPECT_EQ(Control(drxj::kControlVersion, &version), drxj::kOk);
    std::uint32_t up = 0;
    ASSERT_EQ(Control(drxj::kControlSetPowerMode, &up), drxj::kOk);
    EXPECT_EQ(Control(drxj::kControlSetStandard, &value), drxj::kOk);
  }
}

// Before Open and after Close the instance is closed, and every code, even the no-operation,
// answers kInvalidArgument.
TEST_F(DrxjLibraryTest, BadArgumentsAndClosedInstancesAnswerMinusOne) {
  std::uint32_t value = drxj::kStandard8Vsb;
  EXPECT_EQ(Control(drxj::kControlSetStandard, &value), drxj::kInvalidArgument);
  ASSERT_EQ(DrxjLibrary::Open(instance_), drxj::kOk);
  std::uint32_t standard = 2;
  EXPECT_EQ(Control(drxj::kControlSetStandard, &standard), drxj::kInvalidArgument);
  std::uint32_t mode = 17;
  EXPECT_EQ(Control(drxj::kControlSetPowerMode, &mode), drxj::kInvalidArgument);
  EXPECT_EQ(Control(drxj::kControlSetStandard, nullptr), drxj::kInvalidArgument);
  // Code 2 is not a control this library accepts, so it is an argument error.
  EXPECT_EQ(Control(2, &value), drxj::kInvalidArgument);
  // A channel before any standard is an error of the state, not of the argument.
  drxj::ChannelRecord channel;
  channel.frequency = 551'000'000;
  EXPECT_EQ(Control(drxj::kControlSetChannel, &channel), drxj::kError);
  ASSERT_EQ(Control(drxj::kControlSetStandard, &value), drxj::kOk);
  // With a standard set, a zero frequency is refused as an argument error rather than a state
  // error.
  channel.frequency = 0;
  EXPECT_EQ(Control(drxj::kControlSetChannel, &channel), drxj::kInvalidArgument);
  ASSERT_EQ(DrxjLibrary::Close(instance_), drxj::kOk);
  EXPECT_EQ(Control(drxj::kControlSetStandard, &value), drxj::kInvalidArgument);
  EXPECT_EQ(Control(drxj::kControlNoOperation, nullptr), drxj::kInvalidArgument);
}

TEST_F(DrxjLibraryTest, AHostInterfaceThatStaysBusyFailsTheAccessAfter80Ms) {
  // The busy chip replaces the simulated one; marking the instance opened and powered up by hand
  // skips Open, so the first access meets the busy host interface.
  bridge_.i2c(kPort).Attach(sim::DrxjChip::kAddress, std::make_unique<BusyHostChip>());
  common_.opened = true;
  extended_.power_mode = drxj::kPowerUp;
  std::uint32_t standard = drxj::kStandard8Vsb;
  const std::int64_t start = Clock::Now();
  EXPECT_EQ(Control(drxj::kControlSetStandard, &standard), drxj::kError);
  // Clock ticks are divided by 10,000 to give milliseconds, so one tick is 100 ns; the wait must
  // land between 80 and 82 ms.
  const std::int64_t waited_ms = (Clock::Now() - start) / 10000;
  EXPECT_GE(waited_ms, 80);
  EXPECT_LE(waited_ms, 82);
}

struct BlobCase {
  std::string name;
  std::size_t at;  // the byte changed
  std::uint8_t value;
};

class DrxjRefusedImageTest : public DrxjLibraryTest,
                             public ::testing::WithParamInterface<BlobCase> {};

// Open fails after the four chip start lines and before any program write, and the instance stays
// closed, so later controls answer kInvalidArgument.
TEST_P(DrxjRefusedImageTest, UploadsNothingAndLeavesTheChipWithoutAProgram) {
  blob_[GetParam().at] = GetParam().value;
  common_.microcode = blob_;
  EXPECT_EQ(DrxjLibrary::Open(instance_), drxj::kError);
  EXPECT_EQ(log_->Merged(),
            (Lines{"w 000002 = 000F", "r 000000 x2", "w 400000 = 0001", "w 800000 = 0000"}));
  EXPECT_FALSE(chip_->Running());
  EXPECT_FALSE(common_.opened);
  std::uint32_t standard = drxj::kStandard8Vsb;
  EXPECT_EQ(Control(drxj::kControlSetStandard, &standard), drxj::kInvalidArgument);
}

// Each offset indexes the simulator's blob; byte 46 is the high byte of the size field of the
// block whose header starts at 42.
const BlobCase kRefused[] = {
    {"WrongMagic", 0, 0x49},
    {"BlockCount0", 3, 0x00},
    // The size field of the 793-word block (its header at 42): 0x8319 words.
    {"BlockAbove7FFF", 46, 0x83},
    // A word of the 793-word block.
    {"CrcMismatch", 100, 0x5A},
    // The version record names another chip.
    {"ForeignDevice", 43334 + 5, 0xDA},
};
INSTANTIATE_TEST_SUITE_P(Images, DrxjRefusedImageTest, ::testing::ValuesIn(kRefused),
                         regsetup::CaseName());

}  // namespace
}  // namespace tvb::testing
