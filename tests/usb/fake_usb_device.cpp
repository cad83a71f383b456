// The scripted USB stack stand-in of the transport tests.
#include "tests/usb/fake_usb_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tvb::testing {

using usbstack::Irp;
using usbstack::Urb;
using usbstack::UrbFunction;

namespace {

// Appends a 16-bit field low byte first, as USB descriptors store it: 0x0200 becomes 0x00, 0x02.
void PutWord(std::vector<std::uint8_t>& bytes, std::uint16_t word) {
  bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(word >> 8));
}

// Counts distinct interface numbers, since each alternate setting repeats its interface's number;
// the six entries of BridgeLayout give 4.
std::uint8_t InterfaceCount(const std::vector<InterfaceSpec>& interfaces) {
  std::vector<std::uint8_t> numbers;
  for (const InterfaceSpec& interface : interfaces) {
    if (std::find(numbers.begin(), numbers.end(), interface.number) == numbers.end()) {
      numbers.push_back(interface.number);
    }
  }
  return static_cast<std::uint8_t>(numbers.size());
}

}  // namespace

std::vector<std::uint8_t> DeviceDescriptorBytes(const DeviceLayout& layout) {
  // 18 bytes: two header bytes, bcdUSB, four single bytes, three words, then the manufacturer,
  // product and serial string indexes and the configuration count.
  std::vector<std::uint8_t> bytes = {18, usbstack::kDescriptorDevice};
  PutWord(bytes, 0x0200);                             // bcdUSB
  bytes.insert(bytes.end(), {0xEF, 0x02, 0x01, 64});  // class, subclass, protocol, packet size
  PutWord(bytes, layout.vendor);
  PutWord(bytes, layout.product);
  PutWord(bytes, layout.bcd_device);
  bytes.insert(bytes.end(),
               {1, 2, layout.serial_index, static_cast<std::uint8_t>(layout.configurations.size())});
  return bytes;
}

std::vector<std::uint8_t> ConfigurationDescriptorBytes(
    std::uint8_t value, const std::vector<InterfaceSpec>& interfaces) {
  // Bytes 2 and 3 hold the total length and are patched after every interface and endpoint
  // descriptor is appended. Byte 5 is the configuration value that kSelectConfiguration later
  // reads back.
  std::vector<std::uint8_t> bytes = {
      9, usbstack::kDescriptorConfiguration, 0, 0, InterfaceCount(interfaces), value, 0, 0x80, 250};
  for (const InterfaceSpec& interface : interfaces) {
    bytes.insert(bytes.end(),
                 {9, usbstack::kDescriptorInterface, interface.number, interface.alternate,
                  static_cast<std::uint8_t>(interface.endpoints.size()), 0xFF, 0, 0, 0});
    for (const EndpointSpec& endpoint : interface.endpoints) {
      // The endpoint attributes byte is the numeric value of the PipeType, followed by the max
      // packet word and an interval of 1.
      bytes.insert(bytes.end(), {7, usbstack::kDescriptorEndpoint, endpoint.address,
                                 static_cast<std::uint8_t>(endpoint.type)});
      PutWord(bytes, endpoint.max_packet);
      bytes.push_back(1);
    }
  }
  // Total length as a little-endian word; one BridgeLayout configuration is 9 + 6 × 9 + 8 × 7 =
  // 119 bytes.
  bytes[2] = static_cast<std::uint8_t>(bytes.size() & 0xFF);
  bytes[3] = static_cast<std::uint8_t>(bytes.size() >> 8);
  return bytes;
}

std::vector<std::uint8_t> StringDescriptorBytes(const char* text) {
  // bLength is filled in after the text, and each character becomes a low byte and a zero high
  // byte, so "KB0123456789" yields 2 + 24 = 26 bytes. The length byte holds texts of up to 126
  // characters.
  std::vector<std::uint8_t> bytes = {0, usbstack::kDescriptorString};
  for (const char* c = text; *c != '\0'; ++c)
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c), 0});
  bytes[0] = static_cast<std::uint8_t>(bytes.size());
  return bytes;
}

usbstack::PipeHandle PipeHandleFor(std::uint8_t interface_number, std::uint8_t alternate,
                                   std::uint8_t endpoint_address) {
  // The 0x10000 base keeps the handle nonzero. For example, interface 2, alternate 1, endpoint
  // 0x84 gives 0x10000 + 0x2000 + 0x100 + 0x84 = 0x12184. The fields stay apart while interface
  // and alternate are below 16.
  return 0x10000u + (static_cast<usbstack::PipeHandle>(interface_number) << 12) +
         (static_cast<usbstack::PipeHandle>(alternate) << 8) + endpoint_address;
}

FakeUsbDevice::FakeUsbDevice(DeviceLayout layout) : layout_(std::move(layout)) {}

void FakeUsbDevice::SetScript(Script script) {
  std::lock_guard guard(mutex_);
  script_ = std::move(script);
}

NTSTATUS FakeUsbDevice::CallDriver(Irp& irp) {
  std::optional<Reply> reply;
  {
    std::lock_guard guard(mutex_);
    Request request;
    request.ioctl = irp.ioctl();
    if (irp.urb() != nullptr) {
      request.urb = *irp.urb();
      // Only outgoing transfers copy their data stage; an IN buffer holds nothing yet.
      const bool out = (irp.urb()->transfer_flags & usbstack::kTransferDirectionIn) == 0;
      if (out && irp.urb()->transfer_buffer != nullptr) {
        request.out_data.assign(irp.urb()->transfer_buffer,
                                irp.urb()->transfer_buffer + irp.urb()->transfer_buffer_length);
      }
    }
    if (script_) reply = script_(request, requests_.size());
    requests_.push_back(std::move(request));
  }
  const Reply chosen = reply.value_or(Reply{});
  switch (chosen.kind) {
    case Reply::Kind::kComplete: {
      // A failure status completes the IRP without touching its URB. A success first runs the
      // normal behaviour, whose status is what the caller sees.
      const NTSTATUS status = NT_SUCCESS(chosen.status) ? Serve(irp) : chosen.status;
      irp.Complete(status);
      return status;
    }
    case Reply::Kind::kPend: {
      {
        std::lock_guard guard(mutex_);
        // Only one IRP is held: a second kPend reply replaces the first.
        pending_ = &irp;
      }
      // The cancel routine clears pending_, so a later CompletePending finds nothing and does not
      // complete the IRP a second time.
      irp.SetCancelRoutine([this](Irp& cancelled) {
        {
          std::lock_guard inner(mutex_);
          pending_ = nullptr;
        }
        cancelled.Complete(STATUS_CANCELLED);
      });
      // Signalled only after pending_ and the cancel routine are in place, so a test woken in
      // WaitPending can complete or cancel the IRP at once.
      pended_.Set();
      return STATUS_PENDING;
    }
    case Reply::Kind::kPendUntilCancelled:
      // Not stored in pending_: only cancellation completes this IRP.
      irp.SetCancelRoutine([](Irp& cancelled) { cancelled.Complete(STATUS_CANCELLED); });
      return STATUS_PENDING;
  }
  return STATUS_UNSUCCESSFUL;
}

void FakeUsbDevice::WaitPending() {
  pended_.Wait();
}

Irp* FakeUsbDevice::Pending() const {
  std::lock_guard guard(mutex_);
  return pending_;
}

void FakeUsbDevice::CompletePending(NTSTATUS status) {
  Irp* irp = nullptr;
  {
    std::lock_guard guard(mutex_);
    // Taking the pointer out under the lock leaves completion to either this call or the cancel
    // routine.
    irp = std::exchange(pending_, nullptr);
  }
  if (irp == nullptr) return;
  // A false return means cancellation has begun, and the cancel routine completes the IRP with
  // STATUS_CANCELLED.
  if (!irp->SetCancelRoutine(nullptr)) return;  // being cancelled already
  irp->Complete(NT_SUCCESS(status) ? Serve(*irp) : status);
}

bool FakeUsbDevice::FillInterface(usbstack::InterfaceInformation& interface) const {
  // selected_configuration_ is an index, not a configuration value. An out-of-range index, as left
  // by a selected value of 0 wrapping, matches nothing.
  if (selected_configuration_ >= layout_.configurations.size()) return false;
  for (const InterfaceSpec& candidate : layout_.configurations[selected_configuration_]) {
    if (candidate.number != interface.interface_number ||
        candidate.alternate != interface.alternate_setting) {
      continue;
    }
    // The first spec matching both number and alternate setting fills the entry. The interface
    // handle carries only the number, so all alternate settings of one interface share it.
    interface.length = usbstack::InterfaceInformation::LengthFor(candidate.endpoints.size());
    interface.interface_handle = 0x2000u + candidate.number;
    interface.pipes.clear();
    for (const EndpointSpec& endpoint : candidate.endpoints) {
      usbstack::PipeInformation pipe;
      pipe.maximum_packet_size = endpoint.max_packet;
      pipe.endpoint_address = endpoint.address;
      pipe.interval = 1;
      pipe.pipe_type = endpoint.type;
      pipe.pipe_handle = PipeHandleFor(candidate.number, candidate.alternate, endpoint.address);
      pipe.maximum_transfer_size = 0x10000;
      interface.pipes.push_back(pipe);
    }
    return true;
  }
  return false;
}

NTSTATUS FakeUsbDevice::Serve(Irp& irp) {
  // The port-status ioctl has no URB; it copies the public port_status field, which is enabled and
  // connected by default.
  if (irp.ioctl() == usbstack::kIoctlInternalUsbGetPortStatus) {
    if (irp.port_status() != nullptr) *irp.port_status() = port_status;
    return STATUS_SUCCESS;
  }
  Urb* urb = irp.urb();
  if (urb == nullptr) return STATUS_SUCCESS;
  switch (urb->header.function) {
    case UrbFunction::kGetDescriptorFromDevice: {
      std::vector<std::uint8_t> bytes;
      if (urb->descriptor_type == usbstack::kDescriptorDevice) {
        bytes = DeviceDescriptorBytes(layout_);
      } else if (urb->descriptor_type == usbstack::kDescriptorConfiguration &&
                 urb->descriptor_index < layout_.configurations.size()) {
        bytes = ConfigurationDescriptorBytes(static_cast<std::uint8_t>(urb->descriptor_index + 1),
                                             layout_.configurations[urb->descriptor_index]);
      } else if (urb->descriptor_type == usbstack::kDescriptorString &&
                 layout_.strings.contains(urb->descriptor_index)) {
        bytes = layout_.strings.at(urb->descriptor_index);
      } else {
        return STATUS_UNSUCCESSFUL;
      }
      // A short buffer gets a prefix, and the length is cut to what was copied. A 9-byte read of a
      // configuration therefore returns only the header, with the total length in bytes 2 and 3.
      const std::size_t count = std::min<std::size_t>(bytes.size(), urb->transfer_buffer_length);
      std::memcpy(urb->transfer_buffer, bytes.data(), count);
      urb->transfer_buffer_length = static_cast<std::uint32_t>(count);
      return STATUS_SUCCESS;
    }
    case UrbFunction::kSelectConfiguration:
      if (urb->configuration_descriptor != nullptr) {
        // Byte 5 of the passed descriptor is the configuration value; a null descriptor keeps the
        // previous selection.
        selected_configuration_ = urb->configuration_descriptor[5] - 1u;
      }
      urb->configuration_handle = 0xC0000u + selected_configuration_;
      // FillInterface results are ignored here: entries that match nothing keep whatever the
      // caller put in them.
      for (usbstack::InterfaceInformation& interface : urb->interfaces) FillInterface(interface);
      return STATUS_SUCCESS;
    case UrbFunction::kSelectInterface:
      // Only the first interface entry is looked up; an unknown number or alternate setting
      // answers like a stalled request.
      if (urb->interfaces.empty() || !FillInterface(urb->interfaces[0])) {
        urb->header.status = usbstack::kUsbdStatusStallPid;
        return STATUS_UNSUCCESSFUL;
      }
      return STATUS_SUCCESS;
    case UrbFunction::kGetStatusFromEndpoint:
      // Bit 0 of the first byte reports a halt; the caller's buffer must hold at least two bytes.
      urb->transfer_buffer[0] = halted_endpoints.contains(static_cast<std::uint8_t>(urb->index));
      urb->transfer_buffer[1] = 0;
      urb->transfer_buffer_length = 2;
      return STATUS_SUCCESS;
    case UrbFunction::kVendorDevice:
      // IN requests are filled by cycling vendor_in_data, so the default {0xA5} fills every byte
      // with 0xA5. OUT data is only recorded, and the length is left as given.
      if ((urb->transfer_flags & usbstack::kTransferDirectionIn) != 0 && !vendor_in_data.empty()) {
        for (std::uint32_t i = 0; i < urb->transfer_buffer_length; ++i) {
          urb->transfer_buffer[i] = vendor_in_data[i % vendor_in_data.size()];
        }
      }
      return STATUS_SUCCESS;
    default:
      return STATUS_SUCCESS;
  }
}

std::vector<FakeUsbDevice::Request> FakeUsbDevice::Requests() const {
  std::lock_guard guard(mutex_);
  return requests_;
}

namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  // The width comes from digits: Hex(0x81, 2) gives "0x81" and Hex(0xF, 4) gives "0x000f".
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

}  // namespace

std::string FakeUsbDevice::Describe(const Request& request) {
  // The port ioctls are recognised by control code first; their recorded URB is a default one.
  if (request.ioctl == usbstack::kIoctlInternalUsbGetPortStatus) return "port-status";
  if (request.ioctl == usbstack::kIoctlInternalUsbResetPort) return "port-reset";
  const Urb& urb = request.urb;
  // Low byte of the pipe handle, which PipeHandleFor sets to the endpoint address.
  const std::string endpoint = Hex(static_cast<unsigned>(urb.pipe_handle & 0xFF), 2);
  switch (urb.header.function) {
    case UrbFunction::kGetDescriptorFromDevice:
      return "descriptor " + std::to_string(urb.descriptor_type) + "/" +
             std::to_string(urb.descriptor_index) + " " +
             std::to_string(urb.transfer_buffer_length);
    case UrbFunction::kSelectConfiguration:
      return "select-configuration";
    case UrbFunction::kSelectInterface:
      return "select-interface " + std::to_string(urb.interfaces.at(0).interface_number) + "/" +
             std::to_string(urb.interfaces.at(0).alternate_setting);
    case UrbFunction::kVendorDevice:
      return "vendor " + std::to_string(urb.request) + " " + Hex(urb.value, 4) + " " +
             Hex(urb.index, 4) + " " + std::to_string(urb.transfer_buffer_length);
    case UrbFunction::kGetStatusFromEndpoint:
      return "status " + Hex(urb.index, 2);
    case UrbFunction::kAbortPipe:
      return "abort " + endpoint;
    case UrbFunction::kSyncResetPipeAndClearStall:
      return "reset " + endpoint;
    case UrbFunction::kBulkOrInterruptTransfer:
      return "bulk " + endpoint;
    case UrbFunction::kIsochTransfer:
      return "isoch " + endpoint;
    case UrbFunction::kControlTransfer:
      return "control";
  }
  return "?";
}

std::vector<std::string> FakeUsbDevice::Trace() const {
  std::lock_guard guard(mutex_);
  std::vector<std::string> lines;
  for (const Request& request : requests_) lines.push_back(Describe(request));
  return lines;
}

std::vector<UrbFunction> FakeUsbDevice::Functions() const {
  std::lock_guard guard(mutex_);
  std::vector<UrbFunction> functions;
  for (const Request& request : requests_) {
    // Requests with any other control code, such as the port ioctls, are skipped.
    if (request.ioctl == usbstack::kIoctlInternalUsbSubmitUrb) {
      functions.push_back(request.urb.header.function);
    }
  }
  return functions;
}

std::size_t FakeUsbDevice::Count(UrbFunction function) const {
  // Goes through Functions, which takes the lock itself, so Count must not hold it.
  const std::vector<UrbFunction> functions = Functions();
  return static_cast<std::size_t>(std::count(functions.begin(), functions.end(), function));
}

std::size_t FakeUsbDevice::CountIoctl(std::uint32_t ioctl) const {
  std::lock_guard guard(mutex_);
  return static_cast<std::size_t>(
      std::count_if(requests_.begin(), requests_.end(),
                    [ioctl](const Request& request) { return request.ioctl == ioctl; }));
}

void FakeUsbDevice::ClearRequests() {
  std::lock_guard guard(mutex_);
  // Also restarts the request numbers a script receives, since they come from the size of this
  // list.
  requests_.clear();
}

}  // namespace tvb::testing
