// The DRX-J library's interface values: results, control codes, lock states, standards, power
// modes and the records that the control codes carry. Every record is a fixed byte layout of
// 32-bit fields (the signal-quality record ends in two 16-bit ones), so callers may fill and
// read them as the library's users always have.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvb::drxj {

// Results of every library operation.
inline constexpr int kOk = 1;
inline constexpr int kInvalidArgument = -1;
inline constexpr int kError = -2;
inline constexpr int kNotAvailable = -3;

// Control codes of `DrxjLibrary::Control` and the data each takes.
enum ControlCode : std::uint32_t {
  kControlNoOperation = 0,        // none; answers 1 in every state
  kControlVersion = 1,            // VersionRecord out: the uploaded microcode's version record
  kControlSetChannel = 4,         // ChannelRecord in
  kControlLockStatus = 6,         // u32 out: a LockStatus
  kControlSignalQuality = 7,      // SignalQualityRecord out
  kControlSignalStrength = 8,     // u16 out: 0..100
  kControlSetConfiguration = 15,  // ConfigurationRequest in
  kControlSetStandard = 19,       // u32 in: a Standard
  kControlSetPowerMode = 39,      // u32 in: a power mode
};

// Lock states, from "nothing to lock to" through the demodulator's stages to a locked stream.
enum LockStatus : std::uint32_t {
  kNeverLock = 0,
  kNotLocked = 1,
  kAgcLocked = 2,
  kSyncLocked = 4,
  kDemodLocked = 8,
  kLocked = 11,
};

enum Standard : std::uint32_t {
  kStandard8Vsb = 1,
  kStandardQamAnnexB = 9,
  kStandardUnknown = 0xFFFFFFFF,
};

// Power modes 0 to 8 keep the chip up; 9 to 16 and 255 put it down.
inline constexpr std::uint32_t kPowerUp = 0;
inline constexpr std::uint32_t kPowerDown = 255;
constexpr bool IsPowerDown(std::uint32_t mode) {
  return mode == kPowerDown || (mode >= 9 && mode <= 16);
}
constexpr bool IsPowerMode(std::uint32_t mode) {
  return mode <= 16 || mode == kPowerDown;
}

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

// The transport-stream output (configuration type 0).
struct MpegOutputConfiguration {
  std::uint32_t enable_output = 1;
  std::uint32_t insert_parity = 0;  // 0: 188-byte packets; 1: with the 16 Reed-Solomon bytes
  std::uint32_t parallel = 0;       // 0: serial
  std::uint32_t invert_data = 0;
  std::uint32_t invert_error = 0;
  std::uint32_t invert_start = 0;
  std::uint32_t invert_valid = 0;
  std::uint32_t invert_clock = 0;
  std::uint32_t static_clock = 0;
  std::uint32_t bit_rate = 0;     // bits per second; 0: follow the stream
  std::uint32_t start_width = 0;  // 0: one bit; 1: one byte
};
static_assert(sizeof(MpegOutputConfiguration) == 44);

inline constexpr std::uint32_t kConfigurationMpegOutput = 0;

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

// A microcode image's version record.
struct VersionRecord {
  std::uint32_t device_type = 0;
  std::uint32_t microcode_version = 0;
  std::uint32_t base_version = 0;
};

}  // namespace tvb::drxj
