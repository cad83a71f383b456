// The shared re-initialization and RF flow of the pair-table tuners and their chip protocol.
#include "tuners/pair_table_tuner.h"

#include <algorithm>
#include <array>
#include <bit>

#include "decoders/analog_video_standard.h"
#include "tuners/tuner_mode.h"

namespace tvb {

namespace {

// The one-byte soft reset command.
constexpr std::uint8_t kSoftReset = 0xFF;
// The second byte of a read-back message.
constexpr std::uint8_t kReadBackMarker = 0xFB;
// The chip's power control register.
constexpr std::uint8_t kPowerRegister = 0x01;

// The IF demodulator's standard for FM radio.
constexpr std::uint32_t kFmRadioStandard = 1;

// The frequency code counts 1/64 MHz steps: 15,625 Hz, rounded to the nearest step.
constexpr std::int64_t kFrequencyStepHz = 15'625;
constexpr std::int64_t kFrequencyRoundingHz = 7'812;
constexpr std::int64_t kLargestFrequencyCode = 0xFFFF;

// The output IFs the chips make, and their code in register 0x02.
struct IfCodeEntry {
  std::uint32_t if_khz;
  std::uint8_t code;
};
constexpr std::array<IfCodeEntry, 5> kIfCodes = {{
    {4'000, 1},
    {4'570, 3},
    {5'000, 4},
    {5'380, 5},
    // Only variant D is asked for 6 MHz (front-end type 6).
    {6'000, 6},
}};
constexpr std::uint32_t kHzPerKhz = 1'000;
constexpr std::uint8_t kInvertedIfBit = 0x10;

struct GroupEntry {
  std::uint32_t standards;
  ChannelCase group;
};
constexpr std::array<GroupEntry, 6> kStandardGroups = {{
    {analog_video::kNtscM | analog_video::kNtscMJ | analog_video::kNtsc433 | analog_video::kPalM |
         analog_video::kPalN | analog_video::kPalNCombination,
     ChannelCase::kGroupM},
    {analog_video::kPalB | analog_video::kPalG | analog_video::kSecamB, ChannelCase::kGroupBG},
    {analog_video::kPalH | analog_video::kSecamH, ChannelCase::kGroupH},
    {analog_video::kPalI, ChannelCase::kGroupI},
    {analog_video::kPalD | analog_video::kSecamD | analog_video::kSecamK | analog_video::kSecamK1,
     ChannelCase::kGroupDK},
    {analog_video::kSecamL | analog_video::kSecamL1, ChannelCase::kGroupL},
}};

// The group of one standard bit; a value of several bits or none belongs to no group.
ChannelCase GroupOf(std::uint32_t standard) {
  if (!std::has_single_bit(standard)) return ChannelCase::kNoGroup;
  const auto found =
      std::find_if(kStandardGroups.begin(), kStandardGroups.end(),
                   [&](const GroupEntry& entry) { return (entry.standards & standard) != 0; });
  return found == kStandardGroups.end() ? ChannelCase::kNoGroup : found->group;
}

// Bandwidth codes of the first generation's table for 6, 7 and 8 MHz.
constexpr std::array<std::uint8_t, 3> kDigitalBandwidthCodes = {0x95, 0xAA, 0xBF};
constexpr std::array<std::uint8_t, 3> kAnalogBandwidthCodes = {0x49, 0x5A, 0x6F};
constexpr std::uint8_t kWideBandCode = 0x99;
constexpr std::uint8_t kDigitalTuneCode = 1;
constexpr std::uint8_t kWideDigitalTuneCode = 2;

std::optional<std::uint8_t> ByBandwidth(const std::array<std::uint8_t, 3>& codes,
                                        std::uint32_t bandwidth_mhz) {
  if (bandwidth_mhz < 6 || bandwidth_mhz > 8) return std::nullopt;
  return codes[bandwidth_mhz - 6];
}

}  // namespace

PairTableTuner::PairTableTuner(const TunerParts& parts, const Protocol& protocol,
                               const Plans& plans)
    : TunerDriver(parts), protocol_(protocol), plans_(plans) {}

void PairTableTuner::EnterTune(std::uint32_t standard) {
  if (protocol_.drives_if_path_pin) TunerDriver::EnterTune(standard);
  if (protocol_.bandwidth_is_standard && Mode() == tuner_mode::kDigital) StoreStandard(standard);
}

ChannelCase PairTableTuner::CaseFor(std::uint32_t standard) const {
  switch (Mode()) {
    case tuner_mode::kFmRadio:
      return ChannelCase::kFmRadio;
    case tuner_mode::kTv:
      return GroupOf(standard);
    case tuner_mode::kDigital: {
      const std::uint32_t type = ActiveFrontEndType();
      if (type < 1 || type > 6) return ChannelCase::kNone;
      return static_cast<ChannelCase>(static_cast<std::uint32_t>(ChannelCase::kFrontEndType1) +
                                      type - 1);
    }
    default:
      return ChannelCase::kNone;
  }
}

void PairTableTuner::Reinitialize(std::uint32_t standard) {
  BeginReinitialization();
  const ChannelCase channel = CaseFor(standard);
  if (channel == ChannelCase::kNone) return;
  const ChannelPlan& plan = plans_[static_cast<std::size_t>(channel)];
  switch (Mode()) {
    case tuner_mode::kFmRadio:
      return ReinitializeFmRadio(plan);
    case tuner_mode::kTv:
      return ReinitializeAnalog(standard, plan);
    default:
      return ReinitializeDigital(plan);
  }
}

// The IF demodulator learns about radio before the front end is switched, and gets its IF
// before the chip is initialized.
void PairTableTuner::ReinitializeFmRadio(const ChannelPlan& plan) {
  dif().SetStandard(kFmRadioStandard);
  PrepareAnalogPath();
  dif().SetIfFrequency(plan.dif_khz * kHzPerKhz, plan.dif_inverted, Mode());
  InitChip(plan);
}

// A standard of no group still sets the front end and the IF demodulator's standard; the chip
// is then left as it was.
void PairTableTuner::ReinitializeAnalog(std::uint32_t standard, const ChannelPlan& plan) {
  PrepareAnalogPath();
  dif().SetStandard(standard);
  if (plan.init_mode == 0) return;
  InitChip(plan);
  dif().SetIfFrequency(plan.dif_khz * kHzPerKhz, plan.dif_inverted, Mode());
}

// The demodulator is reset so that its next acquisition starts from a clean chip.
void PairTableTuner::ReinitializeDigital(const ChannelPlan& plan) {
  if (plan.pin13 != Pin13::kAsIs) DrivePin(13, plan.pin13 == Pin13::kHigh);
  if (plan.reset == ResetLine::kLineA) PulseDemodResetA();
  if (plan.reset == ResetLine::kLineB) PulseDemodResetB();
  if (plan.init_mode != 0) InitChip(plan);
}

void PairTableTuner::ProgramFrequency(std::uint32_t frequency, std::uint32_t standard) {
  const ChannelCase channel = CaseFor(standard);
  if (channel == ChannelCase::kNone) return;
  const ChannelPlan& plan = plans_[static_cast<std::size_t>(channel)];
  if (plan.tune_code == 0) return;
  std::uint32_t bandwidth = plan.bandwidth_mhz;
  if (bandwidth == 0) {
    bandwidth = standard;
    if (plan.listed_bandwidth_only && (bandwidth < 6 || bandwidth > 8)) return;
  }
  ProgramRf(std::int64_t{frequency} + std::int64_t{plan.rf_offset_khz} * kHzPerKhz, bandwidth,
            plan.tune_code);
}

void PairTableTuner::PowerDown() {
  WritePair(kPowerRegister, 0x00);
  WritePair(protocol_.rf_enable_register, 0x00);
}

bool PairTableTuner::WritePair(std::uint8_t reg, std::uint8_t value) {
  const std::uint8_t message[] = {reg, value};
  return i2c().Write(kChipAddress, sizeof message, message);
}

void PairTableTuner::SoftReset() {
  i2c().Write(kChipAddress, 1, &kSoftReset);
}

void PairTableTuner::ReadBack(std::uint8_t reg) {
  // The byte read is not used: the read-back paces the chip's register file.
  const std::uint8_t message[] = {reg, kReadBackMarker};
  std::uint8_t value = 0;
  i2c().ReadRegister(kChipAddress, sizeof message, message, 1, &value);
}

void PairTableTuner::SendTable(std::span<const RegisterPair> table,
                               std::span<const RegisterPair> patches, OnFailure on_failure) {
  for (RegisterPair pair : table) {
    const auto patch = std::find_if(patches.begin(), patches.end(),
                                    [&](const RegisterPair& p) { return p.reg == pair.reg; });
    if (patch != patches.end()) pair.value = patch->value;
    const bool written = WritePair(pair.reg, pair.value);
    if (!written && on_failure == OnFailure::kStop) return;
    if (protocol_.read_back) ReadBack(pair.reg);
  }
}

std::optional<std::uint8_t> PairTableTuner::IfRegister(const ChannelPlan& plan, std::uint8_t base) {
  const auto entry = std::find_if(kIfCodes.begin(), kIfCodes.end(),
                                  [&](const IfCodeEntry& e) { return e.if_khz == plan.if_khz; });
  if (entry == kIfCodes.end()) return std::nullopt;
  return static_cast<std::uint8_t>(base | entry->code | (plan.inverted ? kInvertedIfBit : 0));
}

std::optional<std::uint16_t> PairTableTuner::FrequencyCode(std::int64_t rf_hz) {
  if (rf_hz < 0) return std::nullopt;
  const std::int64_t code = (rf_hz + kFrequencyRoundingHz) / kFrequencyStepHz;
  if (code > kLargestFrequencyCode) return std::nullopt;
  return static_cast<std::uint16_t>(code);
}

std::optional<std::uint8_t> PairTableTuner::BandwidthCode(std::uint8_t tune_code,
                                                          std::uint32_t bandwidth_mhz) {
  if (tune_code == kDigitalTuneCode) return ByBandwidth(kDigitalBandwidthCodes, bandwidth_mhz);
  if (tune_code == kWideDigitalTuneCode) return kWideBandCode;
  if (tune_code == 0x20 || tune_code == 0x21 || tune_code >= 0x26) {
    return ByBandwidth(kAnalogBandwidthCodes, bandwidth_mhz);
  }
  return std::nullopt;
}

const SpurWindow* PairTableTuner::FindSpurWindow(std::span<const SpurWindow> windows,
                                                 std::int64_t rf_hz) {
  const auto found = std::find_if(windows.begin(), windows.end(), [&](const SpurWindow& w) {
    return rf_hz >= w.low_hz && rf_hz <= w.high_hz;
  });
  return found == windows.end() ? nullptr : &*found;
}

std::uint8_t PairTableTuner::WithSpurVariant(std::uint8_t value, std::uint8_t variant) {
  if (variant == 4) return static_cast<std::uint8_t>((value & 0xF4) | 0x04);
  return static_cast<std::uint8_t>((value & 0xF7) | 0x07);
}

}  // namespace tvb
