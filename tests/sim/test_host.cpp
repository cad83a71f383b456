// The tests' driver side.
#include "tests/sim/test_host.h"

#include <algorithm>

#include "platform/usbstack/usbd_configuration.h"

namespace tvb::sim::testing {

using usbstack::Urb;
using usbstack::UrbFunction;

// The IRP gets as many stack locations as the lower device reports, so CallDriver can pass it
// down.
std::unique_ptr<Transfer> TestHost::NewTransfer() const {
  return std::make_unique<Transfer>(device_.StackSize());
}

NTSTATUS TestHost::Start(Transfer& transfer, std::uint32_t ioctl) {
  // Reuse, Clear and the status reset let the same Transfer be started again after it has been
  // built or completed.
  transfer.irp.Reuse();
  transfer.done.Clear();
  transfer.status = STATUS_PENDING;
  // Port requests carry no URB; their result goes to port_status instead.
  const bool port = ioctl != usbstack::kIoctlInternalUsbSubmitUrb;
  transfer.irp.SetNextInternalControl(ioctl, port ? nullptr : &transfer.urb,
                                      port ? &transfer.port_status : nullptr);
  // Returning STATUS_MORE_PROCESSING_REQUIRED stops completion here, so the Transfer keeps the
  // IRP; the count lets tests check that a request completed exactly once.
  transfer.irp.SetCompletionRoutine([&transfer](usbstack::Irp& irp) {
    transfer.status = irp.io_status().status;
    ++transfer.completions;
    transfer.done.Set();
    return STATUS_MORE_PROCESSING_REQUIRED;
  });
  // For queued stream transfers this is STATUS_PENDING; a refused request returns its error here
  // and still runs the completion routine.
  return device_.CallDriver(transfer.irp);
}

// Without a time-out it waits with no limit; the event is a notification event, so once set it
// stays set, and later waits return the stored status at once.
NTSTATUS TestHost::Wait(Transfer& transfer, std::optional<std::int64_t> timeout_ms) {
  std::optional<Timeout> timeout;
  if (timeout_ms) timeout = Timeout::RelativeMs(*timeout_ms);
  if (transfer.done.Wait(timeout) == STATUS_TIMEOUT) return STATUS_TIMEOUT;
  return transfer.status;
}

NTSTATUS TestHost::Send(Transfer& transfer, std::uint32_t ioctl) {
  // Start's return value is dropped; the status Send returns is the one the completion routine
  // stored.
  Start(transfer, ioctl);
  return Wait(transfer);
}

NTSTATUS TestHost::Vendor(std::uint8_t request, std::uint16_t value, std::uint16_t index, bool in,
                          std::span<std::uint8_t> data, std::uint32_t* transferred) {
  auto transfer = NewTransfer();
  Urb& urb = transfer->urb;
  urb.header.length = kVendorUrbLength;
  urb.header.function = UrbFunction::kVendorDevice;
  urb.transfer_flags = in ? usbstack::kTransferDirectionIn : 0;
  urb.transfer_buffer = data.data();
  urb.transfer_buffer_length = static_cast<std::uint32_t>(data.size());
  urb.request = request;
  urb.value = value;
  urb.index = index;
  const NTSTATUS status = Send(*transfer);
  // Reports the URB's length after completion, not the size that was requested.
  if (transferred != nullptr) *transferred = urb.transfer_buffer_length;
  return status;
}

NTSTATUS TestHost::WriteHost(std::uint16_t address, std::uint32_t value) {
  std::uint8_t bytes[4];
  // Packs the value little-endian, so 0x11223344 is sent as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  return Vendor(12, 0xF, address, false, bytes);
}

NTSTATUS TestHost::ReadHost(std::uint16_t address, std::uint32_t& value) {
  // Zero-initialised, so any bytes a short read does not fill come out as zero in the value.
  std::uint8_t bytes[4] = {};
  const NTSTATUS status = Vendor(13, 0xF, address, true, bytes);
  value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return status;
}

NTSTATUS TestHost::GetDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language,
                                 std::uint32_t length, std::vector<std::uint8_t>& bytes) {
  auto transfer = NewTransfer();
  // The buffer starts at the requested length and is shrunk afterwards to what the URB reports,
  // even when the request fails.
  bytes.assign(length, 0);
  Urb& urb = transfer->urb;
  urb.header.function = UrbFunction::kGetDescriptorFromDevice;
  urb.descriptor_type = type;
  urb.descriptor_index = index;
  urb.language_id = language;
  urb.transfer_buffer = bytes.data();
  urb.transfer_buffer_length = length;
  const NTSTATUS status = Send(*transfer);
  bytes.resize(urb.transfer_buffer_length);
  return status;
}

NTSTATUS TestHost::SelectConfiguration(std::span<const std::uint8_t> configuration,
                                       std::span<const std::uint8_t> interface_numbers) {
  std::vector<std::size_t> offsets;
  // Each interface is looked up at setting 0; if one is not found, the whole request is refused
  // before anything is sent.
  for (const std::uint8_t number : interface_numbers) {
    const auto offset = usbstack::ParseConfigurationDescriptorEx(
        configuration, 0, number, 0, usbstack::kAnyValue, usbstack::kAnyValue, usbstack::kAnyValue);
    if (!offset) return STATUS_INVALID_PARAMETER;
    offsets.push_back(*offset);
  }
  Pool::Ptr<Urb> request = usbstack::CreateConfigurationRequestEx(configuration, offsets);
  if (!request) return STATUS_INSUFFICIENT_RESOURCES;
  auto transfer = NewTransfer();
  transfer->urb = *request;
  const NTSTATUS status = Send(*transfer);
  // The handle and the interface list are kept only on success; SelectInterface and Pipe both
  // depend on them.
  if (NT_SUCCESS(status)) {
    configuration_handle_ = transfer->urb.configuration_handle;
    interfaces_ = transfer->urb.interfaces;
  }
  return status;
}

NTSTATUS TestHost::SelectInterface(std::uint8_t interface_number, std::uint8_t setting,
                                   std::size_t endpoints) {
  auto transfer = NewTransfer();
  Urb& urb = transfer->urb;
  // The header length grows by 24 per endpoint, so three endpoints give 56 + 72 = 128.
  urb.header.length = static_cast<std::uint16_t>(56 + 24 * endpoints);
  urb.header.function = UrbFunction::kSelectInterface;
  urb.configuration_handle = configuration_handle_;
  usbstack::InterfaceInformation block;
  block.length = usbstack::InterfaceInformation::LengthFor(endpoints);
  block.interface_number = interface_number;
  block.alternate_setting = setting;
  urb.interfaces.push_back(block);
  const NTSTATUS status = Send(*transfer);
  if (!NT_SUCCESS(status)) return status;
  // Replaces the stored block for that interface so that Pipe returns the new setting's pipes; an
  // interface missing from the list is not added.
  for (auto& known : interfaces_) {
    if (known.interface_number == interface_number) known = urb.interfaces.front();
  }
  return status;
}

NTSTATUS TestHost::PortStatus(std::uint32_t& bits) {
  auto transfer = NewTransfer();
  const NTSTATUS status = Send(*transfer, usbstack::kIoctlInternalUsbGetPortStatus);
  // Read even when the request failed; since the transfer is new, it stays 0 unless the request
  // wrote it.
  bits = transfer->port_status;
  return status;
}

NTSTATUS TestHost::ResetPort() {
  auto transfer = NewTransfer();
  return Send(*transfer, usbstack::kIoctlInternalUsbResetPort);
}

NTSTATUS TestHost::PipeRequest(UrbFunction function, usbstack::PipeHandle pipe) {
  auto transfer = NewTransfer();
  transfer->urb.header.function = function;
  transfer->urb.pipe_handle = pipe;
  return Send(*transfer);
}

NTSTATUS TestHost::EndpointStatus(std::uint16_t index, std::uint16_t& value) {
  auto transfer = NewTransfer();
  // Prefilled with 0xEE, so a completion that writes nothing shows up as 0xEEEE rather than as a
  // plausible status.
  std::uint8_t bytes[2] = {0xEE, 0xEE};
  transfer->urb.header.function = UrbFunction::kGetStatusFromEndpoint;
  transfer->urb.index = index;
  transfer->urb.transfer_buffer = bytes;
  transfer->urb.transfer_buffer_length = 2;
  const NTSTATUS status = Send(*transfer);
  value = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  return status;
}

std::unique_ptr<Transfer> TestHost::Isochronous(const usbstack::PipeInformation& pipe,
                                                std::size_t packets) const {
  auto transfer = NewTransfer();
  // Every packet gets the full maximum packet size at offset k * size; with 3072 bytes and 80
  // packets the buffer is 245760 bytes.
  const std::uint32_t size = pipe.maximum_packet_size;
  transfer->buffer.assign(packets * size, 0);
  transfer->packets.resize(packets);
  for (std::size_t k = 0; k < packets; ++k) {
    transfer->packets[k].offset = static_cast<std::uint32_t>(k * size);
    transfer->packets[k].length = size;
  }
  Urb& urb = transfer->urb;
  // The header length grows by 12 per packet, so 8 packets give 152 + 96 = 248.
  urb.header.length = static_cast<std::uint16_t>(152 + 12 * packets);
  urb.header.function = UrbFunction::kIsochTransfer;
  urb.pipe_handle = pipe.pipe_handle;
  urb.transfer_flags = usbstack::kShortTransferOk | usbstack::kStartIsoTransferAsap |
                       (pipe.IsIn() ? usbstack::kTransferDirectionIn : 0);
  urb.transfer_buffer = transfer->buffer.data();
  urb.transfer_buffer_length = static_cast<std::uint32_t>(transfer->buffer.size());
  urb.iso_packets = transfer->packets;
  return transfer;
}

std::unique_ptr<Transfer> TestHost::Bulk(const usbstack::PipeInformation& pipe,
                                         std::size_t length) const {
  auto transfer = NewTransfer();
  transfer->buffer.assign(length, 0);
  Urb& urb = transfer->urb;
  urb.header.length = kBulkUrbLength;
  urb.header.function = UrbFunction::kBulkOrInterruptTransfer;
  urb.pipe_handle = pipe.pipe_handle;
  // Short transfers are allowed, so a short packet can end a transfer successfully, as the bulk
  // tests expect.
  urb.transfer_flags =
      usbstack::kShortTransferOk | (pipe.IsIn() ? usbstack::kTransferDirectionIn : 0);
  urb.transfer_buffer = transfer->buffer.data();
  urb.transfer_buffer_length = static_cast<std::uint32_t>(length);
  return transfer;
}

std::optional<usbstack::PipeInformation> TestHost::Pipe(std::uint8_t endpoint) const {
  // Returns the first pipe with the address among the interfaces selected so far; before
  // SelectConfiguration succeeds, nothing is found.
  for (const auto& interface : interfaces_) {
    for (const auto& pipe : interface.pipes) {
      if (pipe.endpoint_address == endpoint) return pipe;
    }
  }
  return std::nullopt;
}

}  // namespace tvb::sim::testing
