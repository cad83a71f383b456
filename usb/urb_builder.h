// Builders of the request blocks the transport sends, and the sizes those blocks have in the
// USB stack's own (64-bit) layout, which the stack checks against the header length.
#pragma once

#include <cstdint>
#include <span>

#include "platform/usbstack/urb.h"
#include "platform/usbstack/usb_types.h"
#include "usb/vendor_request.h"

namespace tvb {

// _URB_CONTROL_DESCRIPTOR_REQUEST, _URB_CONTROL_VENDOR_OR_CLASS_REQUEST and
// _URB_CONTROL_GET_STATUS_REQUEST all take 136 bytes.
inline constexpr std::uint16_t kControlRequestUrbLength = 136;
inline constexpr std::uint16_t kBulkUrbLength = 128;
inline constexpr std::uint16_t kPipeRequestUrbLength = 40;

// An isochronous block of n packets: the block with one packet (152) plus 12 per packet.
constexpr std::uint32_t IsochUrbLength(std::uint32_t packets) {
  return 152 + 12 * packets;
}
// The most packets whose block length fits the header's 16-bit length.
inline constexpr std::uint32_t kMaxIsochPackets = (0xFFFF - IsochUrbLength(0)) / 12;
// A select-interface block for an interface of n endpoints.
constexpr std::uint32_t SelectInterfaceUrbLength(std::uint32_t endpoints) {
  return 56 + 24 * endpoints;
}

// GET_DESCRIPTOR from the device into `buffer` (its whole length is requested).
void BuildDescriptorRequest(usbstack::Urb& urb, std::uint8_t type, std::uint8_t index,
                            std::uint16_t language, std::span<std::uint8_t> buffer);
void BuildVendorRequest(usbstack::Urb& urb, const VendorRequest& request);
// GET_STATUS of an endpoint, named in wIndex by its address.
void BuildEndpointStatusRequest(usbstack::Urb& urb, std::uint8_t endpoint_address,
                                std::span<std::uint8_t, 2> status);
// ABORT_PIPE or SYNC_RESET_PIPE_AND_CLEAR_STALL.
void BuildPipeRequest(usbstack::Urb& urb, usbstack::UrbFunction function,
                      usbstack::PipeHandle pipe);
void BuildBulkTransfer(usbstack::Urb& urb, const usbstack::PipeInformation& pipe,
                       std::span<std::uint8_t> buffer);
// One packet of MaximumPacketSize per entry of `packets`, back to back from the buffer's start.
void BuildIsochTransfer(usbstack::Urb& urb, const usbstack::PipeInformation& pipe,
                        std::uint8_t* buffer, std::span<usbstack::IsoPacketDescriptor> packets);
void BuildSelectInterface(usbstack::Urb& urb, usbstack::ConfigurationHandle configuration,
                          std::uint8_t interface_number, std::uint8_t alternate_setting,
                          std::uint8_t endpoint_count);

}  // namespace tvb
