// The audio-processor program load through the A/V core's firmware data port.
#include "bridge/audio_firmware_loader.h"

#include <mutex>
#include <span>

#include "bridge/sleep_ms.h"
#include "platform/kernel/firmware_file.h"
#include "usb/pool_array.h"

namespace tvb {

namespace {

// A/V core registers of the load.
constexpr std::uint16_t kCoreControl = 0x000;
constexpr std::uint8_t kLoadingBit = 1u << 5;  // set for the duration of a load
constexpr std::uint16_t kControl = BridgeRegisters::kProcessorControl;
constexpr std::uint16_t kControlByte1 = 0x801;
constexpr std::uint16_t kLoadMode = 0x803;
constexpr std::uint8_t kLoadModeValue = 0x0B;
constexpr std::uint16_t kVersionLow = 0x807;
constexpr std::uint16_t kVersionHigh = 0x806;
constexpr std::uint16_t kOutput = 0x808;
constexpr std::uint32_t kControlRunBits = 0xFF000000;

// The start-up writes after a load, in order.
struct RegisterWrite {
  std::uint16_t address;
  std::uint32_t value;
};
constexpr RegisterWrite kStartUpWrites[] = {{0x914, 0x80}, {0x918, 0x1A0}, {0x808, 0xF6}};

// The program settles this long after its output register is cleared before it shows its
// version.
constexpr std::uint32_t kVersionSettleMs = 50;

// The file is read in buffers of this size and sent in 4-byte groups, then single bytes.
constexpr std::uint32_t kBufferBytes = 256;
constexpr std::uint32_t kGroupBytes = 4;

// The firmware data port 0x802 as the I2C sub-address travels: low byte, then high byte.
constexpr std::uint8_t kDataPort[] = {0x02, 0x08};

// The I2C options that chain the writes of a download into one bus message.
struct Options {
  std::uint8_t x;
  std::uint8_t y;
};
constexpr Options kOpen = {1, 0};      // start the message, keep the bus
constexpr Options kContinue = {0, 0};  // go on in the message, keep the bus
constexpr Options kClose = {0, 1};     // go on in the message, then stop
constexpr Options kClear = {1, 1};

bool Succeeded(NTSTATUS status) {
  return NT_SUCCESS(status);
}

// The writes of one download to the data port; remembers whether the first group is still to
// come and whether any step failed.
class ProgramStream {
 public:
  ProgramStream(I2cPort& port, RevisionWord revision)
      : port_(port), chained_(!revision.IsRevision0()) {}

  // Offers every byte of one file read, whatever fails on the way; `short_read` says the read
  // returned less than a whole buffer, so that its last group ends the message.
  void Send(std::span<const std::uint8_t> bytes, bool short_read) {
    std::size_t at = 0;
    for (; bytes.size() - at >= kGroupBytes; at += kGroupBytes) {
      const bool last_of_read = at + kGroupBytes == bytes.size();
      const Options options = first_group_                 ? kOpen
                              : last_of_read && short_read ? kClose
                                                           : kContinue;
      first_group_ = false;
      Write(bytes.subspan(at, kGroupBytes), options);
    }
    for (; at < bytes.size(); ++at) {
      Write(bytes.subspan(at, 1), at + 1 == bytes.size() ? kClose : kContinue);
    }
  }

  // Clears the options at the end of the download.
  void Finish() {
    if (chained_ && !Succeeded(port_.SetTransferOptions(kClear.x, kClear.y))) failed_ = true;
  }

  bool failed() const { return failed_; }

 private:
  void Write(std::span<const std::uint8_t> bytes, Options options) {
    if (chained_ && !Succeeded(port_.SetTransferOptions(options.x, options.y))) {
      failed_ = true;
      return;
    }
    if (port_.Write(BridgeRegisters::kI2cAddress, sizeof kDataPort, kDataPort,
                    static_cast<std::uint32_t>(bytes.size()), bytes.data())) {
      return;
    }
    failed_ = true;
    if (chained_) port_.SetTransferOptions(kClear.x, kClear.y);
  }

  I2cPort& port_;
  const bool chained_;
  bool first_group_ = true;
  bool failed_ = false;
};

// Streams the open file into the data port with the processor stopped, and leaves it halted
// with its new program. The buffer is taken before anything is written, so that a refused
// allocation leaves the processor as it was.
NTSTATUS Download(BridgeRegisters& registers, FirmwareFile& file, RevisionWord revision) {
  std::lock_guard guard(registers);
  PoolArray<std::uint8_t> buffer = PoolArray<std::uint8_t>::Make(kBufferBytes);
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;

  registers.WriteByte(kLoadMode, kLoadModeValue);
  registers.ModifyByte(kCoreControl, kLoadingBit, kLoadingBit);
  registers.WriteByte(kControlByte1, 0);
  registers.WriteByte(kControl, 0);

  ProgramStream stream(registers.port(), revision);
  NTSTATUS status = STATUS_SUCCESS;
  while (Succeeded(status) && !stream.failed()) {
    std::uint32_t count = 0;
    status = file.Read(buffer.data(), kBufferBytes, &count);
    if (status == STATUS_END_OF_FILE) {
      status = STATUS_SUCCESS;
      break;
    }
    if (!Succeeded(status)) break;
    stream.Send(buffer.span().first(count), count < kBufferBytes);
  }
  stream.Finish();

  // Even after a failure the load mode ends and the processor is halted: a half-written
  // program must not run.
  registers.ModifyByte(kCoreControl, kLoadingBit, 0);
  registers.ModifyDword(kControl, kControlRunBits, BridgeRegisters::kProcessorHalted);
  registers.SetRunState(BridgeRegisters::AudioRunState::kHalted);
  if (stream.failed()) return STATUS_UNSUCCESSFUL;
  return status;
}

// The program shows its version once it has run: it is started twice around a save and
// restore of its output register, then the output is cleared and the version read. The
// control and output registers get their values back. A failed access ends the read-back; the
// version is stored only when both of its bytes were read.
void ReadProgramVersion(BridgeRegisters& registers, AudioProgramClient& decoder) {
  std::uint32_t control = 0;
  std::uint32_t output = 0;
  const bool ran = Succeeded(registers.ReadDword(kControl, control)) &&
                   Succeeded(registers.WriteDword(kControl, BridgeRegisters::kProcessorRunning)) &&
                   Succeeded(registers.ReadDword(kOutput, output)) &&
                   Succeeded(registers.WriteDword(kOutput, output)) &&
                   Succeeded(registers.WriteDword(kControl, control)) &&
                   Succeeded(registers.ReadDword(kControl, control)) &&
                   Succeeded(registers.WriteDword(kControl, BridgeRegisters::kProcessorRunning)) &&
                   Succeeded(registers.ReadDword(kOutput, output));
  if (!ran) return;

  registers.WriteByte(kOutput, 0);
  SleepMs(kVersionSettleMs);
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (Succeeded(registers.ReadByte(kVersionLow, low)) &&
      Succeeded(registers.ReadByte(kVersionHigh, high))) {
    decoder.StoreProgramVersion(static_cast<std::uint16_t>(low | high << 8));
  }
  if (Succeeded(registers.WriteDword(kOutput, output))) registers.WriteDword(kControl, control);
}

}  // namespace

NTSTATUS LoadAudioFirmware(BridgeRegisters& registers, RevisionWord revision,
                           AudioProgramClient& decoder) {
  // Nothing else reaches the core while the program streams in and starts.
  std::lock_guard guard(registers);
  NTSTATUS download = STATUS_SUCCESS;
  {
    FirmwareFile file;
    if (Succeeded(file.Open(kAudioProgramPath))) download = Download(registers, file, revision);
  }

  NTSTATUS status = STATUS_SUCCESS;
  for (const RegisterWrite& write : kStartUpWrites) {
    status = registers.WriteDword(write.address, write.value);
    if (!Succeeded(status)) return status;
  }
  ReadProgramVersion(registers, decoder);
  decoder.RestoreSource();
  // A download that failed is reported: the processor holds an incomplete program.
  return download;
}

}  // namespace tvb
