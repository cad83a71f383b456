// Medium sets that join the device's filters; every medium's Id is the device's
// DeviceInstanceNumber, so that the filters of several boards in one system stay apart.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ks/guid.h"
#include "platform/ks/identifier.h"

namespace tvb {

// TV tuner video out -> crossbar tuner video in.
inline constexpr ks::Guid kTunerVideoMediumSet{"{48541C32-2BA7-48C6-861B-25D98CC21DED}"};
// TV tuner audio out -> TV audio in.
inline constexpr ks::Guid kTunerAudioMediumSet{"{48541C33-2BA7-48C6-861B-25D98CC21DED}"};
// TV audio out -> crossbar tuner audio in.
inline constexpr ks::Guid kTvAudioMediumSet{"{48541C34-2BA7-48C6-861B-25D98CC21DED}"};
// Crossbar video and audio out -> the capture filter's analog inputs.
inline constexpr ks::Guid kCrossbarVideoOutMediumSet{"{48541C31-2BA7-48C6-861B-25D98CC21DED}"};
inline constexpr ks::Guid kCrossbarAudioOutMediumSet{"{48541C30-2BA7-48C6-861B-25D98CC21DED}"};

// Writes a medium's 24 bytes into a property's data at `offset`.
inline void StoreMedium(std::span<std::uint8_t> data, std::size_t offset,
                        const ks::Medium& medium) {
  const std::array<std::uint8_t, 24> bytes = medium.ToBytes();
  std::copy(bytes.begin(), bytes.end(), data.subspan(offset, bytes.size()).begin());
}

}  // namespace tvb
