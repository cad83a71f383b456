// GUIDs of the streaming framework that filters and applications share: device-interface
// categories, the filter reference name, standard medium and interface sets, property types.
#pragma once

#include <cstdint>

#include "platform/ks/guid.h"

namespace tvb::ks {

inline constexpr Guid GUID_NULL{};

// Device-interface categories of filter factories.
inline constexpr Guid KSCATEGORY_CAPTURE{"{65E8773D-8F56-11D0-A3B9-00A0C9223196}"};
inline constexpr Guid KSCATEGORY_AUDIO{"{6994AD04-93EF-11D0-A3CC-00A0C9223196}"};
inline constexpr Guid KSCATEGORY_VIDEO{"{6994AD05-93EF-11D0-A3CC-00A0C9223196}"};
inline constexpr Guid KSCATEGORY_TVTUNER{"{A799A800-A46D-11D0-A18C-00A02401DCD4}"};
inline constexpr Guid KSCATEGORY_CROSSBAR{"{A799A801-A46D-11D0-A18C-00A02401DCD4}"};
inline constexpr Guid KSCATEGORY_TVAUDIO{"{A799A802-A46D-11D0-A18C-00A02401DCD4}"};
inline constexpr Guid KSCATEGORY_ENCODER{"{19689BF6-C384-48FD-AD51-90E58C79F70B}"};
inline constexpr Guid KSCATEGORY_MULTIPLEXER{"{7A5DE1D3-01A3-452C-B481-4FA2B96271E8}"};
inline constexpr Guid KSCATEGORY_BDA_NETWORK_TUNER{"{71985F48-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr Guid KSCATEGORY_BDA_RECEIVER_COMPONENT{"{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}"};
// The audio-input device category of application graph builders.
inline constexpr Guid CLSID_AudioInputDeviceCategory{"{33D9A762-90C8-11D0-BD43-00A0C911CE86}"};

// The usual reference GUID of a device's main filter.
inline constexpr Guid KSNAME_Filter{"{9B365890-165F-11D0-A195-0020AFD156E4}"};

inline constexpr Guid KSMEDIUMSETID_Standard{"{4747B320-62CE-11CF-A5D6-28DB04C10000}"};
inline constexpr Guid KSINTERFACESETID_Standard{"{1A8766A0-62CE-11CF-A5D6-28DB04C10000}"};
// The specifier of a format that is its 64-byte head alone (GUID_NULL is the wildcard).
inline constexpr Guid KSDATAFORMAT_SPECIFIER_NONE{"{0F6417D6-C318-11D0-A43F-00A0C9223196}"};

// The dropped-frames property of capture pins (KSPROPERTY_DROPPEDFRAMES_CURRENT, get only: the
// property header followed by PictureNumber, DropCount and AverageFrameSize, 48 bytes).
inline constexpr Guid PROPSETID_VIDCAP_DROPPEDFRAMES{"{C6E13344-30AC-11D0-A18C-00A0C9118956}"};
inline constexpr std::uint32_t KSPROPERTY_DROPPEDFRAMES_CURRENT = 0;
inline constexpr std::uint32_t kDroppedFramesSize = 48;

// Property value types of basic-support descriptions (with a VT_* number as the id).
inline constexpr Guid KSPROPTYPESETID_General{"{97E99BA0-BDEA-11CF-A5D6-28DB04C10000}"};

}  // namespace tvb::ks
