// The DRX-K demodulator: the library's open, output, standard and channel, and the lock wait.
#include "demod/drxk_demodulator.h"

#include <array>
#include <bit>

#include "bridge/demod_reset.h"
#include "bridge/sleep_ms.h"
#include "demod/drxk_microcode_image.h"
#include "drxk/drxk_library.h"

namespace tvb {

namespace {

// The BDA modulation types the cable filter names.
constexpr std::int32_t kQam16 = 1;
constexpr std::int32_t kQam32 = 2;
constexpr std::int32_t kQam128 = 7;
constexpr std::int32_t kQam256 = 11;

// The transport stream leaves the chip on its serial port in 188-byte packets, every signal
// at its normal polarity, clocked at a fixed 32 Mbit/s.
constexpr drxk::MpegOutputConfiguration kOutput = {
    .enable_output = 1,
    .insert_parity = 0,
    .parallel = 0,
    .invert_data = 0,
    .invert_error = 0,
    .invert_start = 0,
    .invert_valid = 0,
    .invert_clock = 0,
    .static_clock = 0,
    .bit_rate = DrxkDemodulator::kOutputBitRate,
};

// 64-QAM for 64-QAM and for any modulation the cable filter leaves open.
std::uint32_t ConstellationOf(std::int32_t modulation) {
  switch (modulation) {
    case kQam16:
      return drxk::kConstellationQam16;
    case kQam32:
      return drxk::kConstellationQam32;
    case kQam128:
      return drxk::kConstellationQam128;
    case kQam256:
      return drxk::kConstellationQam256;
    default:
      return drxk::kConstellationQam64;
  }
}

// The object's channel starts zero-filled, not from the library's defaults.
constexpr drx::ChannelRecord ZeroChannel() {
  // std::bit_cast compiles only if the record is trivially copyable and exactly 16 32-bit words
  // (64 bytes) long.
  return std::bit_cast<drx::ChannelRecord>(std::array<std::uint32_t, 16>{});
}

}  // namespace

DrxkDemodulator::DrxkDemodulator(const DemodParts& parts, std::span<const std::uint8_t> microcode)
    : DemodDriver(parts), microcode_(microcode), channel_(ZeroChannel()) {
  // The instance is wired once, here, to the addresses of member records. Unlike the DRX-J object,
  // this one must not move after construction.
  if (i2c() != nullptr) access_.emplace(*i2c(), alt_route());
  instance_ = drxk::Instance{
      &functions_, access_ ? &*access_ : nullptr, nullptr, &i2c_address_, &common_, &extended_};
}

DrxkDemodulator::DrxkDemodulator(const DemodParts& parts)
    : DrxkDemodulator(parts, DrxkMicrocodeImage()) {}

void DrxkDemodulator::OpenLibrary() {
  standard_ = drxk::kStandardUnknown;
  // A failed open (a damaged image, no chip) leaves the instance closed; the next Acquire
  // tries again.
  drxk::DrxkLibrary::Open(instance_);
}

void DrxkDemodulator::ProgramChannel(std::uint32_t frequency, std::uint32_t bandwidth) {
  if (modulation_ == kModulationNotSet) {
    standard_ = drxk::kStandardDvbT;
    drxk::DrxkLibrary::SetStandard(instance_, standard_);
    // A bandwidth other than 6, 7 or 8 leaves the previous one in place; that is 0 if no valid
    // bandwidth was ever given. For example, 5 after an 8-MHz acquisition keeps 8 MHz.
    switch (bandwidth) {
      case 6:
        channel_.bandwidth = drxk::kBandwidth6Mhz;
        break;
      case 7:
        channel_.bandwidth = drxk::kBandwidth7Mhz;
        break;
      case 8:
        channel_.bandwidth = drxk::kBandwidth8Mhz;
        break;
      default:
        break;
    }
    channel_.priority = drxk::kPriorityHigh;
    channel_.frequency = frequency;
    for (std::uint32_t* automatic :
         {&channel_.mirror, &channel_.constellation, &channel_.hierarchy, &channel_.code_rate,
          &channel_.guard_interval, &channel_.fft_mode, &channel_.classification}) {
      *automatic = drxk::kAutomatic;
    }
  } else {
    // This branch does not touch bandwidth, priority, hierarchy or the other DVB-T fields, and the
    // DVB-T branch does not touch the symbol rate.
    standard_ = drxk::kStandardQamAnnexA;
    drxk::DrxkLibrary::SetStandard(instance_, standard_);
    channel_.mirror = drxk::kMirrorInverted;
    channel_.frequency = frequency;
    channel_.constellation = ConstellationOf(modulation_);
    channel_.symbol_rate = symbol_rate_;
  }
  drxk::DrxkLibrary::SetChannel(instance_, channel_);
}

std::uint32_t DrxkDemodulator::Acquire(std::uint32_t frequency, std::uint32_t bandwidth) {
  // These fields are written on every call, even for frequency 0, and before any open.
  common_.microcode = microcode_;
  common_.verify_microcode = false;
  common_.intermediate_frequency = kIntermediateFrequency;
  if (frequency == 0) return 0;
  if (!common_.opened) OpenLibrary();
  drxk::MpegOutputConfiguration output = kOutput;
  // The output is configured on every Acquire, not only after an open. The result is ignored.
  drxk::DrxkLibrary::SetConfiguration(
      instance_, drx::ConfigurationRequest{drxk::kConfigurationMpegOutput, &output});
  ProgramChannel(frequency, bandwidth);
  // The worst case is 30 polls × 30 ms = 900 ms. The return is 1 whether the loop ends on a lock,
  // a never-lock or the poll limit.
  for (std::uint32_t poll = 0; poll < kLockPolls; ++poll) {
    drxk::DrxkLibrary::ReadLockStatus(instance_, lock_status_);
    SleepMs(kLockPollMs);
    if (lock_status_ == drxk::kLocked || lock_status_ == drxk::kNeverLock) break;
  }
  return 1;
}

std::uint32_t DrxkDemodulator::IsLocked() {
  if (!common_.opened) return 0;
  // The status is preset, and a failed read gives 0 whatever lock_status_ then holds.
  lock_status_ = drx::kNotLocked;
  const int result = drxk::DrxkLibrary::ReadLockStatus(instance_, lock_status_);
  return result == drxk::kOk && lock_status_ == drxk::kLocked ? 1 : 0;
}

std::uint32_t DrxkDemodulator::GetSignalQuality() {
  if (!common_.opened) return 0;
  std::uint16_t strength = 0;
  return drxk::DrxkLibrary::ReadSignalStrength(instance_, strength) == drxk::kOk ? strength : 0;
}

std::uint32_t DrxkDemodulator::GetSignalStrength() {
  if (!common_.opened) return 0;
  drx::SignalQualityRecord record{};
  // Unlike the strength read, a failed quality read gives 0 rather than an unfilled indicator.
  if (drxk::DrxkLibrary::ReadSignalQuality(instance_, record) != drxk::kOk) return 0;
  return record.indicator;
}

std::uint32_t DrxkDemodulator::Stop() {
  if (common_.opened) {
    // The power mode is kept in a member and passed to the library. Reset line B is held only
    // after the chip is powered down.
    power_mode_ = drxk::kPowerDown;
    drxk::DrxkLibrary::SetPowerMode(instance_, power_mode_);
    common_.opened = false;
    DemodResetHold(gpio(), wiring().DemodResetPinB);
  }
  return 1;
}

std::uint32_t DrxkDemodulator::SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) {
  // The only way back to DVB-T is modulation 0xFFFFFFFF, which this cast turns into -1, that is
  // kModulationNotSet.
  modulation_ = static_cast<std::int32_t>(modulation);
  symbol_rate_ = symbol_rate;
  return 1;
}

}  // namespace tvb
