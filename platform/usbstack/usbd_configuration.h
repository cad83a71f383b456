// The USB support-library helpers for configuration selection: finding an interface
// descriptor in a configuration (USBD_ParseConfigurationDescriptorEx) and building the
// select-configuration request for a list of interfaces (USBD_CreateConfigurationRequestEx).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/kernel/pool.h"
#include "platform/usbstack/urb.h"

namespace tvb::usbstack {

// Wildcard for the search criteria.
inline constexpr int kAnyValue = -1;

// The library's own pool tag for the requests it builds; the caller frees them.
inline constexpr std::uint32_t kUsbdPoolTag = PoolTag("USBD");

// MaximumTransferSize the library puts in every pipe of a new request (one page).
inline constexpr std::uint32_t kDefaultMaximumTransferSize = 4096;

// Header length of a select-configuration request in the stack's layout, before the
// interface blocks (URB header, configuration descriptor pointer, configuration handle).
inline constexpr std::uint16_t kSelectConfigurationHeaderLength = 40;

// Searches `configuration` (a whole configuration descriptor; bytes beyond wTotalLength are
// ignored) from `start_offset`, which must be the offset of a descriptor (0: the
// configuration descriptor itself), for the first interface descriptor that matches every
// criterion that is not kAnyValue. Returns its offset.
std::optional<std::size_t> ParseConfigurationDescriptorEx(
    std::span<const std::uint8_t> configuration, std::size_t start_offset, int interface_number,
    int alternate_setting, int interface_class, int interface_sub_class, int interface_protocol);

// Builds URB_FUNCTION_SELECT_CONFIGURATION for the interface descriptors at
// `interface_offsets`: one block per interface (Length 24 + 24 x bNumEndpoints, the
// interface number and alternate setting, one pipe per endpoint with the default
// MaximumTransferSize), the header length 40 plus the blocks, and the descriptor pointer.
// The URB points into `configuration`, which must outlive it. Empty when the allocation
// fails or an offset does not hold an interface descriptor.
Pool::Ptr<Urb> CreateConfigurationRequestEx(std::span<const std::uint8_t> configuration,
                                            std::span<const std::size_t> interface_offsets);

}  // namespace tvb::usbstack
