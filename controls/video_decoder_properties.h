// The capture filter's video decoder properties (PROPSETID_VIDCAP_VIDEODECODER): the standards
// the decoder can take, the current standard, and the line count and lock of the input signal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "controls/video_standard_setter.h"
#include "decoders/video_decoder.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/guid.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_VIDCAP_VIDEODECODER{"{C6E13350-30AC-11D0-A18C-00A0C9118956}"};
inline constexpr std::uint32_t KSPROPERTY_VIDEODECODER_CAPS = 0;
inline constexpr std::uint32_t KSPROPERTY_VIDEODECODER_STANDARD = 1;
inline constexpr std::uint32_t KSPROPERTY_VIDEODECODER_STATUS = 2;

// NTSC-M, NTSC-M-J, PAL-B, -D, -G, -H, -I, -M, -N, the eight SECAM standards and PAL-N
// combination; not NTSC-4.43 and not PAL-60.
inline constexpr std::uint32_t kSupportedStandards = 0x1FF7F3;
inline constexpr std::uint32_t KS_VIDEODECODER_FLAGS_CAN_INDICATE_LOCKED = 4;

// Request and data sizes, and the fields behind the 24-byte property header.
inline constexpr std::size_t kVideoDecoderCapsSize = 40;
inline constexpr std::size_t kVideoDecoderStandardSize = 32;
inline constexpr std::size_t kVideoDecoderStatusSize = 32;
inline constexpr std::size_t kDecoderCapsStandardsOffset = 24;
inline constexpr std::size_t kDecoderCapsCapabilitiesOffset = 28;
inline constexpr std::size_t kDecoderCapsSettlingTimeOffset = 32;
inline constexpr std::size_t kDecoderCapsHSyncPerVSyncOffset = 36;
inline constexpr std::size_t kDecoderStandardValueOffset = 24;
inline constexpr std::size_t kDecoderStatusLinesOffset = 24;
inline constexpr std::size_t kDecoderStatusLockedOffset = 28;

NTSTATUS GetVideoDecoderCaps(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                             std::size_t* returned);
NTSTATUS GetVideoDecoderStandard(const VideoDecoder& decoder, std::span<const std::uint8_t> request,
                                 std::span<std::uint8_t> data, std::size_t* returned);
// Any value is handed to the switch, which always succeeds.
NTSTATUS SetVideoDecoderStandard(VideoStandardSetter& setter,
                                 std::span<const std::uint8_t> request);
// 525 lines for the 525-line format type, else 625; whether the decoder is locked.
NTSTATUS GetVideoDecoderStatus(VideoDecoder& decoder, std::span<const std::uint8_t> request,
                               std::span<std::uint8_t> data, std::size_t* returned);

}  // namespace tvb
