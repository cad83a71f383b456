// Property and method requests on a filter, routed through the automation tables of its
// descriptor: the filter's own table first, then its nodes' tables in node order (node tables
// are merged into the filter's, so a node request reaches the item of its set and id and the
// handler checks the node). The framework checks the request and data sizes of the item,
// answers set-support and, where the item has no handler for it, basic-support queries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"

namespace tvb::ks {

class Filter;
class Pin;

// Results besides the handler's own:
// - a request shorter than its header (24 bytes, 32 with the topology flag) or than the item's
//   minimum: STATUS_BUFFER_TOO_SMALL;
// - a set, or an id within it, that the filter does not have, or no handler for the requested
//   access: STATUS_NOT_FOUND;
// - a data buffer below the item's minimum: STATUS_BUFFER_TOO_SMALL, or, when the buffer is
//   empty for a get or a method that returns data (a size query), STATUS_BUFFER_OVERFLOW;
//   either way the needed size is reported as the bytes returned;
// - a property request that is neither get, set, set-support nor basic-support:
//   STATUS_INVALID_PARAMETER.
NTSTATUS DispatchProperty(Filter& filter, std::span<const std::uint8_t> request,
                          std::span<std::uint8_t> data, std::size_t* bytes_returned);
// A property request on a pin, through its descriptor's automation table (same rules).
NTSTATUS DispatchPinProperty(Pin& pin, std::span<const std::uint8_t> request,
                             std::span<std::uint8_t> data, std::size_t* bytes_returned);
NTSTATUS DispatchMethod(Filter& filter, std::span<const std::uint8_t> request,
                        std::span<std::uint8_t> data, std::size_t* bytes_returned);

}  // namespace tvb::ks
