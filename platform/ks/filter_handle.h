// An application's handle to an open filter: property and method requests as byte buffers,
// the filter's pins (with data ranges and mediums) and topology as this instance describes them,
// data-range intersection and the connection of pins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"
#include "platform/ks/identifier.h"
#include "platform/ks/pin_handle.h"

namespace tvb::ks {

class Filter;
class PnpManager;

struct PinInfo {
  DataFlow data_flow = DataFlow::kIn;
  Communication communication = Communication::kNone;
  Guid category;
  Guid name;
  std::uint32_t flags = 0;
  std::uint32_t instances_possible = 0;
  std::uint32_t instances_necessary = 0;
  std::vector<std::vector<std::uint8_t>> data_ranges;
  std::vector<Medium> mediums;
  std::vector<PinInterface> interfaces;
};

// KSPROPERTY_PIN_CINSTANCES: how many pins of a type may exist and how many do.
struct PinInstances {
  std::uint32_t possible = 0;
  std::uint32_t current = 0;
};

struct TopologyInfo {
  std::vector<Guid> node_types;
  std::vector<TopologyConnection> connections;
};

// Requests on a handle whose filter the system closed (device stopped or removed) fail with
// STATUS_NO_SUCH_DEVICE, requests after Close with STATUS_INVALID_HANDLE. One thread at a time
// per handle.
class FilterHandle {
 public:
  FilterHandle(const FilterHandle&) = delete;
  FilterHandle& operator=(const FilterHandle&) = delete;
  // Closes the filter if it is still open.
  ~FilterHandle();

  const std::string& symbolic_link() const { return symbolic_link_; }

  // The driver's close routine's status.
  NTSTATUS Close();
  // `request` starts with the 24-byte header (32 bytes for a node request); see
  // RequestBytes and NodeRequestBytes.
  NTSTATUS Property(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                    std::size_t* bytes_returned);
  NTSTATUS Method(std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                  std::size_t* bytes_returned);
  NTSTATUS GetPins(std::vector<PinInfo>* pins);
  NTSTATUS GetTopology(TopologyInfo* topology);
  NTSTATUS GetPinInstances(std::uint32_t pin_id, PinInstances* instances);

  // Data intersection (KSPROPERTY_PIN_DATAINTERSECTION): the data format that pin type
  // `pin_id` offers within the first of `ranges` it can serve. An empty buffer asks for the
  // size (STATUS_BUFFER_OVERFLOW and the size); see IntersectDataRanges.
  NTSTATUS IntersectDataRanges(std::uint32_t pin_id, std::span<const DataRange> ranges,
                               std::span<std::uint8_t> buffer, std::size_t* data_size);
  // The same with the size query done here: the format, or the failure.
  NTSTATUS IntersectDataRanges(std::uint32_t pin_id, std::span<const DataRange> ranges,
                               std::vector<std::uint8_t>* format);
  // Connects a pin of type `pin_id` with the data format `format` (KSDATAFORMAT bytes); see
  // Filter::CreatePin for the failures. The pin starts in the stop state.
  NTSTATUS CreatePin(std::uint32_t pin_id, std::span<const std::uint8_t> format,
                     std::unique_ptr<PinHandle>* pin);

 private:
  friend class Client;
  FilterHandle(PnpManager& system, std::string symbolic_link, DeviceId device_id,
               std::uint64_t filter_id);

  NTSTATUS Call(const std::function<NTSTATUS(Filter&)>& call);

  PnpManager& system_;
  std::string symbolic_link_;
  DeviceId device_id_;
  std::uint64_t filter_id_;
  bool open_ = true;
};

}  // namespace tvb::ks
