// Property handlers of the crossbar filter.
#include "controls/crossbar_properties.h"

#include <algorithm>
#include <array>

#include "controls/property_echo.h"
#include "platform/kernel/pool.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

using ks::LoadLe32;
using ks::StoreLe32;

}  // namespace

// Echoes the 32-byte request, then fills in the input count from the crossbar's pins and the fixed
// output count.
NTSTATUS GetCrossbarCaps(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                         std::span<std::uint8_t> data, std::size_t* returned) {
  EchoRequest(request, data, kCrossbarCapsSize, returned);
  StoreLe32(data, kCapsInputsOffset, crossbar.GetPinCount());
  StoreLe32(data, kCapsOutputsOffset, Crossbar::kOutputCount);
  return STATUS_SUCCESS;
}

// Any direction other than kPinDataFlowOut is looked up as an input pin. Output pins come from the
// static table, and input pins from this crossbar. On a lookup failure, `data` is left untouched
// and that status is returned.
NTSTATUS GetCrossbarPinInfo(const Crossbar& crossbar, std::uint32_t instance_number,
                            std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                            std::size_t* returned) {
  const std::uint32_t direction = LoadLe32(request, kPinInfoDirectionOffset);
  const std::uint32_t index = LoadLe32(request, kPinInfoIndexOffset);
  CrossbarPinInfo info;
  const NTSTATUS status = direction == kPinDataFlowOut ? Crossbar::GetOutputPinInfo(index, &info)
                                                       : crossbar.GetPinInfo(index, &info);
  if (!NT_SUCCESS(status)) return status;
  EchoRequest(request, data, kCrossbarPinInfoSize, returned);
  StoreLe32(data, kPinInfoPinTypeOffset, info.connector_type);
  StoreLe32(data, kPinInfoRelatedOffset, info.related_pin_index);
  // The 24-byte medium starts at offset 40 and so ends exactly at the structure's 64 bytes. It
  // carries the pin's medium set and the given instance number.
  const std::array<std::uint8_t, 24> medium =
      ks::Medium{info.medium_set, instance_number, 0}.ToBytes();
  std::copy(medium.begin(), medium.end(), data.begin() + kPinInfoMediumOffset);
  return STATUS_SUCCESS;
}

NTSTATUS GetCrossbarCanRoute(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                             std::span<std::uint8_t> data, std::size_t* returned) {
  // The answer is carried in the data, so an impossible route is still STATUS_SUCCESS, with 0 at
  // the can-route offset.
  const bool can_route = crossbar.CanRoute(LoadLe32(request, kRouteInputOffset),
                                           LoadLe32(request, kRouteOutputOffset));
  EchoRequest(request, data, kCrossbarRouteSize, returned);
  StoreLe32(data, kRouteCanRouteOffset, can_route ? 1 : 0);
  return STATUS_SUCCESS;
}

NTSTATUS GetCrossbarRoute(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> data, std::size_t* returned) {
  const std::uint32_t output = LoadLe32(request, kRouteOutputOffset);
  // Out-of-range outputs are rejected before anything is written. Every other output except
  // kVideoOutput reports the current audio input.
  if (output >= Crossbar::kOutputCount) return STATUS_INVALID_PARAMETER;
  EchoRequest(request, data, kCrossbarRouteSize, returned);
  StoreLe32(data, kRouteInputOffset,
            output == Crossbar::kVideoOutput ? crossbar.current_video_input()
                                             : crossbar.current_audio_input());
  return STATUS_SUCCESS;
}

NTSTATUS SetCrossbarRoute(Crossbar& crossbar, std::span<const std::uint8_t> request) {
  const std::uint32_t input = LoadLe32(request, kRouteInputOffset);
  const std::uint32_t output = LoadLe32(request, kRouteOutputOffset);
  // The route is checked before the hardware is touched, so a pair the crossbar cannot route
  // changes nothing.
  if (!crossbar.CanRoute(input, output)) return STATUS_UNSUCCESSFUL;
  const NTSTATUS status = crossbar.Route(input, output);
  // The route is saved only after the hardware accepted it, so the board profile never records a
  // route that failed.
  if (NT_SUCCESS(status)) crossbar.SaveRoute(output);
  return status;
}

namespace {

// Filter, device and crossbar must all be there.
Crossbar* CrossbarOf(const ks::AutomationRequest& request) {
  const ks::Filter& filter = request.filter();
  // The device loses its context at removal, before the crossbar's slot goes.
  if (filter.device().context() == nullptr) return nullptr;
  // The factory context is read as the address of a slot holding the crossbar. An empty slot
  // yields null through get(), just like a missing context.
  const auto* slot = static_cast<const Pool::Ptr<Crossbar>*>(filter.factory().context());
  return slot == nullptr ? nullptr : slot->get();
}

// The common frame of the get handlers.
template <auto kGet>
NTSTATUS GetHandler(ks::AutomationRequest& request) {
  // Both a missing crossbar and a failed handler end the request without data.
  const Crossbar* crossbar = CrossbarOf(request);
  if (crossbar == nullptr) return STATUS_UNSUCCESSFUL;
  std::size_t returned = 0;
  const NTSTATUS status = kGet(*crossbar, request.request(), request.data(), &returned);
  // A failure reports zero bytes, even though the handler may already have set `returned`.
  request.set_bytes_returned(NT_SUCCESS(status) ? returned : 0);
  return status;
}

// Adapts GetCrossbarPinInfo to the four-argument shape GetHandler calls, taking the instance
// number from the crossbar itself.
NTSTATUS PinInfo(const Crossbar& crossbar, std::span<const std::uint8_t> request,
                 std::span<std::uint8_t> data, std::size_t* returned) {
  return GetCrossbarPinInfo(crossbar, crossbar.instance_number(), request, data, returned);
}

NTSTATUS RouteSet(ks::AutomationRequest& request) {
  Crossbar* crossbar = CrossbarOf(request);
  if (crossbar == nullptr) return STATUS_UNSUCCESSFUL;
  return SetCrossbarRoute(*crossbar, request.request());
}

// Each item's minimum request and data sizes are both the structure size. Only ROUTE has a set
// handler, so CAPS, PININFO and CAN_ROUTE are read-only.
constexpr ks::PropertyItem kCrossbarProperties[] = {
    {KSPROPERTY_CROSSBAR_CAPS, GetHandler<GetCrossbarCaps>, kCrossbarCapsSize, kCrossbarCapsSize},
    {KSPROPERTY_CROSSBAR_PININFO, GetHandler<PinInfo>, kCrossbarPinInfoSize, kCrossbarPinInfoSize},
    {KSPROPERTY_CROSSBAR_CAN_ROUTE, GetHandler<GetCrossbarCanRoute>, kCrossbarRouteSize,
     kCrossbarRouteSize},
    {KSPROPERTY_CROSSBAR_ROUTE, GetHandler<GetCrossbarRoute>, kCrossbarRouteSize,
     kCrossbarRouteSize, RouteSet},
};

constexpr ks::PropertySet kCrossbarPropertySets[] = {
    {PROPSETID_VIDCAP_CROSSBAR, kCrossbarProperties},
};

}  // namespace

// Holds the crossbar property set and leaves its second list empty.
const ks::AutomationTable kCrossbarAutomationTable{kCrossbarPropertySets, {}};

}  // namespace tvb
