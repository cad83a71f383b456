// A tiny driver side for the simulator tests: builds IRPs and URBs as the USB stack expects
// them, sends them with CallDriver and waits for their completion. Synchronous requests wait
// without a limit unless a time-out is given; stream transfers are started and waited for
// separately.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "platform/kernel/event.h"
#include "platform/usbstack/irp.h"
#include "platform/usbstack/lower_device.h"

namespace tvb::sim::testing {

// One request in flight: its IRP, URB, packet descriptors, buffer and completion.
struct Transfer {
  explicit Transfer(std::uint8_t stack_size) : irp(stack_size) {}

  usbstack::Irp irp;
  usbstack::Urb urb;
  std::vector<usbstack::IsoPacketDescriptor> packets;
  std::vector<std::uint8_t> buffer;
  std::uint32_t port_status = 0;
  Event done{Event::Type::kNotification};
  NTSTATUS status = STATUS_PENDING;  // the final status once done
  int completions = 0;
};

class TestHost {
 public:
  static constexpr std::uint16_t kVendorUrbLength = 136;
  static constexpr std::uint16_t kBulkUrbLength = 128;

  explicit TestHost(usbstack::LowerDevice& device) : device_(device) {}

  // Sends the transfer's URB (or port request when `ioctl` says so); returns CallDriver's
  // status.
  NTSTATUS Start(Transfer& transfer, std::uint32_t ioctl = usbstack::kIoctlInternalUsbSubmitUrb);
  // Waits for the completion; with a time-out, STATUS_TIMEOUT when it passed first.
  NTSTATUS Wait(Transfer& transfer, std::optional<std::int64_t> timeout_ms = std::nullopt);
  // Start and wait.
  NTSTATUS Send(Transfer& transfer, std::uint32_t ioctl = usbstack::kIoctlInternalUsbSubmitUrb);
  std::unique_ptr<Transfer> NewTransfer() const;

  NTSTATUS Vendor(std::uint8_t request, std::uint16_t value, std::uint16_t index, bool in,
                  std::span<std::uint8_t> data, std::uint32_t* transferred = nullptr);
  NTSTATUS WriteHost(std::uint16_t address, std::uint32_t value);
  NTSTATUS ReadHost(std::uint16_t address, std::uint32_t& value);
  NTSTATUS GetDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language,
                         std::uint32_t length, std::vector<std::uint8_t>& bytes);
  // Selects the configuration with every interface of `interface_numbers` at setting 0, as
  // the driver does; fills `interfaces` and the configuration handle.
  NTSTATUS SelectConfiguration(std::span<const std::uint8_t> configuration,
                               std::span<const std::uint8_t> interface_numbers);
  NTSTATUS SelectInterface(std::uint8_t interface_number, std::uint8_t setting,
                           std::size_t endpoints);
  NTSTATUS PortStatus(std::uint32_t& bits);
  NTSTATUS ResetPort();
  NTSTATUS PipeRequest(usbstack::UrbFunction function, usbstack::PipeHandle pipe);
  NTSTATUS EndpointStatus(std::uint16_t index, std::uint16_t& status);

  // Stream transfers, not yet started.
  std::unique_ptr<Transfer> Isochronous(const usbstack::PipeInformation& pipe,
                                        std::size_t packets) const;
  std::unique_ptr<Transfer> Bulk(const usbstack::PipeInformation& pipe, std::size_t length) const;

  // The pipe of an endpoint in the interfaces selected so far.
  std::optional<usbstack::PipeInformation> Pipe(std::uint8_t endpoint) const;
  usbstack::ConfigurationHandle configuration_handle() const { return configuration_handle_; }
  const std::vector<usbstack::InterfaceInformation>& interfaces() const { return interfaces_; }

 private:
  usbstack::LowerDevice& device_;
  usbstack::ConfigurationHandle configuration_handle_ = 0;
  std::vector<usbstack::InterfaceInformation> interfaces_;
};

}  // namespace tvb::sim::testing
