// The audio-processor program load and run control against the virtual bridge: the download's
// chained and separate writes to the firmware data port, the start-up writes and the version
// read-back, failures, and the hold/release state table.
#include "bridge/audio_firmware_loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/firmware_file.h"
#include "platform/kernel/pool.h"
#include "tests/bridge/i2c_test_rig.h"

namespace tvb {
namespace {

namespace fs = std::filesystem;
using testing::Lines;
using RunState = BridgeRegisters::AudioRunState;

// Counts what the load asks of the audio decoder.
class RecordingClient : public AudioProgramClient {
 public:
  // version stays empty when a load never reaches the version step, which the failed start-up test
  // checks.
  void StoreProgramVersion(std::uint16_t value) override { version = value; }
  void RestoreSource() override { ++restores; }

  std::optional<std::uint16_t> version;
  int restores = 0;
};

// A port whose option settings fail from the nth on (1-based) for `count` settings.
class OptionFailingPort : public I2cPort {
 public:
  using I2cPort::I2cPort;
  // Calls are counted from 1, and the call fails when its number lies in [fail_from, fail_from +
  // count). With fail_from = 2 and count = 1 only the second call fails; the defaults of 0 and 0
  // give an empty range, so no call fails.
  NTSTATUS SetTransferOptions(std::uint8_t x, std::uint8_t y) override {
    ++calls_;
    if (calls_ >= fail_from && calls_ < fail_from + count) return STATUS_UNSUCCESSFUL;
    return I2cPort::SetTransferOptions(x, y);
  }
  int fail_from = 0;
  int count = 0;

 private:
  int calls_ = 0;
};

// Bytes count up from 0 and wrap after 0xFF, so a 264-byte program ends with 00..07 a second time.
std::vector<std::uint8_t> Counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return bytes;
}

class AudioFirmwareLoaderTest : public testing::I2cRig {
 protected:
  explicit AudioFirmwareLoaderTest(sim::BoardDescription board = sim::DefaultBoard())
      : I2cRig(std::move(board)) {}

  void SetUp() override {
    I2cRig::SetUp();
    // The directory name holds the process id and the test's name, so concurrent runs and
    // successive tests never share program files; remove_all clears anything left by an earlier
    // run.
    directory_ = fs::temp_directory_path() /
                 ("tvb_audio_program_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
    FirmwareFile::SetDirectory(directory_.string());
    // The registers are built only after the firmware directory is set, and the trace is cleared
    // so tests see only the load's own requests.
    registers_.emplace(port(0));
    bridge_.trace().Clear();
  }

  void TearDown() override {
    // The registers go first because they hold the port that the rig's TearDown destroys.
    registers_.reset();
    FirmwareFile::SetDirectory("");
    fs::remove_all(directory_);
    I2cRig::TearDown();
  }

  void WriteProgram(const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(directory_ / "tamberD.rom", std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  // The transport's revision word is passed through; the revision-0 tests show it decides between
  // chained and separate data writes.
  NTSTATUS Load() { return LoadAudioFirmware(*registers_, transport_.RevisionWord(), client_); }

  // The writes to the firmware data port 0x802.
  Lines DataWrites() {
    Lines writes;
    for (const std::string& line : I2c()) {
      // The data port 0x802 appears in the trace as sub=[02 08], low byte first.
      if (line.find("sub=[02 08]") != std::string::npos) writes.push_back(line);
    }
    return writes;
  }
  // Every I2C request but those to the data port, and the sleeps.
  Lines OtherRequests() {
    Lines other;
    // This reads the whole trace rather than I2c(), so sleeps such as "sleep 50ms" are kept.
    for (const std::string& line : bridge_.trace().Lines()) {
      if (line.find("sub=[02 08]") == std::string::npos) other.push_back(line);
    }
    return other;
  }

  // Every write request to one core register stalls, after `skip` that pass.
  void FailWrites(std::uint16_t address, int skip) {
    // The rule matches vendor requests with request 0 whose index is the register address; the
    // first `skip` matches pass and every later one fails. FailWrites(0x0802, 1) therefore lets
    // only the first group through.
    bridge_.faults().Add(sim::FaultRule{.match =
                                            [address](const sim::RequestInfo& info) {
                                              return info.kind == sim::RequestKind::kVendor &&
                                                     info.request == 0 && info.index == address;
                                            },
                                        .skip = skip,
                                        .count = sim::FaultRule::kForever});
  }

  sim::RegisterFile& core() { return bridge_.blocks().av_core(); }
  sim::AudioProcessorModel& processor() { return bridge_.blocks().audio_processor(); }

  fs::path directory_;
  std::optional<BridgeRegisters> registers_;
  RecordingClient client_;
};

// Prefix of each write to the data port of the device at 0x44.
constexpr char kData[] = "i2c.w port=0 addr=0x44 sub=[02 08] ";

TEST_F(AudioFirmwareLoaderTest, TenBytesChainGroupsThenSingleBytesIntoOneMessage) {
  WriteProgram(Counting(10));
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  // Ten bytes are sent as two groups of four, then the two left over one byte at a time. The first
  // write opens the message with no stop, each later one continues it, and only the last carries a
  // stop.
  EXPECT_EQ(DataWrites(), (Lines{
                              std::string(kData) + "[00 01 02 03] nostop",
                              std::string(kData) + "[04 05 06 07] nostop cont",
                              std::string(kData) + "[08] nostop cont",
                              std::string(kData) + "[09] cont",
                          }));
  EXPECT_EQ(processor().ReceivedProgram(), Counting(10));
  // The closing stop releases the bus.
  EXPECT_FALSE(bridge_.i2c(0).BusHeld());
}

TEST_F(AudioFirmwareLoaderTest, AWholeBufferAtTheEndLeavesTheLastGroupWithoutAStop) {
  WriteProgram(Counting(512));
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  const Lines writes = DataWrites();
  // 512 bytes make 128 groups of four, each after the first continuing the message; the wrapped
  // count ends on FC..FF.
  ASSERT_EQ(writes.size(), 128u);
  EXPECT_EQ(writes.front(), std::string(kData) + "[00 01 02 03] nostop");
  for (std::size_t i = 1; i < writes.size(); ++i) {
    EXPECT_TRUE(writes[i].ends_with("] nostop cont")) << writes[i];
  }
  EXPECT_EQ(writes.back(), std::string(kData) + "[FC FD FE FF] nostop cont");
  EXPECT_EQ(processor().ReceivedProgram(), Counting(512));
}

TEST_F(AudioFirmwareLoaderTest, AShortLastBufferEndsTheMessageWithItsLastGroup) {
  WriteProgram(Counting(264));
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  const Lines writes = DataWrites();
  // 264 bytes make 66 groups. The count wraps at 256, so writes 64 and 65 carry 00..07 again, and
  // only the final group drops nostop to end the message.
  ASSERT_EQ(writes.size(), 66u);
  EXPECT_EQ(writes[63], std::string(kData) + "[FC FD FE FF] nostop cont");
  EXPECT_EQ(writes[64], std::string(kData) + "[00 01 02 03] nostop cont");
  EXPECT_EQ(writes[65], std::string(kData) + "[04 05 06 07] cont");
  EXPECT_FALSE(bridge_.i2c(0).BusHeld());
}

// The whole load of an empty program: the data port stays untouched, the processor is halted
// with a program, started twice for the version read and left halted for the decoder's set-up.
TEST_F(AudioFirmwareLoaderTest, AnEmptyFileLoadsNothingAndHaltsTheProcessor) {
  WriteProgram({});
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  // Register 0x800 is shown low byte first, so [00 00 00 03] is the halted value 0x03000000 and
  // [00 00 00 13] is the running value 0x13000000 from the run-control table.
  EXPECT_EQ(bridge_.trace().Lines(),
            (Lines{
                // Load mode.
                "i2c.w port=0 addr=0x44 sub=[03 08] [0B]",
                "i2c.r port=0 addr=0x44 sub=[00 00] len=1 -> [00]",
                "i2c.w port=0 addr=0x44 sub=[00 00] [20]",
                "i2c.w port=0 addr=0x44 sub=[01 08] [00]",
                "i2c.w port=0 addr=0x44 sub=[00 08] [00]",
                // End of the load: halted.
                "i2c.r port=0 addr=0x44 sub=[00 00] len=1 -> [20]",
                "i2c.w port=0 addr=0x44 sub=[00 00] [00]",
                "i2c.r port=0 addr=0x44 sub=[00 08] len=4 -> [00 00 00 0B]",
                "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 03]",
                // Start-up writes.
                "i2c.w port=0 addr=0x44 sub=[14 09] [80 00 00 00]",
                "i2c.w port=0 addr=0x44 sub=[18 09] [A0 01 00 00]",
                "i2c.w port=0 addr=0x44 sub=[08 08] [F6 00 00 00]",
                // Version read.
                "i2c.r port=0 addr=0x44 sub=[00 08] len=4 -> [00 00 00 03]",
                "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 13]",
                "i2c.r port=0 addr=0x44 sub=[08 08] len=4 -> [F6 00 00 00]",
                "i2c.w port=0 addr=0x44 sub=[08 08] [F6 00 00 00]",
                "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 03]",
                "i2c.r port=0 addr=0x44 sub=[00 08] len=4 -> [00 00 00 03]",
                "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 13]",
                "i2c.r port=0 addr=0x44 sub=[08 08] len=4 -> [F6 00 00 00]",
                "i2c.w port=0 addr=0x44 sub=[08 08] [00]",
                "sleep 50ms",
                "i2c.r port=0 addr=0x44 sub=[07 08] len=1 -> [00]",
                "i2c.r port=0 addr=0x44 sub=[06 08] len=1 -> [00]",
                "i2c.w port=0 addr=0x44 sub=[08 08] [F6 00 00 00]",
                "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 03]",
            }));
  EXPECT_EQ(registers_->RunState(), RunState::kHalted);
  // The empty program reads back 00 from both 0x807 and 0x806, so the version is 0, and the
  // decoder's source is restored once.
  EXPECT_EQ(client_.version, 0);
  EXPECT_EQ(client_.restores, 1);
}

TEST_F(AudioFirmwareLoaderTest, TheVersionComesFromBytes807And806) {
  // A processor that shows version 0x1234 once it runs.
  core().SetReadHook(
      0x804, [this](std::uint32_t stored) { return processor().Running() ? 0x34120000u : stored; });
  WriteProgram(Counting(8));
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  EXPECT_EQ(client_.version, 0x1234);
}

TEST_F(AudioFirmwareLoaderTest, AMissingFileStillRunsTheStartUpWritesAndTheSetUp) {
  // Without the program file there are no load-mode requests, so the trace begins with the three
  // start-up writes and the run state stays kNoProgram.
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  const Lines requests = bridge_.trace().Lines();
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0], "i2c.w port=0 addr=0x44 sub=[14 09] [80 00 00 00]");
  EXPECT_EQ(requests[1], "i2c.w port=0 addr=0x44 sub=[18 09] [A0 01 00 00]");
  EXPECT_EQ(requests[2], "i2c.w port=0 addr=0x44 sub=[08 08] [F6 00 00 00]");
  EXPECT_EQ(client_.restores, 1);
  EXPECT_EQ(registers_->RunState(), RunState::kNoProgram);
}

TEST_F(AudioFirmwareLoaderTest, AFailedStartUpWriteEndsTheLoadWithItsStatus) {
  // With skip 0 every write to 0x0918 fails. However often it is tried, each line after the first
  // is that failing write, and the load ends before restore or the version read.
  FailWrites(0x0918, 0);
  EXPECT_EQ(Load(), STATUS_UNSUCCESSFUL);
  const Lines requests = I2c();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests.front(), "i2c.w port=0 addr=0x44 sub=[14 09] [80 00 00 00]");
  for (std::size_t i = 1; i < requests.size(); ++i) {
    EXPECT_EQ(requests[i],
              "i2c.w port=0 addr=0x44 sub=[18 09] [A0 01 00 00] -> "
              "STATUS_UNSUCCESSFUL (0xC0000001)");
  }
  EXPECT_EQ(client_.restores, 0);
  EXPECT_FALSE(client_.version);
}

// A data write that fails: the rest of the program is still offered, the processor is left
// halted with run state 2, and the load reports the failure.
TEST_F(AudioFirmwareLoaderTest, AFailedDataWriteIsReportedAfterTheWholeBuffer) {
  WriteProgram(Counting(10));
  FailWrites(0x0802, 1);  // from the second group on
  EXPECT_EQ(Load(), STATUS_UNSUCCESSFUL);
  const Lines writes = DataWrites();
  ASSERT_GE(writes.size(), 4u);
  EXPECT_EQ(writes.front(), std::string(kData) + "[00 01 02 03] nostop");
  // The failing write is the last group's final byte, so every remaining byte was still offered
  // after the first failure.
  EXPECT_EQ(writes.back(), std::string(kData) + "[09] cont -> STATUS_UNSUCCESSFUL (0xC0000001)");
  EXPECT_EQ(registers_->RunState(), RunState::kHalted);
  // Bit 0x20 of register 0, set to enter load mode, is cleared again, and 0x800 holds the halted
  // value.
  EXPECT_EQ(core().Peek(0x000) & 0x20, 0u);
  EXPECT_EQ(core().Peek(0x800), 0x03000000u);
  EXPECT_FALSE(processor().ProgramVersion());
  EXPECT_EQ(client_.restores, 1);
}

TEST_F(AudioFirmwareLoaderTest, TheFirstPoolFailureLeavesTheProcessorAsItWas) {
  WriteProgram(Counting(10));
  // Fault counting is reset before the load so FailNth(1) hits its first allocation, and reset
  // again right after so later tests allocate normally.
  Pool::ResetFaults();
  Pool::FailNth(1);  // the download buffer
  const NTSTATUS status = Load();
  Pool::ResetFaults();
  EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_TRUE(DataWrites().empty());
  // The first start-up write still goes out, yet no data is written and the run state is
  // unchanged.
  EXPECT_EQ(I2c().front(), "i2c.w port=0 addr=0x44 sub=[14 09] [80 00 00 00]");
  EXPECT_EQ(registers_->RunState(), RunState::kNoProgram);
}

// Revision-0 bridges know no chaining: each group and byte is a write of its own.
class Revision0AudioFirmwareLoaderTest : public AudioFirmwareLoaderTest {
 protected:
  // The revision-0 board changes the transport's revision word that Load passes on.
  Revision0AudioFirmwareLoaderTest() : AudioFirmwareLoaderTest(testing::Revision0Board()) {}
};

TEST_F(Revision0AudioFirmwareLoaderTest, EachGroupAndByteIsASeparateWrite) {
  WriteProgram(Counting(10));
  EXPECT_EQ(Load(), STATUS_SUCCESS);
  EXPECT_EQ(DataWrites(), (Lines{
                              std::string(kData) + "[00 01 02 03]",
                              std::string(kData) + "[04 05 06 07]",
                              std::string(kData) + "[08]",
                              std::string(kData) + "[09]",
                          }));
  EXPECT_EQ(processor().ReceivedProgram(), Counting(10));
  EXPECT_EQ(registers_->RunState(), RunState::kHalted);
}

// A failed option setting skips its group's write; the other groups still go.
class OptionFailureTest : public AudioFirmwareLoaderTest {
 protected:
  void SetUp() override {
    AudioFirmwareLoaderTest::SetUp();
    // The registers are rebuilt on the failing port, which uses the same bus, port 0 and I2C lock
    // as the rig's own port; the trace is cleared again so the rebuild leaves no lines.
    registers_.reset();
    failing_port_.emplace(*bus_, 0, fabric_.I2cLock);
    registers_.emplace(*failing_port_);
    bridge_.trace().Clear();
  }
  void TearDown() override {
    // The registers are destroyed before the port they reference.
    registers_.reset();
    failing_port_.reset();
    AudioFirmwareLoaderTest::TearDown();
  }
  std::optional<OptionFailingPort> failing_port_;
};

TEST_F(OptionFailureTest, AFailedOptionSettingSkipsItsGroup) {
  WriteProgram(Counting(12));
  failing_port_->fail_from = 2;
  failing_port_->count = 1;
  EXPECT_EQ(Load(), STATUS_UNSUCCESSFUL);
  // Twelve bytes make three groups, and the second option setting fails, so the middle group's
  // write is missing. The third write still ends the message, and the load reports the failure.
  EXPECT_EQ(DataWrites(), (Lines{
                              std::string(kData) + "[00 01 02 03] nostop",
                              std::string(kData) + "[08 09 0A 0B] cont",
                          }));
  EXPECT_EQ(registers_->RunState(), RunState::kHalted);
}

TEST_F(OptionFailureTest, AFailedFinalClearIsReportedAndTheProcessorStillHalted) {
  WriteProgram(Counting(4));
  // A single group takes the first option setting, so the second belongs to the clear that follows
  // it.
  failing_port_->fail_from = 2;  // the clear after the only group
  failing_port_->count = 1;
  EXPECT_EQ(Load(), STATUS_UNSUCCESSFUL);
  // Even with the clear's failure reported, bit 0x20 is cleared and the processor is left halted.
  EXPECT_EQ(core().Peek(0x000) & 0x20, 0u);
  EXPECT_EQ(registers_->RunState(), RunState::kHalted);
}

// Hold and ReleaseHold from each run state: the write each makes and the state after.
struct RunControlCase {
  const char* name;
  RunState before;
  bool release;
  // The value written to register 0x800, or nullopt when the call must not touch the bus.
  std::optional<std::uint32_t> written;
  RunState after;
};

// Only two transitions write anything: release from halted writes the running value, and hold
// while running writes the halted value.
constexpr RunControlCase kRunControlCases[] = {
    {"HoldWithoutProgram", RunState::kNoProgram, false, std::nullopt, RunState::kNoProgram},
    {"ReleaseWithoutProgram", RunState::kNoProgram, true, std::nullopt, RunState::kNoProgram},
    {"HoldWhileHalted", RunState::kHalted, false, std::nullopt, RunState::kHalted},
    {"ReleaseWhileHalted", RunState::kHalted, true, 0x13000000, RunState::kRunning},
    {"HoldWhileRunning", RunState::kRunning, false, 0x03000000, RunState::kHalted},
    {"ReleaseWhileRunning", RunState::kRunning, true, std::nullopt, RunState::kRunning},
};

class RunControlTest : public AudioFirmwareLoaderTest,
                       public ::testing::WithParamInterface<RunControlCase> {};

TEST_P(RunControlTest, WritesOnlyOnAChangeOfState) {
  const RunControlCase& c = GetParam();
  registers_->SetRunState(c.before);
  if (c.release) {
    registers_->ReleaseHold();
  } else {
    registers_->Hold();
  }
  Lines expected;
  if (c.written) {
    char line[64];
    // The trace prints the register low byte first, so the top byte (0x13 or 0x03) appears last.
    std::snprintf(line, sizeof line, "i2c.w port=0 addr=0x44 sub=[00 08] [00 00 00 %02X]",
                  *c.written >> 24);
    expected.push_back(line);
  }
  EXPECT_EQ(I2c(), expected);
  EXPECT_EQ(registers_->RunState(), c.after);
}

INSTANTIATE_TEST_SUITE_P(States, RunControlTest, ::testing::ValuesIn(kRunControlCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(AudioFirmwareLoaderTest, HoldRightAfterCreationWritesNothing) {
  // Fresh registers start in kNoProgram, so Hold has nothing to change.
  registers_->Hold();
  EXPECT_TRUE(I2c().empty());
  EXPECT_EQ(registers_->RunState(), RunState::kNoProgram);
}

}  // namespace
}  // namespace tvb
