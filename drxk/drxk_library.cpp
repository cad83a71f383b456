// The DRX-K library: chip start, microcode upload, DVB-T and DVB-C programming and measurement.
#include "drxk/drxk_library.h"

#include <array>
#include <optional>

#include "drx/demod_status.h"
#include "drx/microcode_image.h"
#include "drx/word_access.h"
#include "drxk/register_map.h"

namespace tvb::drxk {

namespace {

using drx::MicrocodeImage;
using Chip = drx::WordAccess;

// The Chip keeps a reference to this record, so it needs static storage. Accesses behind the host
// interface wait up to kHostBusyLimitMs for its busy bits to clear.
constexpr drx::HostInterface kHost = {reg::kHostStatus, reg::kHostBusy, &reg::BehindHostInterface,
                                      DrxkLibrary::kHostBusyLimitMs};

// What each constellation needs above the noise, in tenths of a dB.
struct NeededMer {
  std::uint16_t constellation;
  std::uint32_t mer;
};
// In tenths of a dB, so 64-QAM needs 18.0 dB. NeededMerOf looks up the found constellation here by
// its number.
constexpr std::array<NeededMer, 6> kNeededMer = {{
    {4, 60},
    {16, 120},
    {32, 150},
    {64, 180},
    {128, 220},
    {256, 250},
}};

// The constellation register's value of a channel record's code.
constexpr std::array<std::uint16_t, 5> kConstellations = {16, 32, 64, 128, 256};

// Open means all three records are set and Open has finished; the power mode is not looked at
// here.
bool IsOpen(const Instance& instance) {
  return instance.access != nullptr && instance.common != nullptr && instance.extended != nullptr &&
         instance.common->opened;
}

// The checks every operation but the open and the power mode starts with.
int Usable(const Instance& instance) {
  // A closed instance answers kInvalidArgument before the power check, so only an open one can
  // answer kNotAvailable.
  if (!IsOpen(instance)) return kInvalidArgument;
  if (drx::IsPowerDown(instance.extended->power_mode)) return kNotAvailable;
  return kOk;
}

int Upload(Chip& chip, const CommonAttributes& common) {
  // Parse refuses a damaged image before any block is written. Here no version record is checked
  // against the chip's identity or stored.
  const std::optional<MicrocodeImage> image = MicrocodeImage::Parse(common.microcode);
  if (!image) return kError;
  return chip.WriteImage(*image);
}

std::uint16_t OutputControl(const MpegOutputConfiguration& output) {
  // Field i sets bit i when it is nonzero, for bits 0 to 8. There is no start-width field in this
  // list, so start_width is not sent.
  const std::array<std::uint32_t, 9> bits = {
      output.enable_output, output.insert_parity, output.parallel,
      output.invert_data,   output.invert_error,  output.invert_start,
      output.invert_valid,  output.invert_clock,  output.static_clock};
  std::uint16_t control = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    if (bits[i] != 0) control = static_cast<std::uint16_t>(control | 1u << i);
  }
  return control;
}

std::optional<std::uint16_t> MirrorRegister(std::uint32_t mirror) {
  // Automatic maps to reg::kMirrorAutomatic, and codes up to kMirrorInverted pass through
  // unchanged; any larger code refuses the record.
  if (mirror == kAutomatic) return reg::kMirrorAutomatic;
  if (mirror <= kMirrorInverted) return static_cast<std::uint16_t>(mirror);
  return std::nullopt;
}

std::optional<std::uint16_t> BandwidthRegister(std::uint32_t bandwidth) {
  // The register takes the channel width in MHz; any other code refuses the record.
  switch (bandwidth) {
    case kBandwidth8Mhz:
      return 8;
    case kBandwidth7Mhz:
      return 7;
    case kBandwidth6Mhz:
      return 6;
    default:
      return std::nullopt;
  }
}

std::optional<std::uint16_t> ConstellationRegister(std::uint32_t constellation) {
  if (constellation == kAutomatic) return reg::kConstellationAutomatic;
  // Codes outside kConstellationQam16..kConstellationQam256 are refused before the table is
  // indexed.
  if (constellation < kConstellationQam16 || constellation > kConstellationQam256) {
    return std::nullopt;
  }
  // The table is indexed by distance from kConstellationQam16, so that code itself gives 16.
  return kConstellations[constellation - kConstellationQam16];
}

// The channel registers from frequency on, or nothing for a record the standard cannot take.
std::optional<std::array<std::uint16_t, 9>> ChannelWords(const CommonAttributes& common,
                                                         std::uint32_t standard,
                                                         const ChannelRecord& channel) {
  const std::optional<std::uint16_t> mirror = MirrorRegister(channel.mirror);
  // A zero frequency or a mirror code with no register value refuses the record in either
  // standard.
  if (channel.frequency == 0 || !mirror) return std::nullopt;
  std::uint16_t bandwidth = 0;
  std::uint16_t constellation = 0;
  std::uint32_t symbol_rate = 0;
  std::uint16_t priority = 0;
  // For DVB-T, bandwidth and priority are set and constellation and symbol rate go out as 0. For
  // any other standard it is the reverse, with bandwidth and priority 0.
  if (standard == kStandardDvbT) {
    const std::optional<std::uint16_t> mhz = BandwidthRegister(channel.bandwidth);
    if (!mhz) return std::nullopt;
    bandwidth = *mhz;
    // Hierarchical multiplexes: the high-priority stream unless the low one is asked for.
    priority = channel.priority == kPriorityLow ? 0 : 1;
  } else {
    const std::optional<std::uint16_t> qam = ConstellationRegister(channel.constellation);
    // A QAM channel needs a constellation the register can take (automatic included) and a nonzero
    // symbol rate.
    if (!qam || channel.symbol_rate == 0) return std::nullopt;
    constellation = *qam;
    symbol_rate = channel.symbol_rate;
  }
  // Hz down to kHz, split low word first: 642000000 gives 642000 = 0x9CBD0, sent as 0xCBD0,
  // 0x0009.
  const std::uint32_t khz = channel.frequency / 1000;
  // Nine words in this order: kHz low and high, intermediate frequency, mirror, bandwidth,
  // constellation, symbol rate low and high, priority.
  return std::array<std::uint16_t, 9>{static_cast<std::uint16_t>(khz),
                                      static_cast<std::uint16_t>(khz >> 16),
                                      static_cast<std::uint16_t>(common.intermediate_frequency),
                                      *mirror,
                                      bandwidth,
                                      constellation,
                                      static_cast<std::uint16_t>(symbol_rate),
                                      static_cast<std::uint16_t>(symbol_rate >> 16),
                                      priority};
}

std::uint32_t NeededMerOf(std::uint16_t constellation_found) {
  // Linear search of the six entries; the first match on the found constellation wins.
  for (const NeededMer& needed : kNeededMer) {
    if (needed.constellation == constellation_found) return needed.mer;
  }
  // An unknown constellation falls back to the last entry, 250 (25.0 dB), the highest in the
  // table.
  return kNeededMer.back().mer;
}

}  // namespace

int DrxkLibrary::Open(Instance& instance) {
  // Checked apart from IsOpen, so that an instance not yet opened can get past this point.
  if (instance.access == nullptr || instance.common == nullptr || instance.extended == nullptr) {
    return kInvalidArgument;
  }
  CommonAttributes& common = *instance.common;
  ExtendedAttributes& extended = *instance.extended;
  // An open instance has its microcode in the chip already.
  if (common.opened) return kOk;
  Chip chip(*instance.access, kHost);

  std::array<std::uint16_t, 2> identity{};
  // Power-up is written before the clock reset, and both come before the identity read; any
  // failure among the three is kError.
  if (chip.Write(reg::kPowerMode, static_cast<std::uint16_t>(kPowerUp)) != kOk ||
      chip.Write(reg::kClockReset, reg::kResetAllClocks) != kOk ||
      chip.Read(reg::kIdentityLow, identity) != kOk) {
    return kError;
  }
  // Extended state is reset only once the identity is in hand, so an unreachable chip leaves the
  // old state in place.
  extended = ExtendedAttributes{};
  extended.identity = static_cast<std::uint32_t>(identity[1]) << 16 | identity[0];
  // Any other identity stops the open before the host interface starts or any microcode is
  // written.
  if (extended.identity != reg::kIdentity) return kError;
  // The sequencer must stand while the upload writes its program memory.
  if (chip.Write(reg::kHostControl, reg::kHostStart) != kOk ||
      chip.Write(reg::kSequencerCommand, reg::kSequencerStop) != kOk) {
    return kError;
  }
  // Upload's code is returned unchanged, and opened stays false.
  if (const int result = Upload(chip, common); result != kOk) return result;
  // Once the program runs, output control 0 clears every bit, the enable bit included, until
  // SetConfiguration writes a new control word.
  if (chip.Write(reg::kSequencerCommand, reg::kSequencerRun) != kOk ||
      chip.Write(reg::kOutputControl, 0) != kOk) {
    return kError;
  }
  // Recorded without another write: power-up was written at the start of the open.
  extended.power_mode = kPowerUp;
  common.opened = true;
  return kOk;
}

int DrxkLibrary::SetConfiguration(Instance& instance, const ConfigurationRequest& request) {
  // Usable gives kInvalidArgument when the instance is closed and kNotAvailable when the chip is
  // powered down.
  if (const int usable = Usable(instance); usable != kOk) return usable;
  if (request.type != kConfigurationMpegOutput || request.data == nullptr) {
    return kInvalidArgument;
  }
  const auto& output = *static_cast<const MpegOutputConfiguration*>(request.data);
  // The control word, then the bit rate's low and high words, written as one three-word block.
  const std::array<std::uint16_t, 3> words = {OutputControl(output),
                                              static_cast<std::uint16_t>(output.bit_rate),
                                              static_cast<std::uint16_t>(output.bit_rate >> 16)};
  Chip chip(*instance.access, kHost);
  if (const int result = chip.Write(reg::kOutputControl, words); result != kOk) return result;
  // Kept only after the chip has taken it, so a failed write leaves the previous configuration
  // recorded.
  instance.extended->output = output;
  return kOk;
}

int DrxkLibrary::SetStandard(Instance& instance, std::uint32_t standard) {
  if (const int usable = Usable(instance); usable != kOk) return usable;
  // Only DVB-T and Annex A are accepted; anything else is refused without a write.
  if (standard != kStandardDvbT && standard != kStandardQamAnnexA) return kInvalidArgument;
  Chip chip(*instance.access, kHost);
  if (const int result = chip.Write(reg::kStandard, static_cast<std::uint16_t>(standard));
      result != kOk) {
    return result;
  }
  instance.extended->standard = standard;
  return kOk;
}

int DrxkLibrary::SetChannel(Instance& instance, const ChannelRecord& channel) {
  if (const int usable = Usable(instance); usable != kOk) return usable;
  ExtendedAttributes& extended = *instance.extended;
  // A channel needs a standard first. Without one the answer is kError, whereas a record the
  // standard cannot take gives kInvalidArgument.
  if (extended.standard == kStandardUnknown) return kError;
  const std::optional<std::array<std::uint16_t, 9>> words =
      ChannelWords(*instance.common, extended.standard, channel);
  if (!words) return kInvalidArgument;
  Chip chip(*instance.access, kHost);
  if (const int result = chip.Write(reg::kChannel, *words); result != kOk) return result;
  // Acquisition starts only after all nine channel words have been written.
  if (const int result = chip.Write(reg::kStart, reg::kStartAcquisition); result != kOk) {
    return result;
  }
  // The record is kept only after both writes succeed.
  extended.channel = channel;
  return kOk;
}

int DrxkLibrary::ReadLockStatus(Instance& instance, std::uint32_t& status) {
  if (const int usable = Usable(instance); usable != kOk) return usable;
  Chip chip(*instance.access, kHost);
  // Only the first status word is read, as the lock word; any read failure is kError.
  const std::optional<std::uint16_t> lock = chip.Read(reg::kStatus);
  if (!lock) return kError;
  status = drx::LockStatusOf(*lock);
  return kOk;
}

int DrxkLibrary::ReadSignalStrength(Instance& instance, std::uint16_t& strength) {
  if (const int usable = Usable(instance); usable != kOk) return usable;
  Chip chip(*instance.access, kHost);
  const std::optional<std::uint16_t> level = chip.Read(reg::kRfLevel);
  if (!level) return kError;
  // StrengthOf turns the RF level word into the value handed back.
  strength = drx::StrengthOf(*level);
  return kOk;
}

int DrxkLibrary::ReadSignalQuality(Instance& instance, SignalQualityRecord& record) {
  if (const int usable = Usable(instance); usable != kOk) return usable;
  Chip chip(*instance.access, kHost);
  std::array<std::uint16_t, 4> status{};
  // Four consecutive words from the status register. The first is used as the lock word, the
  // second as MER and the fourth as the constellation found; the third is not used here.
  if (const int result = chip.Read(reg::kStatus, status); result != kOk) return result;
  // The record is cleared first, so fields not set here read as zero.
  record = SignalQualityRecord{};
  record.mer = status[1];
  record.indicator = drx::QualityIndicator(status[0], record.mer, NeededMerOf(status[3]));
  return kOk;
}

int DrxkLibrary::SetPowerMode(Instance& instance, std::uint32_t mode) {
  // This checks IsOpen rather than Usable, so this call can bring a powered-down chip back up.
  if (!IsOpen(instance)) return kInvalidArgument;
  if (!drx::IsPowerMode(mode)) return kInvalidArgument;
  Chip chip(*instance.access, kHost);
  if (const int result = chip.Write(reg::kPowerMode, static_cast<std::uint16_t>(mode));
      result != kOk) {
    return result;
  }
  // Recorded only after the chip has accepted the mode, so after a failed write Usable still
  // judges by the previous mode.
  instance.extended->power_mode = mode;
  return kOk;
}

}  // namespace tvb::drxk
