// The data ranges of the digital TV pins, in their byte layouts: the antenna input, the
// transport link between a tuner filter and its receiver, and the receiver's capture output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/bda/bda_guids.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/filter.h"
#include "platform/ks/guid.h"
#include "platform/ks/pin_dispatch.h"
#include "platform/ks/range_image.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

inline constexpr std::size_t kAntennaRangeSize = 64;
inline constexpr std::size_t kTransportRangeSize = 88;
inline constexpr std::size_t kCaptureRangeSize = 64;
// A transport packet, and the capture pin's frame of 320 packets.
inline constexpr std::uint32_t kTransportPacketSize = 188;
inline constexpr std::uint32_t kTransportFrameSize = 320 * kTransportPacketSize;

// Joins a tuner filter's transport output to its receiver's input; the Id tells the pairs
// apart.
inline constexpr ks::Guid kTsLinkMediumSet{"{B4A73059-7E20-4459-B360-788FEA2605D7}"};

namespace transport_ranges {

inline constexpr auto kAntennaImage = [] {
  ks::RangeImage<kAntennaRangeSize> image;
  image.PutHead(0, bda::KSDATAFORMAT_TYPE_BDA_ANTENNA, bda::KSDATAFORMAT_SUBTYPE_NONE,
                ks::KSDATAFORMAT_SPECIFIER_NONE);
  return image.bytes;
}();

// A KSDATARANGE and BDA_TRANSPORT_INFO: packet size, frame size and alignment, a padding
// word, and the frame duration (none).
inline constexpr auto kTransportImage = [] {
  ks::RangeImage<kTransportRangeSize> image;
  image.PutHead(0, bda::KSDATAFORMAT_TYPE_STREAM, bda::MEDIASUBTYPE_MPEG2_TRANSPORT,
                bda::KSDATAFORMAT_SPECIFIER_BDA_TRANSPORT);
  image.Put32(64, kTransportPacketSize);
  image.Put32(68, kTransportFrameSize);
  return image.bytes;
}();

inline constexpr auto kCaptureImage = [] {
  ks::RangeImage<kCaptureRangeSize> image;
  image.PutHead(kTransportFrameSize, bda::KSDATAFORMAT_TYPE_STREAM,
                bda::KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT, ks::KSDATAFORMAT_SPECIFIER_NONE);
  return image.bytes;
}();

}  // namespace transport_ranges

inline constexpr ks::DataRange kAntennaRange{transport_ranges::kAntennaImage};
inline constexpr ks::DataRange kTransportRange{transport_ranges::kTransportImage};
inline constexpr ks::DataRange kCaptureRange{transport_ranges::kCaptureImage};

// The intersection of the antenna and transport pins: with a buffer below the range's size
// the size (STATUS_BUFFER_OVERFLOW); a caller's range shorter than ours or a buffer of another
// size matches nothing; otherwise the caller's range as it is.
NTSTATUS IntersectAntenna(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                          ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                          std::size_t* data_size);
NTSTATUS IntersectTransport(ks::Filter& filter, std::uint32_t pin_id, ks::DataRange caller_range,
                            ks::DataRange matching_range, std::span<std::uint8_t> buffer,
                            std::size_t* data_size);

}  // namespace tvb
