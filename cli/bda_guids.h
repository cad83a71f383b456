// The GUIDs and values a digital TV application speaks to the BDA filters: the change-set
// methods, the node property sets of the tuner filter, its demodulator node types, the medium
// that pairs a tuner filter with its receiver, and the receiver's capture format.
#pragma once

#include <cstdint>

#include "platform/ks/guid.h"

namespace tvb::cli::bda {

inline constexpr ks::Guid kMethodsetChangeSync{"{FD0A5AF3-B41D-11D2-9C95-00C04F7971E0}"};
inline constexpr std::uint32_t kStartChanges = 0;
inline constexpr std::uint32_t kCommitChanges = 2;

inline constexpr ks::Guid kPropsetFrequencyFilter{"{71985F47-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr std::uint32_t kFrequency = 0;
inline constexpr std::uint32_t kBandwidth = 4;   // MHz
inline constexpr std::uint32_t kMultiplier = 5;  // what the frequency is counted in: 1000 = kHz

inline constexpr ks::Guid kPropsetDigitalDemodulator{"{EF30F379-985B-4D10-B640-A79D5E04E1E0}"};
inline constexpr std::uint32_t kModulationType = 0;

inline constexpr ks::Guid kPropsetSignalStats{"{1347D106-CF3A-428A-A5CB-AC0D9A2A4338}"};
inline constexpr std::uint32_t kSignalStrength = 0;
inline constexpr std::uint32_t kSignalQuality = 1;
inline constexpr std::uint32_t kSignalPresent = 2;
inline constexpr std::uint32_t kSignalLocked = 3;

// The tuner filter's nodes: the RF tuner, then the demodulator.
inline constexpr std::uint32_t kTunerNode = 0;
inline constexpr std::uint32_t kDemodulatorNode = 1;
inline constexpr ks::Guid kNode8VsbDemodulator{"{71985F4F-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr ks::Guid kNodeQamDemodulator{"{71985F4D-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr ks::Guid kNodeCofdmDemodulator{"{2DAC6E05-EDBE-4B9C-B387-1B6FAD7D6495}"};

// Tuner pin 1 and receiver pin 0 of one pair carry this medium with the same Id.
inline constexpr ks::Guid kTsLinkMedium{"{B4A73059-7E20-4459-B360-788FEA2605D7}"};
inline constexpr std::uint32_t kTunerTransportPin = 1;
inline constexpr std::uint32_t kReceiverInputPin = 0;
inline constexpr std::uint32_t kReceiverCapturePin = 1;

// The capture pin's format: a 64-byte KSDATAFORMAT of whole frames of 320 packets.
inline constexpr ks::Guid kFormatTypeStream{"{E436EB83-524F-11CE-9F53-0020AF0BA770}"};
inline constexpr ks::Guid kSubtypeBdaMpeg2Transport{"{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}"};
inline constexpr ks::Guid kSpecifierNone{"{0F6417D6-C318-11D0-A43F-00A0C9223196}"};
inline constexpr std::uint32_t kCaptureFormatSize = 64;
inline constexpr std::uint32_t kPacketSize = 188;
inline constexpr std::uint32_t kFrameSize = 320 * kPacketSize;  // 60,160 bytes

// BDA ModulationType values.
inline constexpr std::int32_t kModulationNotSet = -1;
inline constexpr std::int32_t kModulationNotDefined = 0;
inline constexpr std::int32_t kModulationQam64 = 3;
inline constexpr std::int32_t kModulationQam256 = 11;
inline constexpr std::int32_t kModulation8Vsb = 23;

}  // namespace tvb::cli::bda
