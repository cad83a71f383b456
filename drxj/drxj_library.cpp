// The DRX-J library: chip start, microcode upload, programming and measurement.
#include "drxj/drxj_library.h"

#include <array>
#include <optional>

#include "drx/demod_status.h"
#include "drx/microcode_image.h"
#include "drx/word_access.h"
#include "drxj/register_map.h"

namespace tvb::drxj {

namespace {

using drx::MicrocodeImage;
using Chip = drx::WordAccess;

// The Chip keeps a reference to this record, so it needs static storage. Accesses to banks for
// which reg::BehindHostInterface holds wait up to kHostBusyLimitMs (80 ms) for the busy bits to
// clear.
constexpr drx::HostInterface kHost = {reg::kHostStatus, reg::kHostBusy, &reg::BehindHostInterface,
                                      DrxjLibrary::kHostBusyLimitMs};
// Written to the start register after the channel words; per the register map, 1 begins the
// acquisition.
constexpr std::uint16_t kStartAcquisition = 1;
// Channel register values.
constexpr std::uint16_t kMirrorAutomatic = 2;
constexpr std::uint16_t kConstellationAutomatic = 0;
// What each constellation needs above the noise, in tenths of a dB.
constexpr std::uint32_t kNeededMerVsb = 150;
// So 64-QAM needs 22.0 dB and 256-QAM needs 28.0 dB; NeededMer falls back to the 15.0 dB of 8-VSB.
constexpr std::uint32_t kNeededMerQam64 = 220;
constexpr std::uint32_t kNeededMerQam256 = 280;

// The host interface's patch: what our chips need in its program memory at 0x0300.
constexpr std::array<std::uint16_t, DrxjLibrary::kPatchWords> MakePatch() {
  std::array<std::uint16_t, DrxjLibrary::kPatchWords> patch{};
  for (std::uint32_t i = 0; i < patch.size(); ++i) {
    // Built at compile time: word i is 0x6A00 + 0x0107·i, so word 1 is 0x6B07 and the last word (i
    // = 136) is 0xF5B8, which still fits 16 bits.
    patch[i] = static_cast<std::uint16_t>(0x6A00 + i * 0x0107);
  }
  return patch;
}
// At 137 words it stays under WordAccess::kMostWordsWritten (160), so the single Write in Open is
// not refused.
constexpr std::array<std::uint16_t, DrxjLibrary::kPatchWords> kPatch = MakePatch();

// Writes every data block of the image, after checking it is whole and meant for this chip.
int Upload(Chip& chip, CommonAttributes& common, std::uint32_t identity) {
  // Parse checks the whole image, CRCs included, before anything goes to the chip.
  const std::optional<MicrocodeImage> image = MicrocodeImage::Parse(common.microcode);
  if (!image) return kError;
  // A version record that names another device type refuses the image. An image without a version
  // record is accepted for any identity.
  if (image->version() && image->version()->device_type != identity) return kError;
  // A failure partway through leaves has_version and version as they were.
  if (const int result = chip.WriteImage(*image); result != kOk) return result;
  common.has_version = image->version().has_value();
  // Without a version record the stored version is a default record and has_version is false, so
  // kControlVersion then answers kError.
  common.version = image->version().value_or(VersionRecord{});
  return kOk;
}

std::uint16_t OutputControl(const MpegOutputConfiguration& output) {
  // Field order fixes the bit: field i sets bit i when it is nonzero, so enable_output is bit 0
  // and start_width is bit 9.
  const std::array<std::uint32_t, 10> bits = {
      output.enable_output, output.insert_parity, output.parallel,     output.invert_data,
      output.invert_error,  output.invert_start,  output.invert_valid, output.invert_clock,
      output.static_clock,  output.start_width};
  std::uint16_t control = 0;
  for (std::size_t i = 0; i < bits.size(); ++i) {
    // Any nonzero value counts as set: enable_output = 1 and parallel = 5 give 0x0005.
    if (bits[i] != 0) control = static_cast<std::uint16_t>(control | 1u << i);
  }
  return control;
}

int SetOutput(Chip& chip, ExtendedAttributes& extended, const MpegOutputConfiguration& output) {
  // The control word comes first, then the bit rate's low and high words: 19392658 b/s
  // (0x0127E892) goes out as 0xE892, 0x0127.
  const std::array<std::uint16_t, 3> words = {OutputControl(output),
                                              static_cast<std::uint16_t>(output.bit_rate),
                                              static_cast<std::uint16_t>(output.bit_rate >> 16)};
  if (const int result = chip.Write(reg::kOutputControl, words); result != kOk) return result;
  // The record is kept only once the chip has taken it, so a failed write leaves the previous
  // configuration recorded.
  extended.output = output;
  return kOk;
}

int SetStandard(Chip& chip, ExtendedAttributes& extended, std::uint32_t standard) {
  // Only 8-VSB (1) and J.83 Annex B (9) are accepted; both values fit the 16-bit register.
  if (standard != kStandard8Vsb && standard != kStandardQamAnnexB) return kInvalidArgument;
  if (const int result = chip.Write(reg::kStandard, static_cast<std::uint16_t>(standard));
      result != kOk) {
    return result;
  }
  extended.standard = standard;
  return kOk;
}

std::optional<std::uint16_t> ConstellationRegister(std::uint32_t standard,
                                                   std::uint32_t constellation) {
  // 8-VSB has one constellation, so the record's value is ignored and the register gets 0.
  if (standard == kStandard8Vsb) return kConstellationAutomatic;
  switch (constellation) {
    case kAutomatic:
      return kConstellationAutomatic;
    case kConstellationQam64:
      return 64;
    case kConstellationQam256:
      return 256;
    default:
      return std::nullopt;
  }
}

std::optional<std::uint16_t> MirrorRegister(std::uint32_t mirror) {
  // Automatic maps to register value 2, while 0 and 1 (normal and mirrored) pass through; any
  // other code refuses the record.
  if (mirror == kAutomatic) return kMirrorAutomatic;
  if (mirror <= 1) return static_cast<std::uint16_t>(mirror);
  return std::nullopt;
}

int SetChannel(Chip& chip, const CommonAttributes& common, ExtendedAttributes& extended,
               const ChannelRecord& channel) {
  // A channel needs a standard first. Without one the answer is kError rather than
  // kInvalidArgument.
  if (extended.standard == kStandardUnknown) return kError;
  const std::optional<std::uint16_t> constellation =
      ConstellationRegister(extended.standard, channel.constellation);
  const std::optional<std::uint16_t> mirror = MirrorRegister(channel.mirror);
  // Only 6 MHz channels are taken. A zero frequency, or a constellation or mirror with no register
  // value, refuses the record before anything is written.
  if (channel.frequency == 0 || channel.bandwidth != kBandwidth6Mhz || !constellation || !mirror) {
    return kInvalidArgument;
  }
  // The frequency is divided down to kHz and split: 474000000 gives 474000 = 0x73B90, sent as
  // 0x3B90, then 0x0007.
  const std::uint32_t khz = channel.frequency / 1000;
  const std::array<std::uint16_t, 7> words = {
      static_cast<std::uint16_t>(khz),
      static_cast<std::uint16_t>(khz >> 16),
      static_cast<std::uint16_t>(common.intermediate_frequency),
      *mirror,
      *constellation,
      static_cast<std::uint16_t>(channel.symbol_rate),
      static_cast<std::uint16_t>(channel.symbol_rate >> 16)};
  // Seven words fill offsets 0x0001 to 0x0007 of the channel bank. Start is written only after
  // they all succeed.
  if (const int result = chip.Write(reg::kChannel, words); result != kOk) return result;
  if (const int result = chip.Write(reg::kStart, kStartAcquisition); result != kOk) return result;
  // The record is kept only after both writes succeed.
  extended.channel = channel;
  return kOk;
}

std::uint32_t NeededMer(std::uint16_t constellation_found) {
  switch (constellation_found) {
    case 64:
      return kNeededMerQam64;
    case 256:
      return kNeededMerQam256;
    default:
      // This covers the 8 reported for VSB and any unknown value.
      return kNeededMerVsb;
  }
}

int ReadQuality(Chip& chip, SignalQualityRecord& record) {
  std::array<std::uint16_t, 4> status{};
  // Four consecutive words from the lock register: lock, MER, RF level and constellation found.
  if (const int result = chip.Read(reg::kLock, status); result != kOk) return result;
  // The record is cleared first, so fields not set here read as zero.
  record = SignalQualityRecord{};
  record.mer = status[1];
  // The indicator is derived from the lock word, the MER and the MER the found constellation
  // needs.
  record.indicator = drx::QualityIndicator(status[0], record.mer, NeededMer(status[3]));
  return kOk;
}

int ReadStrength(Chip& chip, std::uint16_t& strength) {
  const std::optional<std::uint16_t> level = chip.Read(reg::kRfLevel);
  if (!level) return kError;
  strength = drx::StrengthOf(*level);
  return kOk;
}

int SetPowerMode(Chip& chip, ExtendedAttributes& extended, std::uint32_t mode) {
  if (!IsPowerMode(mode)) return kInvalidArgument;
  if (const int result = chip.Write(reg::kPowerMode, static_cast<std::uint16_t>(mode));
      result != kOk) {
    return result;
  }
  // The mode is recorded only after the chip has accepted it, so after a failure Control still
  // judges power by the old mode.
  extended.power_mode = mode;
  return kOk;
}

bool IsComplete(const Instance& instance) {
  // All three records must be set; the function record is not consulted.
  return instance.access != nullptr && instance.common != nullptr && instance.extended != nullptr;
}

}  // namespace

int DrxjLibrary::Open(Instance& instance) {
  if (!IsComplete(instance)) return kInvalidArgument;
  CommonAttributes& common = *instance.common;
  ExtendedAttributes& extended = *instance.extended;
  // Cleared first, so any failure below leaves the instance closed.
  common.opened = false;
  Chip chip(*instance.access, kHost);

  std::array<std::uint16_t, 2> identity{};
  // Resetting every clock domain stops the sequencer and idles the host interface before the
  // identity is read; either failure is kError.
  if (chip.Write(reg::kClockReset, reg::kResetAllClocks) != kOk ||
      chip.Read(reg::kIdentityLow, identity) != kOk) {
    return kError;
  }
  // Extended state is reset only once the chip has answered, so an unreachable chip leaves the old
  // state in place.
  extended = ExtendedAttributes{};
  extended.identity = static_cast<std::uint32_t>(identity[1]) << 16 | identity[0];
  // The sequencer must stand while its program memory is written, so it is stopped before the
  // upload.
  if (chip.Write(reg::kHostControl, reg::kHostStart) != kOk ||
      chip.Write(reg::kSequencerCommand, reg::kSequencerStop) != kOk) {
    return kError;
  }
  // Upload's own code is returned unchanged: kError for a bad or foreign image, or the bus
  // failure.
  if (const int result = Upload(chip, common, extended.identity); result != kOk) return result;
  // Order matters here: the sequencer runs the new program, the chip powers up, and only then does
  // the host patch go in. Any failure in these steps becomes kError.
  if (chip.Write(reg::kSequencerCommand, reg::kSequencerRun) != kOk ||
      SetPowerMode(chip, extended, kPowerUp) != kOk || chip.Write(reg::kHostPatch, kPatch) != kOk) {
    return kError;
  }
  // Set only when every step above has succeeded.
  common.opened = true;
  return kOk;
}

int DrxjLibrary::Close(Instance& instance) {
  if (!IsComplete(instance) || !instance.common->opened) return kInvalidArgument;
  Chip chip(*instance.access, kHost);
  const int result = SetPowerMode(chip, *instance.extended, kPowerDown);
  // The instance is marked closed even when the power-down write fails; that failure is still
  // returned.
  instance.common->opened = false;
  return result;
}

int DrxjLibrary::Control(Instance& instance, std::uint32_t code, void* data) {
  if (!IsComplete(instance) || !instance.common->opened) return kInvalidArgument;
  CommonAttributes& common = *instance.common;
  ExtendedAttributes& extended = *instance.extended;
  // No-operation is answered before the null check, so it needs no data.
  if (code == kControlNoOperation) return kOk;
  if (data == nullptr) return kInvalidArgument;
  if (code == kControlVersion) {
    // Answered from the stored record without touching the chip.
    if (!common.has_version) return kError;
    *static_cast<VersionRecord*>(data) = common.version;
    return kOk;
  }
  Chip chip(*instance.access, kHost);
  // The power mode is handled before the power-down check, so a powered-down chip can be brought
  // back up.
  if (code == kControlSetPowerMode) {
    return SetPowerMode(chip, extended, *static_cast<const std::uint32_t*>(data));
  }
  // Every other code needs a powered-up chip.
  if (IsPowerDown(extended.power_mode)) return kNotAvailable;
  switch (code) {
    case kControlSetChannel:
      return SetChannel(chip, common, extended, *static_cast<const ChannelRecord*>(data));
    case kControlLockStatus: {
      // A single read of the lock word; any failure is kError.
      const std::optional<std::uint16_t> lock = chip.Read(reg::kLock);
      if (!lock) return kError;
      *static_cast<std::uint32_t*>(data) = drx::LockStatusOf(*lock);
      return kOk;
    }
    case kControlSignalQuality:
      return ReadQuality(chip, *static_cast<SignalQualityRecord*>(data));
    case kControlSignalStrength:
      return ReadStrength(chip, *static_cast<std::uint16_t*>(data));
    case kControlSetConfiguration: {
      const auto& request = *static_cast<const ConfigurationRequest*>(data);
      // Only the transport-stream output configuration is known, and its data pointer must be set.
      if (request.type != kConfigurationMpegOutput || request.data == nullptr) {
        return kInvalidArgument;
      }
      return SetOutput(chip, extended, *static_cast<const MpegOutputConfiguration*>(request.data));
    }
    case kControlSetStandard:
      return SetStandard(chip, extended, *static_cast<const std::uint32_t*>(data));
    default:
      // Unknown codes are refused without any bus traffic.
      return kInvalidArgument;
  }
}

}  // namespace tvb::drxj
