// What the chip maker's DRX demodulator libraries share: the results of every operation, lock
// states, power modes, the channel and signal-quality records and the version record a
// microcode image may carry. Every record is a fixed byte layout of 32-bit fields (the
// signal-quality record ends in two 16-bit ones), so callers may fill and read them as the
// libraries' users always have.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvb::drx {

// Results of every library operation.
inline constexpr int kOk = 1;
inline constexpr int kInvalidArgument = -1;
inline constexpr int kError = -2;
inline constexpr int kNotAvailable = -3;

// Lock states, from "nothing to lock to" through the demodulator's stages to a locked stream.
enum LockStatus : std::uint32_t {
  kNeverLock = 0,
  kNotLocked = 1,
  kAgcLocked = 2,
  kSyncLocked = 4,
  kDemodLocked = 8,
  kLocked = 11,
};

// Channel field values.
inline constexpr std::uint32_t kBandwidth6Mhz = 2;
inline constexpr std::uint32_t kAutomatic = 255;
inline constexpr std::uint32_t kNotSpecified = 254;
inline constexpr std::uint32_t kConstellationQam64 = 5;
inline constexpr std::uint32_t kConstellationQam256 = 7;
inline constexpr std::uint32_t kDefaultSymbolRate = 5057000;

// The channel of the set-channel operation.
struct ChannelRecord {
  std::uint32_t frequency = 0;  // Hz
  std::uint32_t bandwidth = kBandwidth6Mhz;
  std::uint32_t mirror = kAutomatic;
  std::uint32_t constellation = kAutomatic;
  std::uint32_t hierarchy = kNotSpecified;
  std::uint32_t priority = kNotSpecified;
  std::uint32_t code_rate = kNotSpecified;
  std::uint32_t guard_interval = kNotSpecified;
  std::uint32_t fft_mode = kNotSpecified;
  std::uint32_t classification = kAutomatic;
  std::uint32_t symbol_rate = kDefaultSymbolRate;  // symbols per second
  std::uint32_t interleave_mode = kNotSpecified;
  std::uint32_t ldpc = kNotSpecified;
  std::uint32_t carrier_mode = kNotSpecified;
  std::uint32_t frame_mode = kNotSpecified;
  std::uint32_t pilot = kNotSpecified;
};
static_assert(sizeof(ChannelRecord) == 64);

// The set-configuration operation's data.
struct ConfigurationRequest {
  std::uint32_t type;
  void* data;
};

// What the signal-quality operation reports.
struct SignalQualityRecord {
  std::uint32_t mer = 0;  // modulation error ratio, tenths of a dB
  std::uint32_t pre_viterbi_ber = 0;
  std::uint32_t post_viterbi_ber = 0;
  std::uint32_t ber_scale = 0;
  std::uint32_t packet_errors = 0;
  std::uint32_t post_reed_solomon_ber = 0;
  std::uint16_t indicator = 0;  // 0..100: the margin above what the standard needs
  std::uint16_t reserved = 0;
};
static_assert(sizeof(SignalQualityRecord) == 28);
static_assert(offsetof(SignalQualityRecord, indicator) == 24);

// Power modes 0 to 8 keep the chip up; 9 to 16 and 255 put it down.
inline constexpr std::uint32_t kPowerUp = 0;
inline constexpr std::uint32_t kPowerDown = 255;
constexpr bool IsPowerDown(std::uint32_t mode) {
  return mode == kPowerDown || (mode >= 9 && mode <= 16);
}
constexpr bool IsPowerMode(std::uint32_t mode) {
  return mode <= 16 || mode == kPowerDown;
}

// The chip's I2C address as the library's users describe it; the register access decides
// where the chip really is.
struct I2cDeviceAddress {
  std::uint16_t address = 0x52;  // 8-bit form
  std::uint16_t device_id = 1;
};

// A microcode image's version record.
struct VersionRecord {
  std::uint32_t device_type = 0;
  std::uint32_t microcode_version = 0;
  std::uint32_t base_version = 0;
};

}  // namespace tvb::drx
