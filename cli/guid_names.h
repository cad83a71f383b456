// Names of the GUIDs the tool shows: the device-interface categories it looks in, the reference
// GUIDs of the driver's filters and the medium sets that join them.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "driver/private_interface.h"
#include "platform/ks/guid.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/medium_sets.h"

namespace tvb::cli {

struct NamedGuid {
  ks::Guid guid;
  std::string_view name;
};

// An application finds filters by category only, so these are the categories it asks for, in
// the order the tool lists them.
inline constexpr std::array kInterfaceCategories = {
    NamedGuid{ks::KSCATEGORY_CAPTURE, "KSCATEGORY_CAPTURE"},
    NamedGuid{ks::KSCATEGORY_VIDEO, "KSCATEGORY_VIDEO"},
    NamedGuid{ks::KSCATEGORY_AUDIO, "KSCATEGORY_AUDIO"},
    NamedGuid{ks::CLSID_AudioInputDeviceCategory, "audio input device"},
    NamedGuid{ks::KSCATEGORY_CROSSBAR, "KSCATEGORY_CROSSBAR"},
    NamedGuid{ks::KSCATEGORY_TVTUNER, "KSCATEGORY_TVTUNER"},
    NamedGuid{ks::KSCATEGORY_TVAUDIO, "KSCATEGORY_TVAUDIO"},
    NamedGuid{ks::KSCATEGORY_ENCODER, "KSCATEGORY_ENCODER"},
    NamedGuid{ks::KSCATEGORY_MULTIPLEXER, "KSCATEGORY_MULTIPLEXER"},
    NamedGuid{ks::KSCATEGORY_BDA_NETWORK_TUNER, "KSCATEGORY_BDA_NETWORK_TUNER"},
    NamedGuid{ks::KSCATEGORY_BDA_RECEIVER_COMPONENT, "KSCATEGORY_BDA_RECEIVER_COMPONENT"},
    NamedGuid{kPrivateInterfaceClass, "tvbridge private interface"},
};

// The reference GUIDs of the driver's filters, which name their device interfaces.
inline constexpr std::array kFilterReferences = {
    NamedGuid{ks::KSNAME_Filter, "analog capture"},
    NamedGuid{ks::Guid("{5EAF914D-2212-4034-8C4C-02CAFD15D68A}"), "audio capture"},
    NamedGuid{ks::Guid("{47B00748-34A2-4000-A892-BA2ABF2E2BE4}"), "crossbar"},
    NamedGuid{ks::Guid("{F7CCD5C2-8766-4401-BF9D-ECF5FE0A07C0}"), "TV tuner"},
    NamedGuid{ks::Guid("{D8D86791-A570-4A10-8457-08C957E90ECD}"), "TV audio"},
    // The 8-VSB tuner of ATSC boards and the COFDM tuner of DVB-T boards share one.
    NamedGuid{ks::Guid("{E01E1072-3DF3-4C23-B99F-6A27A7CC7CD2}"), "digital tuner"},
    NamedGuid{ks::Guid("{E01E1072-3DF3-4C23-B99F-6A27A7CC7ED2}"), "QAM tuner"},
    NamedGuid{ks::Guid("{E01E1072-3DF3-4C23-B99F-6A27A7CC7AD2}"), "second digital tuner"},
    NamedGuid{ks::Guid("{452660BD-3B39-4E34-9B97-3D3BC054AF5D}"), "digital receiver 1"},
    NamedGuid{ks::Guid("{452660BD-3B39-4E34-9B97-3D3BC054AD5D}"), "digital receiver 2"},
    NamedGuid{ks::Guid("{452660BD-3B39-4E34-9B97-3D3BC054AB5D}"), "digital receiver 3"},
    NamedGuid{ks::Guid("{A287811A-4C4B-4176-9750-039B0C580390}"), "MPEG encoder"},
};

// Medium sets: which output joins which input.
inline constexpr std::array kMediumSets = {
    NamedGuid{ks::KSMEDIUMSETID_Standard, "standard"},
    NamedGuid{ks::Guid("{48541C32-2BA7-48C6-861B-25D98CC21DED}"), "tuner video"},
    NamedGuid{kTunerAudioMediumSet, "tuner audio"},
    NamedGuid{kTvAudioMediumSet, "TV audio out"},
    NamedGuid{ks::Guid("{48541C31-2BA7-48C6-861B-25D98CC21DED}"), "crossbar video out"},
    NamedGuid{ks::Guid("{48541C30-2BA7-48C6-861B-25D98CC21DED}"), "crossbar audio out"},
    NamedGuid{ks::Guid("{0F8ED065-F820-4A1F-9822-EAAE043A19AB}"), "encoder link"},
    NamedGuid{ks::Guid("{B4A73059-7E20-4459-B360-788FEA2605D7}"), "transport link"},
};

// The name in `table`, or empty when the GUID is not listed.
std::string_view NameOf(std::span<const NamedGuid> table, const ks::Guid& guid);
// The name in `table` followed by the GUID, or the GUID alone: "crossbar {47B00748-...}".
std::string Describe(std::span<const NamedGuid> table, const ks::Guid& guid);

}  // namespace tvb::cli
