// The DRX-J library's interface values: its control codes, standards and transport-stream
// output record, with the values and records the DRX libraries share (drx/drx_types.h). Every
// record is a fixed byte layout of 32-bit fields (the signal-quality record ends in two 16-bit
// ones), so callers may fill and read them as the library's users always have.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drx/drx_types.h"

namespace tvb::drxj {

using drx::ChannelRecord;
using drx::ConfigurationRequest;
using drx::IsPowerDown;
using drx::IsPowerMode;
using drx::kAgcLocked;
using drx::kAutomatic;
using drx::kBandwidth6Mhz;
using drx::kConstellationQam256;
using drx::kConstellationQam64;
using drx::kDefaultSymbolRate;
using drx::kDemodLocked;
using drx::kError;
using drx::kInvalidArgument;
using drx::kLocked;
using drx::kNeverLock;
using drx::kNotAvailable;
using drx::kNotLocked;
using drx::kNotSpecified;
using drx::kOk;
using drx::kPowerDown;
using drx::kPowerUp;
using drx::kSyncLocked;
using drx::SignalQualityRecord;
using drx::VersionRecord;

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

enum Standard : std::uint32_t {
  kStandard8Vsb = 1,
  kStandardQamAnnexB = 9,
  kStandardUnknown = 0xFFFFFFFF,
};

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

}  // namespace tvb::drxj
