// The published definitions of broadcast (BDA) filters that drivers and network providers
// share: node types, property and method sets with their ids, formats, pin names and the
// modulation and change-state values.
#pragma once

#include <cstdint>

#include "platform/ks/guid.h"

namespace tvb::bda {

// Node types.
inline constexpr ks::Guid KSNODE_BDA_RF_TUNER{"{71985F4C-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr ks::Guid KSNODE_BDA_8VSB_DEMODULATOR{"{71985F4F-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr ks::Guid KSNODE_BDA_QAM_DEMODULATOR{"{71985F4D-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr ks::Guid KSNODE_BDA_COFDM_DEMODULATOR{"{2DAC6E05-EDBE-4B9C-B387-1B6FAD7D6495}"};

// Pin name and category of transport-stream pins.
inline constexpr ks::Guid PINNAME_BDA_TRANSPORT{"{78216A81-CFA8-493E-9711-36A61C08BD9D}"};

// Formats.
inline constexpr ks::Guid KSDATAFORMAT_TYPE_BDA_ANTENNA{"{71985F41-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_NONE{"{E436EB8E-524F-11CE-9F53-0020AF0BA770}"};
inline constexpr ks::Guid KSDATAFORMAT_TYPE_STREAM{"{E436EB83-524F-11CE-9F53-0020AF0BA770}"};
inline constexpr ks::Guid MEDIASUBTYPE_MPEG2_TRANSPORT{"{E06D8023-DB46-11CF-B4D1-00805F6CBBEA}"};
inline constexpr ks::Guid KSDATAFORMAT_SPECIFIER_BDA_TRANSPORT{
    "{8DEDA6FD-AC5F-4334-8ECF-A4BA8FA7D0F0}"};
inline constexpr ks::Guid KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT{
    "{F4AEB342-0329-4FDD-A8FD-4AFF4926C978}"};

// KSPROPSETID_BdaFrequencyFilter, on the RF tuner node.
inline constexpr ks::Guid KSPROPSETID_BdaFrequencyFilter{"{71985F47-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr std::uint32_t KSPROPERTY_BDA_RF_TUNER_FREQUENCY = 0;
inline constexpr std::uint32_t KSPROPERTY_BDA_RF_TUNER_BANDWIDTH = 4;
inline constexpr std::uint32_t KSPROPERTY_BDA_RF_TUNER_FREQUENCY_MULTIPLIER = 5;

// KSPROPSETID_BdaDigitalDemodulator, on the demodulator node.
inline constexpr ks::Guid KSPROPSETID_BdaDigitalDemodulator{
    "{EF30F379-985B-4D10-B640-A79D5E04E1E0}"};
inline constexpr std::uint32_t KSPROPERTY_BDA_MODULATION_TYPE = 0;
inline constexpr std::uint32_t KSPROPERTY_BDA_INNER_FEC_TYPE = 1;
inline constexpr std::uint32_t KSPROPERTY_BDA_INNER_FEC_RATE = 2;
inline constexpr std::uint32_t KSPROPERTY_BDA_OUTER_FEC_TYPE = 3;
inline constexpr std::uint32_t KSPROPERTY_BDA_OUTER_FEC_RATE = 4;
inline constexpr std::uint32_t KSPROPERTY_BDA_SYMBOL_RATE = 5;
inline constexpr std::uint32_t KSPROPERTY_BDA_SPECTRAL_INVERSION = 6;
inline constexpr std::uint32_t KSPROPERTY_BDA_GUARD_INTERVAL = 7;
inline constexpr std::uint32_t KSPROPERTY_BDA_TRANSMISSION_MODE = 8;

// KSPROPSETID_BdaSignalStats, on both nodes.
inline constexpr ks::Guid KSPROPSETID_BdaSignalStats{"{1347D106-CF3A-428A-A5CB-AC0D9A2A4338}"};
inline constexpr std::uint32_t KSPROPERTY_BDA_SIGNAL_STRENGTH = 0;
inline constexpr std::uint32_t KSPROPERTY_BDA_SIGNAL_QUALITY = 1;
inline constexpr std::uint32_t KSPROPERTY_BDA_SIGNAL_PRESENT = 2;
inline constexpr std::uint32_t KSPROPERTY_BDA_SIGNAL_LOCKED = 3;

// KSMETHODSETID_BdaChangeSync.
inline constexpr ks::Guid KSMETHODSETID_BdaChangeSync{"{FD0A5AF3-B41D-11D2-9C95-00C04F7971E0}"};
inline constexpr std::uint32_t KSMETHOD_BDA_START_CHANGES = 0;
inline constexpr std::uint32_t KSMETHOD_BDA_CHECK_CHANGES = 1;
inline constexpr std::uint32_t KSMETHOD_BDA_COMMIT_CHANGES = 2;
inline constexpr std::uint32_t KSMETHOD_BDA_GET_CHANGE_STATE = 3;

// KSMETHODSETID_BdaDeviceConfiguration.
inline constexpr ks::Guid KSMETHODSETID_BdaDeviceConfiguration{
    "{71985F45-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr std::uint32_t KSMETHOD_BDA_CREATE_TOPOLOGY = 2;

// ModulationType values.
inline constexpr std::int32_t BDA_MOD_NOT_SET = -1;
inline constexpr std::int32_t BDA_MOD_NOT_DEFINED = 0;
inline constexpr std::int32_t BDA_MOD_16QAM = 1;
inline constexpr std::int32_t BDA_MOD_32QAM = 2;
inline constexpr std::int32_t BDA_MOD_64QAM = 3;
inline constexpr std::int32_t BDA_MOD_128QAM = 7;
inline constexpr std::int32_t BDA_MOD_256QAM = 11;
inline constexpr std::int32_t BDA_MOD_8VSB = 23;

// A node property request (KSP_NODE) and its one 32-bit value.
inline constexpr std::uint32_t kNodePropertySize = 32;
inline constexpr std::uint32_t kNodeValueSize = 4;
// A change-sync method request is the bare method header.
inline constexpr std::uint32_t kMethodSize = 24;

}  // namespace tvb::bda
