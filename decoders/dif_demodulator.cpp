// Programming sequences of the digital IF demodulator.
#include "decoders/dif_demodulator.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>

#include "bridge/board_facts.h"
#include "bridge/sleep_ms.h"
#include "decoders/analog_video_standard.h"
#include "decoders/band_pass_table.h"

namespace tvb {
namespace {

using namespace analog_video;

// A/V core registers.
constexpr std::uint16_t kFrontEndControl = 0x104;
constexpr std::uint16_t kFrontEndSelect = 0x124;
constexpr std::uint16_t kPllWord = 0x300;
constexpr std::uint16_t kIfInput = 0x314;
constexpr std::uint16_t kControl = 0x33C;
constexpr std::uint16_t kStandbyLevel = 0x340;
constexpr std::uint16_t kFilterControl = 0x390;

// Control register 0x33C.
constexpr std::uint32_t kOffBit = 1u << 31;        // demodulator off: no standard
constexpr std::uint32_t kInversionBit = 1u << 21;  // the IF spectrum is inverted
constexpr std::uint32_t kFmBit = 1u << 19;         // kept only in FM
constexpr std::uint32_t kFmControl = 0x4A08FFF0;
// Restart: hold, then release the demodulator's stages one after the other.
constexpr std::uint32_t kRestartHold = 0x02000001;
constexpr std::uint32_t kRestartSteps[] = {0x0A000001, 0x1A000001, 0x3A000001};
constexpr std::uint32_t kRestartHoldMs = 10;
constexpr std::uint32_t kRestartSettleMs = 400;

constexpr std::uint32_t kStandbyLevelValue = 0x0DF7DF83;
constexpr std::uint32_t kFilterControlValue = 0x110D0000;
constexpr std::uint32_t kFrontEndSelectValue = 3;
constexpr std::uint32_t kFmIfInput = 0xC74C0200;
// The PLL runs from the 50 MHz sampling clock: word = IF x 2^28 / 50 MHz. FM radio uses one
// fixed word, whatever the IF.
constexpr std::uint64_t kPllClockHz = 50'000'000;
constexpr unsigned kPllWordBits = 28;
constexpr std::uint32_t kFmPllWord = 0x905A1CAC;
// The band-pass filter's centre sits this far from the carrier: below it when the spectrum is
// inverted, above it otherwise.
constexpr std::int64_t kFilterOffsetHz = 400'000;
constexpr std::uint32_t kSettleMs = 2;

struct RegisterWrite {
  std::uint16_t address;
  std::uint32_t value;
};

// The sound-carrier settings FM radio uses with every standard.
constexpr RegisterWrite kFmSoundSetup[] = {
    {0x318, 0xDA302600}, {0x31C, 0xDA260000}, {0x320, 0xDA260000}};
// Switching to FM radio, before the sound-carrier settings.
constexpr RegisterWrite kFmModeSetup[] = {
    {kControl, kFmControl}, {0x338, 0}, {0x334, 0x01312B13}, {kIfInput, kFmIfInput}};

constexpr RegisterWrite kPalSetup[] = {
    {0x304, 0x6503BC0C}, {0x308, 0xBD038C85}, {0x30C, 0x1DB4640A}, {0x310, 0x8800},
    {0x318, 0xDA302600}, {0x31C, 0xDA260000}, {0x320, 0xDA260000}, {0x324, 0x26001700},
    {0x328, 0x2660},     {0x32C, 0x72500800}, {0x330, 0x27000100}, {0x334, 0x3F3530EC},
    {0x338, 0},          {0x340, 0x1BEFBF06}, {0x344, 0x35E8},     {0x394, 0}};
constexpr RegisterWrite kPalMSetup[] = {
    {0x304, 0xFF01FF0C}, {0x308, 0xBD038C85}, {0x30C, 0x1DB4640A}, {0x310, 0x8800},
    {0x318, 0xC2262600}, {0x31C, 0xC2260000}, {0x320, 0xC2260000}, {0x324, 0x26001700},
    {0x328, 0x2660},     {0x32C, 0x72500800}, {0x330, 0x27000100}, {0x334, 0x012C405D},
    {0x338, 0},          {0x340, 0x1BEFBF06}, {0x344, 0x35E8},     {0x398, 0}};
constexpr RegisterWrite kSecamSetup[] = {
    {0x304, 0x6503BC0C}, {0x308, 0xBD038C85}, {0x30C, 0x1DB4640A}, {0x310, 0x8800},
    {0x318, 0xE0262600}, {0x31C, 0xC2170000}, {0x320, 0xC2260000}, {0x324, 0x26001700},
    {0x328, 0x2660},     {0x330, 0x27000100}, {0x334, 0x3F3530EC}, {0x338, 0},
    {0x340, 0x1BEFBF06}, {0x344, 0x35E8},     {0x394, 0},          {0x32C, 0xF4000000}};
constexpr RegisterWrite kNtscSetup[] = {
    {0x304, 0x6503BC0C}, {0x308, 0xBD038C85}, {0x30C, 0x1DB4640A}, {0x310, 0x8800},
    {0x324, 0x26001700}, {0x328, 0x2660},     {0x32C, 0x04000800}, {0x330, 0x27000100},
    {0x334, 0x01296E1F}, {0x338, 0},          {0x340, 0x1BEFBF06}, {0x344, 0x35E8},
    {0x318, 0xC2182600}, {0x31C, 0xC2260000}, {0x320, 0xC2260000}};

// The set-up of a group of standards: a list of writes, with one value changed or one write
// left out for a group that shares its list, and the base of the control value.
struct GroupSetup {
  std::span<const RegisterWrite> writes;
  // Each write as a field of bits 31..0, that is, preceded by a read.
  bool as_fields = false;
  std::optional<RegisterWrite> changed = std::nullopt;
  std::optional<std::uint16_t> omitted = std::nullopt;
  std::uint32_t control = 0;
  // The inversion bit of the old control value carries over.
  bool keeps_inversion = true;
};

constexpr GroupSetup kPalBgGroup{.writes = kPalSetup, .as_fields = true, .control = 0x0A013F11};
constexpr GroupSetup kPalDiGroup{.writes = kPalSetup,
                                 .as_fields = true,
                                 .changed = RegisterWrite{0x334, 0x3F3934EA},
                                 .control = 0x0A023F11};
constexpr GroupSetup kPalMGroup{.writes = kPalMSetup, .control = 0x0A0A3F10};
constexpr GroupSetup kPalNGroup{
    .writes = kPalMSetup, .omitted = 0x318, .control = 0x0A093F10, .keeps_inversion = false};
constexpr GroupSetup kSecamGroup{.writes = kSecamSetup, .as_fields = true, .control = 0x0A023F11};
constexpr GroupSetup kSecamLGroup{.writes = kSecamSetup,
                                  .as_fields = true,
                                  .changed = RegisterWrite{0x32C, 0xF2560000},
                                  .control = 0x0A023F11};
constexpr GroupSetup kNtscGroup{.writes = kNtscSetup, .control = 0x0A003F10};

const GroupSetup& GroupOf(std::uint32_t standard) {
  switch (standard) {
    case kPalB:
    case kPalG:
      return kPalBgGroup;
    case kPalD:
    case kPalI:
      return kPalDiGroup;
    case kPalM:
      return kPalMGroup;
    case kPalN:
    case kPalNCombination:
      return kPalNGroup;
    case kSecamB:
    case kSecamD:
    case kSecamG:
    case kSecamK:
    case kSecamK1:
      return kSecamGroup;
    case kSecamL:
    case kSecamL1:
      return kSecamLGroup;
    default:
      return kNtscGroup;
  }
}

// Bits 22..15 of 0x104 for the standards that set the front end's fields; the 525-line
// group also writes 0x124.
constexpr std::uint32_t kCode525Line = 11;
constexpr std::uint32_t kCodePalBg = 14;
constexpr std::uint32_t kCodeOther625Line = 15;

std::optional<std::uint32_t> FrontEndCodeOf(std::uint32_t standard) {
  switch (standard) {
    case kNtscM:
    case kNtscMJ:
    case kPalM:
    case kPalN:
    case kPalNCombination:
      return kCode525Line;
    case kPalB:
    case kPalG:
      return kCodePalBg;
    case kPalD:
    case kPalI:
    case kSecamB:
    case kSecamD:
    case kSecamG:
    case kSecamK:
    case kSecamK1:
    case kSecamL:
    case kSecamL1:
      return kCodeOther625Line;
    default:
      return std::nullopt;
  }
}

bool IsSecamL(std::uint32_t standard) {
  return standard == kSecamL || standard == kSecamL1;
}

// Boards whose front end takes the tuner differently (bits 24..23 of 0x104 = 3).
bool HasDirectTunerPath(std::uint32_t board_type) {
  return board_type == 3 || board_type == 6 || board_type == 7;
}

// Register 0x314 becomes (old AND keep) OR set.
struct IfInputSetting {
  std::uint32_t keep;
  std::uint32_t set;
};

std::optional<IfInputSetting> IfInputOf(std::uint32_t tuner_kind, std::uint32_t standard,
                                        bool restart) {
  switch (tuner_kind) {
    case 2:
    case 3:
    case 4:
      if (IsSecamL(standard)) return IfInputSetting{0xFFF2D0, 0xC90002D0};
      return IfInputSetting{0xFFF200, 0xC7000200};
    case 5:
      if (IsSecamL(standard)) return IfInputSetting{0xFFF300, 0xC9000300};
      return IfInputSetting{0xFFF200, 0xC7000200};
    case 6:
      switch (standard) {
        case kPalB:
        case kPalD:
        case kSecamB:
        case kSecamD:
        case kSecamK:
        case kSecamK1:
          return IfInputSetting{0xFFF200, 0xCA000200};
        case kPalI:
          return IfInputSetting{0xFFF250, 0xCA000250};
        case kSecamL:
        case kSecamL1:
          return IfInputSetting{0xFFF2D0, 0xCA0002D0};
        default:
          return IfInputSetting{0xFFF300, restart ? 0xC9000300u : 0xCA000300u};
      }
    default:
      return std::nullopt;
  }
}

void WriteAll(BridgeRegisters& registers, std::span<const RegisterWrite> writes) {
  for (const RegisterWrite& write : writes) registers.WriteDword(write.address, write.value);
}

}  // namespace

DifDemodulator::DifDemodulator(BridgeRegisters& registers, const BoardFacts& board)
    : registers_(registers), board_(board) {}

void DifDemodulator::SetStandard(std::uint32_t standard) {
  // A failed read leaves 0: no inversion to carry over.
  std::uint32_t old_control = 0;
  registers_.ReadDword(kControl, old_control);
  standard_ = standard;
  SetInputRouting(standard);

  const std::optional<std::uint32_t> control =
      standard == kNoStandard ? SwitchOff() : WriteStandardSetup(standard, old_control);
  if (control) {
    std::uint32_t value = *control & ~kFmBit;
    if (tuner_mode_ == kModeFm && standard != kNoStandard) {
      WriteAll(registers_, kFmSoundSetup);
      value = kFmControl;
    }
    registers_.WriteDword(kControl, value);
  }
  SetIfInput(IfInputVariant::kStandard);
}

std::optional<std::uint32_t> DifDemodulator::SwitchOff() {
  registers_.WriteDword(kStandbyLevel, kStandbyLevelValue);
  // The rest of the control value stays; a value that could not be read is not written back.
  std::uint32_t control = 0;
  if (!NT_SUCCESS(registers_.ReadDword(kControl, control))) return std::nullopt;
  control |= kOffBit;
  registers_.WriteDword(kControl, control);
  return control;
}

void DifDemodulator::SetInputRouting(std::uint32_t standard) {
  std::optional<std::uint32_t> code = FrontEndCodeOf(standard);
  if (tuner_mode_ == kModeFm) {
    // FM radio takes the 525-line settings, whatever the standard.
    code = standard == kNoStandard ? std::nullopt : std::optional(kCode525Line);
  }
  if (!code) return;
  const std::uint32_t path = HasDirectTunerPath(board_.BoardType) ? 3 : 1;
  registers_.SetField(kFrontEndControl, 30, 31, 1);
  registers_.SetField(kFrontEndControl, 23, 24, path);
  registers_.SetField(kFrontEndControl, 15, 22, *code);
  registers_.SetField(kFrontEndControl, 9, 9, 1);
  if (*code == kCode525Line) registers_.SetField(kFrontEndSelect, 0, 31, kFrontEndSelectValue);
}

std::uint32_t DifDemodulator::WriteStandardSetup(std::uint32_t standard,
                                                 std::uint32_t old_control) {
  const GroupSetup& group = GroupOf(standard);
  for (RegisterWrite write : group.writes) {
    if (group.omitted == write.address) continue;
    if (group.changed && group.changed->address == write.address) write = *group.changed;
    if (group.as_fields) {
      registers_.SetField(write.address, 0, 31, write.value);
    } else {
      registers_.WriteDword(write.address, write.value);
    }
  }
  const std::uint32_t inversion = group.keeps_inversion ? old_control & kInversionBit : 0;
  return inversion | group.control;
}

void DifDemodulator::SetIfInput(IfInputVariant variant) {
  const std::optional<IfInputSetting> setting =
      IfInputOf(board_.TunerKind, standard_, variant == IfInputVariant::kRestart);
  if (setting) registers_.ModifyDword(kIfInput, ~setting->keep, setting->set);
  if (tuner_mode_ == kModeFm && standard_ != kNoStandard) {
    registers_.WriteDword(kIfInput, kFmIfInput);
  }
}

void DifDemodulator::SetIfFrequency(std::uint32_t frequency_hz, std::uint32_t inverted,
                                    std::uint32_t mode) {
  frequency_hz_ = frequency_hz;
  inverted_ = inverted;
  if (mode != tuner_mode_) {
    tuner_mode_ = mode;
    if (mode == kModeFm) {
      WriteAll(registers_, kFmModeSetup);
      WriteAll(registers_, kFmSoundSetup);
    } else {
      SetStandard(standard_);
    }
  }

  if (mode == kModeFm) {
    registers_.WriteDword(kPllWord, kFmPllWord);
    // FM filters around the IF itself, which need not be a table frequency.
    WriteFilter(frequency_hz);
  } else {
    const auto word =
        static_cast<std::uint32_t>((std::uint64_t{frequency_hz} << kPllWordBits) / kPllClockHz);
    registers_.WriteDword(kPllWord, word);
    registers_.SetField(kControl, 21, 21, inverted != 0 ? 1 : 0);
    // Signed arithmetic: an inverted IF below the offset must not wrap around.
    const std::int64_t offset = inverted != 0 ? -kFilterOffsetHz : kFilterOffsetHz;
    std::int64_t centre = std::int64_t{frequency_hz} + offset;
    centre -= centre % BandPassTable::kStepHz;
    centre = std::clamp<std::int64_t>(centre, BandPassTable::kLowestHz, BandPassTable::kHighestHz);
    WriteFilter(static_cast<std::uint32_t>(centre));
  }
  SleepMs(kSettleMs);
}

void DifDemodulator::WriteFilter(std::uint32_t centre_hz) {
  const BandPassRow* row = BandPassTable::Find(centre_hz);
  if (row == nullptr) return;
  for (std::size_t i = 0; i < row->size(); ++i) {
    registers_.WriteDword(static_cast<std::uint16_t>(BandPassTable::kFirstRegister + 4 * i),
                          (*row)[i]);
  }
  registers_.WriteDword(kFilterControl, kFilterControlValue);
}

void DifDemodulator::RestartAfterTuning() {
  SetIfInput(IfInputVariant::kRestart);
  if (IsSecamL(standard_)) {
    SetStandard(standard_);
    SetIfFrequency(frequency_hz_, inverted_, tuner_mode_);
  }
  // The control value is restored at the end; one that could not be read is not disturbed.
  std::uint32_t control = 0;
  if (NT_SUCCESS(registers_.ReadDword(kControl, control))) {
    registers_.WriteDword(kControl, kRestartHold);
    SleepMs(kRestartHoldMs);
    for (std::uint32_t step : kRestartSteps) registers_.WriteDword(kControl, step);
    registers_.WriteDword(kControl, control);
  }
  SleepMs(kRestartSettleMs);
}

}  // namespace tvb
