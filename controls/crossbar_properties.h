// The crossbar filter's property set (PROPSETID_VIDCAP_CROSSBAR): capabilities, pin
// information, route checks and routes, in the byte layouts applications send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "controls/crossbar.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/automation_table.h"

namespace tvb {

inline constexpr ks::Guid PROPSETID_VIDCAP_CROSSBAR{"{6A2E0640-28E4-11D0-A18C-00A0C9118956}"};
inline constexpr std::uint32_t KSPROPERTY_CROSSBAR_CAPS = 0;
inline constexpr std::uint32_t KSPROPERTY_CROSSBAR_PININFO = 1;
inline constexpr std::uint32_t KSPROPERTY_CROSSBAR_CAN_ROUTE = 2;
inline constexpr std::uint32_t KSPROPERTY_CROSSBAR_ROUTE = 3;

// Sizes of the property structures (request and data alike).
inline constexpr std::size_t kCrossbarCapsSize = 32;
inline constexpr std::size_t kCrossbarPinInfoSize = 64;
inline constexpr std::size_t kCrossbarRouteSize = 40;

// Field offsets behind the 24-byte property header.
inline constexpr std::size_t kCapsInputsOffset = 24;   // NumberOfInputs
inline constexpr std::size_t kCapsOutputsOffset = 28;  // NumberOfOutputs
inline constexpr std::size_t kPinInfoDirectionOffset = 24;
inline constexpr std::size_t kPinInfoIndexOffset = 28;
inline constexpr std::size_t kPinInfoPinTypeOffset = 32;
inline constexpr std::size_t kPinInfoRelatedOffset = 36;
inline constexpr std::size_t kPinInfoMediumOffset = 40;
inline constexpr std::size_t kRouteInputOffset = 24;   // IndexInputPin
inline constexpr std::size_t kRouteOutputOffset = 28;  // IndexOutputPin
inline constexpr std::size_t kRouteCanRouteOffset = 32;

inline constexpr std::uint32_t kPinDataFlowOut = 2;  // KSPIN_DATAFLOW_OUT

// The handlers' work once the crossbar is found. `request` holds the whole property structure
// (at least its minimum size), `data` receives it with the answer; the result's bytes go to
// `*returned`. A ROUTE set stores the new route in the board profile.
NTSTATUS GetCrossbarCaps(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                         std::span<std::uint8_t> data, std::size_t* returned);
NTSTATUS GetCrossbarPinInfo(const Crossbar& crossbar, std::uint32_t instance_number,
                            std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                            std::size_t* returned);
NTSTATUS GetCrossbarCanRoute(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                             std::span<std::uint8_t> data, std::size_t* returned);
NTSTATUS GetCrossbarRoute(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> data, std::size_t* returned);
NTSTATUS SetCrossbarRoute(Crossbar& crossbar, std::span<const std::uint8_t> request);

// The crossbar filter's automation table: the one property set above.
extern const ks::AutomationTable kCrossbarAutomationTable;

}  // namespace tvb
