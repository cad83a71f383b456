// Builders of the transport's request blocks.
#include "usb/urb_builder.h"

namespace tvb {

using usbstack::Urb;
using usbstack::UrbFunction;

void BuildDescriptorRequest(Urb& urb, std::uint8_t type, std::uint8_t index, std::uint16_t language,
                            std::span<std::uint8_t> buffer) {
  // Clearing the whole block first means reused URB memory carries no handle, flag or buffer from
  // an earlier request into this one.
  urb = Urb{};
  urb.header.length = kControlRequestUrbLength;
  urb.header.function = UrbFunction::kGetDescriptorFromDevice;
  urb.descriptor_type = type;
  urb.descriptor_index = index;
  urb.language_id = language;
  urb.transfer_buffer = buffer.data();
  // The request asks for the buffer's whole length, so the caller sizes the buffer to the bytes it
  // wants back.
  urb.transfer_buffer_length = static_cast<std::uint32_t>(buffer.size());
}

void BuildVendorRequest(Urb& urb, const VendorRequest& request) {
  urb = Urb{};
  urb.header.length = kControlRequestUrbLength;
  urb.header.function = UrbFunction::kVendorDevice;
  // An out request leaves the flags 0; only the direction bit is ever set here.
  urb.transfer_flags = request.direction_in ? usbstack::kTransferDirectionIn : 0;
  urb.transfer_buffer_length = request.length;
  urb.transfer_buffer = request.buffer;
  urb.request = request.request;
  urb.value = request.value;
  urb.index = request.index;
}

void BuildEndpointStatusRequest(Urb& urb, std::uint8_t endpoint_address,
                                std::span<std::uint8_t, 2> status) {
  urb = Urb{};
  urb.header.length = kControlRequestUrbLength;
  urb.header.function = UrbFunction::kGetStatusFromEndpoint;
  urb.transfer_buffer = status.data();
  urb.transfer_buffer_length = static_cast<std::uint32_t>(status.size());
  // wIndex holds the endpoint's address as given, direction bit included, so an in endpoint and an
  // out endpoint with the same number stay distinct.
  urb.index = endpoint_address;
}

void BuildPipeRequest(Urb& urb, UrbFunction function, usbstack::PipeHandle pipe) {
  urb = Urb{};
  urb.header.length = kPipeRequestUrbLength;
  urb.header.function = function;
  urb.pipe_handle = pipe;
}

void BuildBulkTransfer(Urb& urb, const usbstack::PipeInformation& pipe,
                       std::span<std::uint8_t> buffer) {
  urb = Urb{};
  urb.header.length = kBulkUrbLength;
  urb.header.function = UrbFunction::kBulkOrInterruptTransfer;
  urb.pipe_handle = pipe.pipe_handle;
  // Short transfers are accepted, so a transfer that ends with fewer bytes than requested can
  // still complete normally.
  urb.transfer_flags =
      usbstack::kShortTransferOk | (pipe.IsIn() ? usbstack::kTransferDirectionIn : 0);
  urb.transfer_buffer_length = static_cast<std::uint32_t>(buffer.size());
  urb.transfer_buffer = buffer.data();
}

void BuildIsochTransfer(Urb& urb, const usbstack::PipeInformation& pipe, std::uint8_t* buffer,
                        std::span<usbstack::IsoPacketDescriptor> packets) {
  const std::uint32_t packet_size = pipe.maximum_packet_size;
  const auto count = static_cast<std::uint32_t>(packets.size());
  urb = Urb{};
  // The 16-bit header length holds the block size only up to kMaxIsochPackets packets; for
  // example, 8 packets give 152 + 12 × 8 = 248 bytes.
  urb.header.length = static_cast<std::uint16_t>(IsochUrbLength(count));
  urb.header.function = UrbFunction::kIsochTransfer;
  urb.pipe_handle = pipe.pipe_handle;
  urb.transfer_flags = usbstack::kShortTransferOk | usbstack::kStartIsoTransferAsap |
                       (pipe.IsIn() ? usbstack::kTransferDirectionIn : 0);
  // The buffer must hold count × packet size bytes; 8 packets of 1024 bytes need 8192.
  urb.transfer_buffer_length = count * packet_size;
  urb.transfer_buffer = buffer;
  // The start frame stays 0 because the ASAP flag has the stack schedule the first packet itself.
  urb.start_frame = 0;
  for (std::uint32_t k = 0; k < count; ++k) {
    // Packet k starts at byte k × packet size, so with 1024-byte packets they sit at offsets 0,
    // 1024, …, 7168.
    packets[k] = usbstack::IsoPacketDescriptor{k * packet_size, packet_size, 0};
  }
  urb.iso_packets = packets;
}

void BuildSelectInterface(Urb& urb, usbstack::ConfigurationHandle configuration,
                          std::uint8_t interface_number, std::uint8_t alternate_setting,
                          std::uint8_t endpoint_count) {
  urb = Urb{};
  // The length grows by 24 bytes per endpoint, so an interface with 2 endpoints needs 56 + 48 =
  // 104 bytes.
  urb.header.length = static_cast<std::uint16_t>(SelectInterfaceUrbLength(endpoint_count));
  urb.header.function = UrbFunction::kSelectInterface;
  urb.configuration_handle = configuration;
  usbstack::InterfaceInformation interface;
  interface.length = usbstack::InterfaceInformation::LengthFor(endpoint_count);
  interface.interface_number = interface_number;
  interface.alternate_setting = alternate_setting;
  // Room for one pipe per endpoint, every field 0: the stack fills them in.
  interface.pipes.resize(endpoint_count);
  // Each block built here selects exactly one interface.
  urb.interfaces.push_back(std::move(interface));
}

}  // namespace tvb
