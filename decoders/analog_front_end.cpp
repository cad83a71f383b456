// Programming sequences of the analog front end.
#include "decoders/analog_front_end.h"

#include <iterator>
#include <span>

#include "bridge/board_facts.h"
#include "bridge/sleep_ms.h"

namespace tvb {
namespace {

// Front-end registers.
constexpr std::uint16_t kPllControl = 0x00;  // bits 1..0: PLL value bits 9..8; bit 6: enable
constexpr std::uint16_t kPllLow = 0x01;      // PLL value bits 7..0
constexpr std::uint16_t kPllReset = 0x02;
constexpr std::uint16_t kPllStart = 0x05;
constexpr std::uint16_t kPllLock = 0x08;
constexpr std::uint16_t kPllRun = 0x0A;

constexpr std::uint8_t kPllEnable = 0x40;
constexpr std::uint8_t kPllStartValue = 0x0F;
constexpr std::uint8_t kPllLocked = 0x18;
constexpr std::uint8_t kPllResetPulse = 0x40;
constexpr std::uint32_t kPllResetMs = 5;
constexpr std::uint8_t kPllRunValue = 0x52;

// PLL values chosen by the input's channel set-up.
constexpr std::uint32_t kPllNarrow = 0x210;
constexpr std::uint32_t kPllWide = 0x225;
constexpr std::uint32_t kTunerInput = 1;

// One access of a programming sequence.
enum class StepKind : std::uint8_t {
  kWrite,   // register = value
  kField,   // bits low..high = value
  kModify,  // register = (old AND keep) OR set; nothing is written when the read fails
  kSleep,   // wait value milliseconds
};

struct Step {
  StepKind kind;
  std::uint16_t address;
  std::uint8_t a;  // kField: low bit; kModify: keep mask
  std::uint8_t b;  // kField: high bit; kModify: bits set
  std::uint8_t value;
};

constexpr Step Write(std::uint16_t address, std::uint8_t value) {
  return {StepKind::kWrite, address, 0, 0, value};
}
constexpr Step Field(std::uint16_t address, std::uint8_t high, std::uint8_t low,
                     std::uint8_t value) {
  return {StepKind::kField, address, low, high, value};
}
constexpr Step Modify(std::uint16_t address, std::uint8_t keep, std::uint8_t set) {
  return {StepKind::kModify, address, keep, set, 0};
}
constexpr Step Sleep(std::uint8_t ms) {
  return {StepKind::kSleep, 0, 0, 0, ms};
}

// Channels 1, 2 and 3 have their registers at 0x20, 0x40 and 0x60 on.
constexpr Step kInitChannels[] = {
    Write(0x23, 0),
    Write(0x43, 0),
    Write(0x63, 0),
    Write(0x0B, 2),
    Write(0x27, 0x17),
    Write(0x47, 0x17),
    Write(0x67, 0x17),
    Write(0x22, 0x10),
    Write(0x42, 0x10),
    Write(0x62, 0x10),
    Sleep(5),
    Write(0x27, 0x07),
    Write(0x47, 0x07),
    Write(0x67, 0x07),
    Write(0x29, 0xF0),
    Write(0x49, 0xF0),
    Write(0x69, 0xF0),
    Field(0x2A, 7, 3, 0),
    Field(0x4A, 7, 3, 0),
    Field(0x6A, 7, 3, 0),
    Write(0x26, 3),
    Write(0x46, 3),
    Write(0x66, 3),
};

// Mode sequences; the fields are given high bit first. "Modify(0x65, 0xFE, v)" clears bit 0
// and ORs v into bit 1.
constexpr Step kMode0[] = {
    Field(0x61, 0, 0, 1), Field(0x61, 0, 0, 0), Field(0x69, 1, 0, 0), Field(0x68, 2, 1, 1),
    Field(0x67, 2, 2, 1), Field(0x66, 1, 0, 3), Field(0x65, 2, 2, 1), Field(0x64, 2, 0, 6),
    Field(0x64, 6, 4, 4), Field(0x63, 5, 5, 1),
};
constexpr Step kMode1[] = {Modify(0x43, 0xAF, 0)};
constexpr Step kMode2[] = {
    Field(0x61, 0, 0, 1), Field(0x61, 0, 0, 0), Field(0x69, 1, 0, 1), Field(0x68, 2, 1, 2),
    Field(0x67, 2, 2, 0), Field(0x67, 1, 0, 3), Field(0x66, 2, 0, 7), Modify(0x65, 0xFE, 0x02),
    Field(0x65, 2, 2, 0), Field(0x64, 2, 0, 3), Field(0x64, 6, 4, 3), Field(0x63, 5, 5, 1),
};
constexpr Step kMode3[] = {
    Field(0x61, 0, 0, 1), Field(0x61, 0, 0, 0), Field(0x69, 1, 0, 2), Field(0x68, 2, 1, 2),
    Field(0x67, 2, 2, 0), Field(0x67, 1, 0, 2), Field(0x66, 2, 0, 7), Modify(0x65, 0xFE, 0x02),
    Field(0x65, 2, 2, 0), Field(0x64, 2, 0, 2), Field(0x64, 6, 4, 2), Field(0x63, 5, 5, 1),
};
constexpr Step kMode4[] = {
    Field(0x61, 0, 0, 1), Field(0x61, 0, 0, 0), Field(0x69, 1, 0, 3), Field(0x68, 2, 1, 3),
    Field(0x67, 2, 2, 0), Field(0x67, 1, 0, 1), Field(0x66, 2, 0, 7), Modify(0x65, 0xFE, 0),
    Field(0x65, 2, 2, 0), Field(0x64, 2, 0, 0), Field(0x64, 6, 4, 0), Field(0x63, 5, 5, 1),
};
constexpr std::span<const Step> kModes[] = {kMode0, kMode1, kMode2, kMode3, kMode4};

// Channel power: registers 0x23, 0x43 and 0x63 for each power mode; the transport-stream mode
// also sets the low bits of the lock register.
constexpr Step kTransportStreamPower[] = {Write(0x23, 0x70), Write(0x43, 0x70), Write(0x63, 0x70),
                                          Modify(kPllLock, 0xFF, 0x07)};
constexpr Step kAllChannelsPower[] = {Write(0x23, 0), Write(0x43, 0), Write(0x63, 0)};
constexpr Step kTunerPower[] = {Write(0x23, 0x40), Write(0x43, 0x40), Write(0x63, 0)};
constexpr Step kBasebandPower[] = {Write(0x23, 0), Write(0x43, 0), Write(0x63, 0x40)};

// Boards whose channels get the same power settings in both analog modes.
bool KeepsAllChannels(std::uint32_t board_type) {
  return board_type == 3 || (board_type >= 6 && board_type <= 12);
}

NTSTATUS RunStep(AfeRegisters& registers, const Step& step) {
  switch (step.kind) {
    case StepKind::kWrite:
      return registers.WriteByte(step.address, step.value);
    case StepKind::kField:
      return registers.SetField(step.address, step.a, step.b, step.value);
    case StepKind::kModify: {
      std::uint8_t old = 0;
      const NTSTATUS status = registers.ReadByte(step.address, old);
      if (!NT_SUCCESS(status)) return status;
      return registers.WriteByte(step.address, static_cast<std::uint8_t>((old & step.a) | step.b));
    }
    case StepKind::kSleep:
      SleepMs(step.value);
      return STATUS_SUCCESS;
  }
  return STATUS_SUCCESS;
}

// Runs every step; with `stop_at_failure`, only up to the first failed one.
NTSTATUS RunSteps(AfeRegisters& registers, std::span<const Step> steps, bool stop_at_failure) {
  for (const Step& step : steps) {
    const NTSTATUS status = RunStep(registers, step);
    if (stop_at_failure && !NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

}  // namespace

AnalogFrontEnd::AnalogFrontEnd(I2cPort& port, const BoardFacts& board, std::uint32_t pll_value,
                               std::uint32_t input_type, std::uint32_t mode)
    : registers_(port),
      board_(board),
      pll_value_(pll_value),
      input_type_(input_type),
      mode_(mode) {}

NTSTATUS AnalogFrontEnd::SetPll(std::uint32_t value) {
  // The PLL starts even when one of these writes fails; the lock check below tells.
  registers_.WriteByte(kPllLow, static_cast<std::uint8_t>(value & 0xFF));
  registers_.WriteByte(kPllControl, static_cast<std::uint8_t>(((value >> 8) & 3) | kPllEnable));
  registers_.WriteByte(kPllStart, kPllStartValue);
  NTSTATUS status = WaitForPll();
  if (!NT_SUCCESS(status)) return status;
  status = registers_.WriteByte(kPllReset, kPllResetPulse);
  if (!NT_SUCCESS(status)) return status;
  SleepMs(kPllResetMs);
  status = registers_.WriteByte(kPllReset, 0);
  if (!NT_SUCCESS(status)) return status;
  registers_.WriteByte(kPllRun, kPllRunValue);
  return STATUS_SUCCESS;
}

NTSTATUS AnalogFrontEnd::WaitForPll() {
  for (int attempt = 0; attempt < kPllAttempts; ++attempt) {
    NTSTATUS status = registers_.WriteByte(kPllLock, kPllLocked);
    if (!NT_SUCCESS(status)) return status;
    std::uint8_t lock = 0;
    status = registers_.ReadByte(kPllLock, lock);
    if (!NT_SUCCESS(status)) return status;
    if (lock == kPllLocked) return STATUS_SUCCESS;
  }
  // A lock detector that never reports lock does not stop the device: go on as if locked.
  return STATUS_SUCCESS;
}

NTSTATUS AnalogFrontEnd::InitChannels() {
  return RunSteps(registers_, kInitChannels, /*stop_at_failure=*/true);
}

NTSTATUS AnalogFrontEnd::SelectInputType(std::uint32_t input_type) {
  input_type_ = input_type;
  // The input's channel: channel 3 for the tuner, channel 1 otherwise.
  const std::uint16_t base = input_type == kTunerInput ? 0x60 : 0x20;
  std::uint8_t select = 0;
  std::uint8_t range = 0;
  const bool select_read = NT_SUCCESS(registers_.ReadByte(base + 0x08, select));
  const bool range_read = NT_SUCCESS(registers_.ReadByte(base + 0x09, range));
  // Without both readings the PLL value stays as it is.
  if (select_read && range_read) {
    const std::uint32_t setup = ((select & 6u) * 2) | (range & 3u);
    if (setup == 0 || setup == 4) pll_value_ = kPllNarrow;
    if (setup == 9 || setup == 10) pll_value_ = kPllWide;
  }
  return SetPll(pll_value_);
}

void AnalogFrontEnd::SetMode(std::uint32_t mode) {
  if (mode < std::size(kModes)) RunSteps(registers_, kModes[mode], /*stop_at_failure=*/false);
  if (mode != mode_ && input_type_ == kTunerInput) SelectInputType(kTunerInput);
  mode_ = mode;
}

void AnalogFrontEnd::SetPowerMode(std::uint32_t power_mode) {
  const bool all_channels = KeepsAllChannels(board_.BoardType);
  std::span<const Step> steps;
  switch (power_mode) {
    case kPowerTransportStream:
      RunSteps(registers_, kTransportStreamPower, /*stop_at_failure=*/false);
      return;
    case kPowerAnalogTuner:
      steps = all_channels ? std::span<const Step>(kAllChannelsPower) : kTunerPower;
      break;
    case kPowerAnalogBaseband:
      steps = all_channels ? std::span<const Step>(kAllChannelsPower) : kBasebandPower;
      break;
    default:
      return;
  }
  WaitForPll();
  RunSteps(registers_, steps, /*stop_at_failure=*/false);
}

}  // namespace tvb
