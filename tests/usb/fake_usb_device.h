// A small scripted stand-in for the USB stack below the transport. By default it behaves like
// a plain device described by a DeviceLayout (descriptors, configurations, interface selection,
// a healthy port) and completes every request inline; a script hook can make chosen requests
// fail, pend until completed by the test, or pend until cancelled. It records every request.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/event.h"
#include "platform/kernel/nt_status.h"
#include "platform/usbstack/irp.h"
#include "platform/usbstack/lower_device.h"
#include "platform/usbstack/urb.h"
#include "platform/usbstack/usb_types.h"

namespace tvb::testing {

struct EndpointSpec {
  std::uint8_t address = 0x81;
  usbstack::PipeType type = usbstack::PipeType::kBulk;
  std::uint16_t max_packet = 512;
};

struct InterfaceSpec {
  std::uint8_t number = 0;
  std::uint8_t alternate = 0;
  std::vector<EndpointSpec> endpoints;
};

struct DeviceLayout {
  std::uint16_t vendor = 0x1D19;
  std::uint16_t product = 0x6109;
  std::uint16_t bcd_device = 0x0100;
  std::uint8_t serial_index = 3;
  std::vector<std::vector<InterfaceSpec>> configurations;
  std::map<std::uint8_t, std::vector<std::uint8_t>> strings;  // whole string descriptors
};

// Descriptor bytes as a device sends them.
std::vector<std::uint8_t> DeviceDescriptorBytes(const DeviceLayout& layout);
std::vector<std::uint8_t> ConfigurationDescriptorBytes(
    std::uint8_t value, const std::vector<InterfaceSpec>& interfaces);
// A string descriptor of ASCII text as UTF-16LE.
std::vector<std::uint8_t> StringDescriptorBytes(const char* text);

// The stack's pipe handle for an endpoint of an alternate setting (never 0).
usbstack::PipeHandle PipeHandleFor(std::uint8_t interface_number, std::uint8_t alternate,
                                   std::uint8_t endpoint_address);

class FakeUsbDevice : public usbstack::LowerDevice {
 public:
  struct Reply {
    enum class Kind { kComplete, kPend, kPendUntilCancelled };
    Kind kind = Kind::kComplete;
    NTSTATUS status = STATUS_SUCCESS;
  };
  // What the device saw: the control code, the URB as it arrived, and the data stage of an
  // outgoing transfer.
  struct Request {
    std::uint32_t ioctl = 0;
    usbstack::Urb urb;
    std::vector<std::uint8_t> out_data;
  };
  // Decides the reply to a request (numbered from 0 in arrival order); nullopt = the device's
  // normal behaviour.
  using Script = std::function<std::optional<Reply>(const Request& request, std::size_t number)>;

  explicit FakeUsbDevice(DeviceLayout layout);

  std::uint8_t StackSize() const override { return 2; }
  NTSTATUS CallDriver(usbstack::Irp& irp) override;

  void SetScript(Script script);
  // Waits until a kPend reply holds an IRP, then completes it (normal behaviour first when
  // the status is a success).
  void WaitPending();
  void CompletePending(NTSTATUS status);
  usbstack::Irp* Pending() const;

  std::uint32_t port_status = usbstack::kUsbdPortEnabled | usbstack::kUsbdPortConnected;
  // Endpoints whose GET_STATUS reports a halt.
  std::set<std::uint8_t> halted_endpoints;
  // The bytes a vendor IN request returns (repeated as needed).
  std::vector<std::uint8_t> vendor_in_data = {0xA5};

  std::vector<Request> Requests() const;
  // One short line per request: "descriptor 2/0 272", "select-configuration",
  // "select-interface 2/1", "vendor 12 0x000f 0x0074 4", "status 0x81", "abort 0x81",
  // "reset 0x81", "bulk 0x85", "isoch 0x84", "control", "port-status", "port-reset".
  std::vector<std::string> Trace() const;
  static std::string Describe(const Request& request);
  std::vector<usbstack::UrbFunction> Functions() const;  // URB requests only, in order
  std::size_t Count(usbstack::UrbFunction function) const;
  std::size_t CountIoctl(std::uint32_t ioctl) const;
  void ClearRequests();

 private:
  // The normal behaviour: fills the URB or the port status as a device would.
  NTSTATUS Serve(usbstack::Irp& irp);
  bool FillInterface(usbstack::InterfaceInformation& interface) const;

  DeviceLayout layout_;
  std::uint32_t selected_configuration_ = 0;
  mutable std::mutex mutex_;
  Script script_;
  std::vector<Request> requests_;
  usbstack::Irp* pending_ = nullptr;
  Event pended_{Event::Type::kSynchronization};
};

}  // namespace tvb::testing
