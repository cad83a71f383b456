// The DRX-K library's interface values: standards, channel codes and the transport-stream
// output record, beside the results, lock states, power modes and records the DRX libraries
// share (drx/drx_types.h).
#pragma once

#include <cstdint>

#include "drx/drx_types.h"

namespace tvb::drxk {

using drx::ChannelRecord;
using drx::ConfigurationRequest;
using drx::kAutomatic;
using drx::kError;
using drx::kInvalidArgument;
using drx::kLocked;
using drx::kNeverLock;
using drx::kNotAvailable;
using drx::kOk;
using drx::kPowerDown;
using drx::kPowerUp;
using drx::SignalQualityRecord;

enum Standard : std::uint32_t {
  kStandardDvbT = 0,
  kStandardQamAnnexA = 8,
  kStandardUnknown = 254,
};

// Channel record codes: the DVB-T bandwidth, the DVB-C constellation, the DVB-T priority.
inline constexpr std::uint32_t kBandwidth8Mhz = 0;
inline constexpr std::uint32_t kBandwidth7Mhz = 1;
inline constexpr std::uint32_t kBandwidth6Mhz = 2;
inline constexpr std::uint32_t kConstellationQam16 = 3;
inline constexpr std::uint32_t kConstellationQam32 = 4;
inline constexpr std::uint32_t kConstellationQam64 = 5;
inline constexpr std::uint32_t kConstellationQam128 = 6;
inline constexpr std::uint32_t kConstellationQam256 = 7;
inline constexpr std::uint32_t kPriorityLow = 0;
inline constexpr std::uint32_t kPriorityHigh = 1;
inline constexpr std::uint32_t kMirrorNormal = 0;
inline constexpr std::uint32_t kMirrorInverted = 1;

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
  std::uint32_t bit_rate = 0;  // bits per second
};
static_assert(sizeof(MpegOutputConfiguration) == 40);

inline constexpr std::uint32_t kConfigurationMpegOutput = 0;

}  // namespace tvb::drxk
