// The USB transport: descriptors, configuration, synchronous requests with time-out and
// recovery, vendor requests, port checks and the streaming transfers.
#include "usb/usb_transport.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/kernel/irql.h"
#include "platform/usbstack/usb_descriptors.h"
#include "platform/usbstack/usbd_configuration.h"
#include "usb/urb_builder.h"

namespace tvb {

using usbstack::InterfaceInformation;
using usbstack::Irp;
using usbstack::PipeInformation;
using usbstack::PipeType;
using usbstack::Urb;
using usbstack::UrbFunction;

namespace {

// The first read of a configuration: 265 bytes rounded up to a multiple of 8. Most
// configurations fit; a longer one is read again whole.
constexpr std::size_t kFirstConfigurationRead = 272;
// The language ID sent with both serial-number string requests; no other language is tried.
constexpr std::uint16_t kLanguageEnglishUs = 0x0409;
// A string descriptor's length field is one byte, so a 255-byte array holds any string descriptor
// in full.
constexpr std::size_t kMaxStringDescriptor = 255;

// Rounds up to a multiple of 8: 265 gives (265 + 7) & ~7 = 272, and 272 stays 272.
std::size_t RoundUpTo8(std::size_t bytes) {
  return (bytes + 7) & ~std::size_t{7};
}

// The statuses with which the stack says that the device has left the bus.
bool IsRemoval(NTSTATUS status) {
  return status == STATUS_DEVICE_NOT_CONNECTED || status == STATUS_NO_SUCH_DEVICE;
}

// The functions that a pending error makes the transport recover for before sending them.
bool IsRecoverable(UrbFunction function) {
  return function == UrbFunction::kControlTransfer ||
         function == UrbFunction::kSyncResetPipeAndClearStall ||
         function == UrbFunction::kBulkOrInterruptTransfer ||
         function == UrbFunction::kIsochTransfer;
}

// USBD_SUCCESS: a URB's own status.
bool UsbdSuccess(std::int32_t status) {
  // Zero and every positive URB status count as success; only negative values are failures.
  return status >= 0;
}

}  // namespace

// The stack depth is read once here and used for every IRP the transport allocates: the control
// IRP and each port-request IRP.
UsbTransport::UsbTransport(usbstack::LowerDevice& lower, std::uint32_t tuner_type)
    : lower_(lower), stack_size_(lower.StackSize()), tuner_type_(tuner_type) {}

usbstack::DeviceDescriptor UsbTransport::Device() const {
  // Before ReadDescriptors has filled the array, or when it cannot be parsed, a
  // default-constructed descriptor is used instead.
  return usbstack::DeviceDescriptor::Parse(device_descriptor_)
      .value_or(usbstack::DeviceDescriptor{});
}

tvb::RevisionWord UsbTransport::RevisionWord() const {
  // Until Start has read the descriptors, and again after Stop, a default RevisionWord is returned
  // instead of reading bcdDevice.
  if (!descriptors_read_.load()) return tvb::RevisionWord();
  return tvb::RevisionWord(Device().bcd_device);
}

std::uint16_t UsbTransport::VendorId() const {
  return Device().vendor_id;
}

std::uint16_t UsbTransport::ProductId() const {
  return Device().product_id;
}

// ---------------------------------------------------------------------------------------------
// Start, stop and descriptors

NTSTATUS UsbTransport::Start() {
  // The lock is recursive because SelectConfiguration and SendUrb take it again on the same thread
  // while Start holds it.
  std::lock_guard guard(transport_lock_);
  // A repeated Start returns success without reading the descriptors again.
  if (initialized_) return STATUS_SUCCESS;
  // The control IRP is made once and reused by every synchronous request; Stop keeps it, so a
  // restart allocates nothing here.
  if (!control_irp_) {
    control_irp_ = Pool::Make<Irp>(kDriverPoolTag, stack_size_);
    if (!control_irp_) return STATUS_INSUFFICIENT_RESOURCES;
  }
  // Clears any error left from before Stop, since the pipes it concerned are about to be released.
  error_pending_ = false;
  // A start that failed half-way may have left descriptors behind.
  ReleaseDescriptors();
  // Any failure while reading descriptors or selecting the configuration is reported as
  // STATUS_INSUFFICIENT_RESOURCES, whatever the stack returned.
  if (!NT_SUCCESS(ReadDescriptors())) return STATUS_INSUFFICIENT_RESOURCES;
  // Set before SelectConfiguration, which numbers the interfaces through RevisionWord and would
  // otherwise get the default revision.
  descriptors_read_ = true;
  if (!NT_SUCCESS(SelectConfiguration(configuration_index_))) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  // SelectConfiguration can return the stack's success while the URB's own status failed, leaving
  // interfaces_ empty; this check catches that case.
  if (!configurations_ || !interfaces_) return STATUS_UNSUCCESSFUL;
  // Cleared again because a request made during start-up may have set it.
  error_pending_ = false;
  initialized_ = true;
  return STATUS_SUCCESS;
}

void UsbTransport::Stop() {
  std::lock_guard guard(transport_lock_);
  ReleaseDescriptors();
  initialized_ = false;
  // From here RevisionWord falls back to the default until the next Start.
  descriptors_read_ = false;
}

void UsbTransport::ReleaseDescriptors() {
  // Both arrays are emptied; afterwards ConfigurationBytes returns an empty span and FindPipe
  // returns null.
  interfaces_.Reset();
  configurations_.Reset();
}

NTSTATUS UsbTransport::ReadDescriptors() {
  std::uint32_t transferred = 0;
  NTSTATUS status =
      ReadDescriptor(usbstack::kDescriptorDevice, 0, 0, device_descriptor_, transferred);
  if (!NT_SUCCESS(status)) return status;

  // The count comes from the descriptor just read; with 3 configurations the loop reads indexes 0,
  // 1 and 2.
  const std::uint8_t count = Device().num_configurations;
  configurations_ = PoolArray<PoolArray<std::uint8_t>>::Make(count);
  if (!configurations_) return STATUS_INSUFFICIENT_RESOURCES;
  // A configuration that cannot be read leaves its slot empty; the last read decides.
  for (std::uint8_t i = 0; i < count; ++i) status = ReadConfiguration(i, configurations_[i]);
  // A failure on configuration 0 followed by a success on 1 returns success with slot 0 empty, and
  // SelectConfiguration refuses an empty slot.
  return status;
}

NTSTATUS UsbTransport::ReadConfiguration(std::uint8_t index, PoolArray<std::uint8_t>& slot) {
  // The first read uses 272 bytes; ReadDescriptor clips the reported length to this size.
  PoolArray<std::uint8_t> buffer = PoolArray<std::uint8_t>::Make(kFirstConfigurationRead);
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
  std::uint32_t transferred = 0;
  NTSTATUS status =
      ReadDescriptor(usbstack::kDescriptorConfiguration, index, 0, buffer.span(), transferred);
  if (!NT_SUCCESS(status)) return status;

  // wTotalLength from the header; when the header cannot be parsed, the default descriptor's
  // total_length decides whether a reread follows.
  const std::uint16_t total_length = usbstack::ConfigurationDescriptor::Parse(buffer.span())
                                         .value_or(usbstack::ConfigurationDescriptor{})
                                         .total_length;
  // The descriptor is read again only when bytes came back and the full length exceeds the first
  // buffer; a total of 300 bytes gets a new 304-byte buffer, read again from the start.
  if (transferred != 0 && total_length > buffer.size()) {
    buffer = PoolArray<std::uint8_t>::Make(RoundUpTo8(total_length));
    if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
    status =
        ReadDescriptor(usbstack::kDescriptorConfiguration, index, 0, buffer.span(), transferred);
    if (!NT_SUCCESS(status)) return status;
  }
  // The slot keeps the whole buffer, which can be longer than wTotalLength.
  slot = std::move(buffer);
  return STATUS_SUCCESS;
}

NTSTATUS UsbTransport::ReadDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language,
                                      std::span<std::uint8_t> buffer, std::uint32_t& transferred) {
  Urb urb;
  BuildDescriptorRequest(urb, type, index, language, buffer);
  const NTSTATUS status = SubmitUrb(urb);
  // transferred is set even when the request fails, and it never exceeds the buffer even if the
  // stack reports more.
  transferred = std::min(urb.transfer_buffer_length, static_cast<std::uint32_t>(buffer.size()));
  return status;
}

std::span<const std::uint8_t> UsbTransport::ConfigurationBytes(std::uint32_t index) const {
  // A missing array or an index past the end yields an empty span.
  if (!configurations_ || index >= configurations_.size()) return {};
  return configurations_[index].span();
}

NTSTATUS UsbTransport::ReadSerialNumber(std::span<std::uint8_t, kSerialNumberBytes> buffer,
                                        std::uint32_t& byte_count) {
  byte_count = 0;
  // Index 0 means the device has no serial-number string; that case is reported as
  // STATUS_INSUFFICIENT_RESOURCES.
  const std::uint8_t string_index = Device().serial_number_index;
  if (string_index == 0) return STATUS_INSUFFICIENT_RESOURCES;

  std::array<std::uint8_t, kMaxStringDescriptor> descriptor{};
  std::uint32_t transferred = 0;
  // Only the first 4 bytes are read at first, to learn bLength from byte 0 before the full read.
  NTSTATUS status = ReadDescriptor(usbstack::kDescriptorString, string_index, kLanguageEnglishUs,
                                   std::span(descriptor).first(4), transferred);
  if (!NT_SUCCESS(status)) return status;
  const std::uint8_t length = descriptor[0];
  // Shorter than its own two-byte header: there is no string to copy.
  if (transferred < 2 || length < 2) return STATUS_DEVICE_DATA_ERROR;

  // The second read asks for exactly bLength bytes; bLength is at most 255, so it always fits the
  // array.
  status = ReadDescriptor(usbstack::kDescriptorString, string_index, kLanguageEnglishUs,
                          std::span(descriptor).first(length), transferred);
  if (!NT_SUCCESS(status)) return status;
  if (transferred < 2) return STATUS_DEVICE_DATA_ERROR;
  // The 2-byte header is skipped and the body is clipped to 32 bytes: a 66-byte descriptor has a
  // 64-byte body, of which 32 bytes are copied.
  const std::size_t body = std::min<std::size_t>(transferred - 2, buffer.size());
  std::copy_n(descriptor.begin() + 2, body, buffer.begin());
  byte_count = static_cast<std::uint32_t>(body);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Interfaces and pipes

const PipeInformation* UsbTransport::FindPipe(InterfaceEntry entry,
                                              std::uint32_t pipe_index) const {
  // The pointer points into interfaces_ and is valid only until SelectConfiguration,
  // SelectAlternateSetting or Stop replaces that array or slot.
  if (!interfaces_ || entry.index >= interfaces_.size()) return nullptr;
  const std::optional<InterfaceInformation>& slot = interfaces_[entry.index];
  if (!slot || pipe_index >= slot->pipes.size()) return nullptr;
  return &slot->pipes[pipe_index];
}

std::optional<PipeInformation> UsbTransport::GetPipeInformation(InterfaceEntry entry,
                                                                std::uint32_t pipe_index) const {
  // A copy is returned, so the caller's data survives a later reconfiguration.
  const PipeInformation* pipe = FindPipe(entry, pipe_index);
  if (pipe == nullptr) return std::nullopt;
  return *pipe;
}

std::optional<InterfaceInformation> UsbTransport::GetInterfaceInformation(
    InterfaceEntry entry) const {
  if (!interfaces_ || entry.index >= interfaces_.size()) return std::nullopt;
  // An interface that the stack did not return comes back as an empty optional.
  return interfaces_[entry.index];
}

// ---------------------------------------------------------------------------------------------
// Configuration and alternate settings

NTSTATUS UsbTransport::SelectConfiguration(std::uint32_t index) {
  std::lock_guard guard(transport_lock_);
  if (!configurations_) return STATUS_UNSUCCESSFUL;
  // An index past the end falls back to 0; if configuration 0 is missing too, the next check
  // fails.
  if (index >= configurations_.size()) index = 0;
  // An empty slot means that configuration could not be read.
  if (index >= configurations_.size() || !configurations_[index]) return STATUS_UNSUCCESSFUL;
  const std::span<const std::uint8_t> configuration = configurations_[index].span();
  const std::uint8_t interface_count = usbstack::ConfigurationDescriptor::Parse(configuration)
                                           .value_or(usbstack::ConfigurationDescriptor{})
                                           .num_interfaces;

  // Alternate setting 0 of every interface, numbered by the bridge's revision. Like the
  // support library's list, it ends at the first interface that is not there.
  PoolArray<std::size_t> list = PoolArray<std::size_t>::Make(interface_count + std::size_t{1});
  if (!list) {
    interfaces_.Reset();
    return STATUS_UNSUCCESSFUL;
  }
  // The revision maps each interface entry to the number the device uses; entry k is looked up by
  // that number with alternate setting 0.
  const tvb::RevisionWord revision = RevisionWord();
  std::size_t listed = 0;
  for (std::uint32_t k = 0; k < interface_count; ++k) {
    const std::optional<std::size_t> offset = usbstack::ParseConfigurationDescriptorEx(
        configuration, 0, static_cast<int>(revision.InterfaceNumberOf(InterfaceEntry{k})), 0,
        usbstack::kAnyValue, usbstack::kAnyValue, usbstack::kAnyValue);
    // With 3 interfaces where the second is not found, only the first offset is listed and the
    // request covers one interface.
    if (!offset) break;
    list[listed++] = *offset;
  }
  const Pool::Ptr<Urb> urb =
      usbstack::CreateConfigurationRequestEx(configuration, list.span().first(listed));
  // A request that cannot be built is reported as no resources; interfaces_ and the handle keep
  // their old contents.
  if (!urb) return STATUS_INSUFFICIENT_RESOURCES;

  const NTSTATUS status = SubmitUrb(*urb);
  // On any failure the old interfaces and handle stay; the stack's status is returned, and it is a
  // success when only the URB's own status failed.
  if (!NT_SUCCESS(status) || !UsbdSuccess(urb->header.status)) return status;
  interfaces_.Reset();
  // One slot per interface in the descriptor; slots beyond those the stack returned stay empty.
  interfaces_ = PoolArray<std::optional<InterfaceInformation>>::Make(interface_count);
  if (!interfaces_) return STATUS_INSUFFICIENT_RESOURCES;
  configuration_index_ = index;
  // Every later select-interface request needs this handle.
  configuration_handle_ = urb->configuration_handle;
  const std::size_t returned = std::min(urb->interfaces.size(), interfaces_.size());
  for (std::size_t k = 0; k < returned; ++k) interfaces_[k] = urb->interfaces[k];
  return status;
}

NTSTATUS UsbTransport::SelectAlternateSetting(InterfaceEntry entry,
                                              std::uint8_t alternate_setting) {
  std::lock_guard guard(transport_lock_);
  if (!interfaces_ || entry.index >= interfaces_.size() || !interfaces_[entry.index]) {
    return STATUS_UNSUCCESSFUL;
  }
  // The configuration searched is the one last selected, looked up again through
  // configuration_index_.
  const std::span<const std::uint8_t> configuration = ConfigurationBytes(configuration_index_);
  const std::uint32_t number = RevisionWord().InterfaceNumberOf(entry);
  const auto find = [&](int setting) {
    return usbstack::ParseConfigurationDescriptorEx(configuration, 0, static_cast<int>(number),
                                                    setting, usbstack::kAnyValue,
                                                    usbstack::kAnyValue, usbstack::kAnyValue);
  };
  // An interface without a second setting has only its one setting 0, already selected.
  if (!find(1)) return alternate_setting == 0 ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
  // The requested setting is looked up under the interface number that the revision gives for this
  // entry.
  const std::optional<std::size_t> offset = find(alternate_setting);
  if (!offset) return STATUS_UNSUCCESSFUL;
  const std::optional<usbstack::InterfaceDescriptor> interface =
      usbstack::InterfaceDescriptor::Parse(configuration.subspan(*offset));
  if (!interface) return STATUS_UNSUCCESSFUL;

  const Pool::Ptr<Urb> urb = Pool::Make<Urb>(kDriverPoolTag);
  if (!urb) return STATUS_INSUFFICIENT_RESOURCES;
  // The interface number and endpoint count come from the descriptor of the requested setting, not
  // from the stored interface information.
  BuildSelectInterface(*urb, configuration_handle_, interface->interface_number, alternate_setting,
                       interface->num_endpoints);
  const NTSTATUS status = SubmitUrb(*urb);
  // Only a fully successful request replaces the slot; otherwise the pipe information of the
  // earlier setting stays.
  if (NT_SUCCESS(status) && UsbdSuccess(urb->header.status) && !urb->interfaces.empty()) {
    interfaces_[entry.index] = urb->interfaces.front();
  }
  return status;
}

// ---------------------------------------------------------------------------------------------
// Synchronous submission

NTSTATUS UsbTransport::SubmitUrb(Urb& urb) {
  // After a removal nothing is sent and no recovery is tried.
  if (device_gone_) return STATUS_DEVICE_NOT_CONNECTED;
  // Other functions, the vendor requests among them, go out as they are and leave the
  // pending error for a transfer that can recover.
  if (error_pending_ && IsRecoverable(urb.header.function)) {
    // Recovery sends through SendUrb or port requests, never through SubmitUrb, so it cannot start
    // another recovery.
    const NTSTATUS recovery = Recover(urb.header.function);
    if (!NT_SUCCESS(recovery)) {
      if (IsRemoval(recovery)) device_gone_ = true;
      // A failed recovery is still passed over when the port check succeeds: the error is cleared
      // and the request goes out anyway.
      if (!NT_SUCCESS(CheckPort())) return STATUS_DEVICE_DATA_ERROR;
    }
    error_pending_ = false;
  }
  return SendUrb(urb);
}

// Returns the status of the last recovery action. Control requests and pipe resets need a
// working port; bulk transfers the first two pipes of the first interface entry, isochronous
// transfers its third.
NTSTATUS UsbTransport::Recover(UrbFunction function) {
  constexpr InterfaceEntry kFirstEntry{0};
  switch (function) {
    case UrbFunction::kBulkOrInterruptTransfer:
      // The result of recovering pipe 0 is dropped; only pipe 1's result decides.
      RecoverPipe(0, kFirstEntry);
      return RecoverPipe(1, kFirstEntry);
    case UrbFunction::kIsochTransfer:
      return RecoverPipe(2, kFirstEntry);
    default:
      return CheckPort();
  }
}

// A pipe whose endpoint is halted, or whose status cannot be read, is aborted and reset; the
// result is that of the last action taken.
NTSTATUS UsbTransport::RecoverPipe(std::uint32_t pipe_index, InterfaceEntry entry) {
  bool halted = false;
  // A pipe that reports no halt needs nothing; a halted pipe or a failed query leads to an abort
  // and then a reset.
  if (NT_SUCCESS(QueryEndpoint(pipe_index, entry, halted)) && !halted) return STATUS_SUCCESS;
  // The abort result is ignored; the abort ends the requests still queued on the pipe before it is
  // reset.
  AbortPipe(pipe_index, entry);
  return ResetPipe(pipe_index, entry);
}

NTSTATUS UsbTransport::SendUrb(Urb& urb) {
  // Unlike SubmitUrb, a removed device gives STATUS_DEVICE_DATA_ERROR here, and error_pending_ is
  // left unchanged.
  if (device_gone_) return STATUS_DEVICE_DATA_ERROR;
  if (!control_irp_) return STATUS_INSUFFICIENT_RESOURCES;
  // The wait below needs passive level; at a raised IRQL the request fails without anything being
  // sent.
  if (CurrentIrql() > Irql::kPassive) return STATUS_UNSUCCESSFUL;

  // The lock serialises the use of the single control IRP and its event.
  std::lock_guard guard(transport_lock_);
  // Prepares the IRP for another request; the previous completion kept it away from the I/O
  // manager, so it is still the transport's.
  control_irp_->Reuse();
  control_irp_->SetNextInternalControl(usbstack::kIoctlInternalUsbSubmitUrb, &urb, nullptr);
  const NTSTATUS status =
      CallAndWait(*control_irp_, control_done_, Timeout::RelativeMs(kRequestTimeoutMs));
  if (IsRemoval(status)) device_gone_ = true;
  // A data error, a time-out or a lost connection makes the next recoverable request run the
  // recovery step first.
  if (status == STATUS_DEVICE_DATA_ERROR || status == STATUS_IO_TIMEOUT ||
      status == STATUS_DEVICE_NOT_CONNECTED) {
    error_pending_ = true;
  }
  return status;
}

NTSTATUS UsbTransport::CallAndWait(Irp& irp, Event& done, std::optional<Timeout> limit) {
  // Cleared before the call, so that a signal left from an earlier request is not taken for this
  // one's completion.
  done.Clear();
  irp.SetCompletionRoutine([&done](Irp&) {
    done.Set();
    // The IRP belongs to the transport: the I/O manager must leave it alone.
    return STATUS_MORE_PROCESSING_REQUIRED;
  });
  const NTSTATUS status = lower_.CallDriver(irp);
  // Any status other than pending means the call finished at once, and that status is returned.
  if (status != STATUS_PENDING) return status;
  if (done.Wait(limit) == STATUS_TIMEOUT) {
    // The stack still holds the IRP: take it back before anyone reuses it.
    irp.Cancel();
    // Waits with no limit until the cancelled IRP's completion has run, so the IRP is back before
    // it can be reused.
    done.Wait();
    return STATUS_IO_TIMEOUT;
  }
  // The final status comes from the IRP's I/O status block, which the stack filled before the
  // completion signalled.
  return irp.io_status().status;
}

// ---------------------------------------------------------------------------------------------
// Port and pipe recovery primitives

NTSTATUS UsbTransport::CheckPort() {
  std::uint32_t port_status = 0;
  // The stack writes the port status word through the pointer passed with the IRP.
  const NTSTATUS status = SendPortRequest(usbstack::kIoctlInternalUsbGetPortStatus, &port_status);
  if (!NT_SUCCESS(status)) return status;
  const bool enabled = (port_status & usbstack::kUsbdPortEnabled) != 0;
  const bool connected = (port_status & usbstack::kUsbdPortConnected) != 0;
  // An enabled port, or a port with nothing connected, needs no reset; only a port that is
  // connected but disabled is reset.
  if (enabled || !connected) return STATUS_SUCCESS;
  return SendPortRequest(usbstack::kIoctlInternalUsbResetPort, nullptr);
}

NTSTATUS UsbTransport::SendPortRequest(std::uint32_t ioctl, std::uint32_t* port_status) {
  // Each port request gets its own IRP and event instead of the control IRP, so it does not depend
  // on transport_lock_.
  Pool::Ptr<Irp> irp = Pool::Make<Irp>(kDriverPoolTag, stack_size_);
  if (!irp) return STATUS_INSUFFICIENT_RESOURCES;
  irp->SetNextInternalControl(ioctl, nullptr, port_status);
  Event done(Event::Type::kNotification);
  // No limit: the wait lasts until the stack completes the port request.
  return CallAndWait(*irp, done, std::nullopt);
}

NTSTATUS UsbTransport::GetEndpointStatus(std::uint32_t pipe_index, InterfaceEntry entry) {
  bool halted = false;
  // The halt flag is dropped; only whether the query worked is reported.
  return QueryEndpoint(pipe_index, entry, halted);
}

NTSTATUS UsbTransport::QueryEndpoint(std::uint32_t pipe_index, InterfaceEntry entry, bool& halted) {
  halted = false;
  const PipeInformation* pipe = FindPipe(entry, pipe_index);
  if (pipe == nullptr) return STATUS_UNSUCCESSFUL;
  std::array<std::uint8_t, 2> status_word{};
  Urb urb;
  BuildEndpointStatusRequest(urb, pipe->endpoint_address, status_word);
  // Sent with SendUrb directly, because RecoverPipe calls this during recovery and it must not
  // trigger another.
  const NTSTATUS status = SendUrb(urb);
  // Bit 0 of an endpoint's status word is its halt feature.
  halted = NT_SUCCESS(status) && urb.transfer_buffer_length >= 1 && (status_word[0] & 0x1) != 0;
  return status;
}

NTSTATUS UsbTransport::AbortPipe(std::uint32_t pipe_index, InterfaceEntry entry) {
  return SendPipeRequest(UrbFunction::kAbortPipe, pipe_index, entry);
}

NTSTATUS UsbTransport::ResetPipe(std::uint32_t pipe_index, InterfaceEntry entry) {
  return SendPipeRequest(UrbFunction::kSyncResetPipeAndClearStall, pipe_index, entry);
}

NTSTATUS UsbTransport::SendPipeRequest(UrbFunction function, std::uint32_t pipe_index,
                                       InterfaceEntry entry) {
  const PipeInformation* pipe = FindPipe(entry, pipe_index);
  if (pipe == nullptr) return STATUS_UNSUCCESSFUL;
  Urb urb;
  // Abort and reset use the pipe handle from the stored interface information.
  BuildPipeRequest(urb, function, pipe->pipe_handle);
  return SendUrb(urb);
}

// ---------------------------------------------------------------------------------------------
// Vendor requests

NTSTATUS UsbTransport::SendVendorRequest(const VendorRequest& request) {
  Pool::Ptr<Urb> urb = Pool::Make<Urb>(kDriverPoolTag);
  if (!urb) return STATUS_INSUFFICIENT_RESOURCES;
  // Boards with TunerType 26 get one attempt; every other board gets up to four.
  const int attempts = tuner_type_ == kSingleAttemptTunerType ? 1 : kVendorRequestAttempts;
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    // Built afresh each time: the stack writes the transferred length back into the block.
    BuildVendorRequest(*urb, request);
    // Attempts stop at the first success; when all of them fail, the last failure status is
    // returned.
    status = SubmitUrb(*urb);
    if (NT_SUCCESS(status)) break;
  }
  return status;
}

// ---------------------------------------------------------------------------------------------
// Streaming transfers

NTSTATUS UsbTransport::SubmitStreamTransfer(std::uint32_t pipe_index, InterfaceEntry entry,
                                            std::span<std::uint8_t> buffer,
                                            StreamTransferContext& context) {
  // Removal is checked before the pipe lookup and before any callback.
  if (device_gone_) return STATUS_DEVICE_NOT_CONNECTED;
  const PipeInformation* pipe = FindPipe(entry, pipe_index);
  if (pipe == nullptr) return STATUS_UNSUCCESSFUL;
  switch (pipe->pipe_type) {
    case PipeType::kIsochronous:
      return SubmitIsochronous(*pipe, pipe_index, entry, buffer, context);
    case PipeType::kBulk:
    case PipeType::kInterrupt:
      return SubmitBulk(*pipe, pipe_index, entry, buffer, context);
    case PipeType::kControl:
      break;
  }
  // On a control pipe a pending error returns a data error without calling the callback.
  if (error_pending_) return STATUS_DEVICE_DATA_ERROR;
  // No streaming on the control pipe: the transfer comes back at once, refused.
  if (context.callback != nullptr) {
    context.callback(context.user_data, STATUS_UNSUCCESSFUL,
                     static_cast<std::uint32_t>(buffer.size()), &context);
  }
  return STATUS_UNSUCCESSFUL;
}

NTSTATUS UsbTransport::SubmitIsochronous(const PipeInformation& pipe, std::uint32_t pipe_index,
                                         InterfaceEntry entry, std::span<std::uint8_t> buffer,
                                         StreamTransferContext& context) {
  // Isochronous buffers are split into packets of the pipe's maximum packet size.
  const std::uint32_t packet_size = pipe.maximum_packet_size;
  if (pipe.pipe_handle == 0 || packet_size == 0) return STATUS_UNSUCCESSFUL;
  // Whole packets only: the rest of the buffer is not used.
  const std::size_t whole_packets = buffer.size() / packet_size;
  if (context.irp == nullptr || context.urb == nullptr ||
      whole_packets > context.packet_room.size() || whole_packets > kMaxIsochPackets) {
    return STATUS_INVALID_PARAMETER;
  }
  const auto packets = static_cast<std::uint32_t>(whole_packets);
  // With an error pending this pipe is recovered first, and a failed recovery refuses the transfer
  // with a data error.
  if (error_pending_ && !NT_SUCCESS(RecoverPipe(pipe_index, entry))) {
    return STATUS_DEVICE_DATA_ERROR;
  }
  BuildIsochTransfer(*context.urb, pipe, buffer.data(), context.packet_room.first(packets));
  // The context records the transport, pipe and entry so that the static completion routine can
  // reach them.
  context.transport = this;
  context.pipe_index = pipe_index;
  context.entry = entry;
  // The expected length covers whole packets only: 3 packets of 256 bytes give 768.
  context.expected_length = packets * packet_size;
  return CallStreamIrp(context, &UsbTransport::IsochronousCompletion);
}

NTSTATUS UsbTransport::SubmitBulk(const PipeInformation& pipe, std::uint32_t pipe_index,
                                  InterfaceEntry entry, std::span<std::uint8_t> buffer,
                                  StreamTransferContext& context) {
  if (pipe.pipe_handle == 0) return STATUS_UNSUCCESSFUL;
  // The URB's length field is 32-bit, so larger buffers are refused.
  if (context.irp == nullptr || context.urb == nullptr || buffer.size() > UINT32_MAX) {
    return STATUS_INVALID_PARAMETER;
  }
  if (error_pending_ && !NT_SUCCESS(RecoverPipe(pipe_index, entry))) {
    return STATUS_DEVICE_DATA_ERROR;
  }
  BuildBulkTransfer(*context.urb, pipe, buffer);
  context.transport = this;
  context.pipe_index = pipe_index;
  context.entry = entry;
  context.expected_length = static_cast<std::uint32_t>(buffer.size());
  return CallStreamIrp(context, &UsbTransport::BulkCompletion);
}

NTSTATUS UsbTransport::CallStreamIrp(StreamTransferContext& context, CompletionHandler completion) {
  Irp& irp = *context.irp;
  // The IRP belongs to the context and is reused here; the context must not be submitted again
  // before its completion has run.
  irp.Reuse();
  irp.SetNextInternalControl(usbstack::kIoctlInternalUsbSubmitUrb, context.urb, nullptr);
  StreamTransferContext* owner = &context;
  // The routine carries the context and the static handler; the lower driver's answer, normally
  // STATUS_PENDING, is returned without waiting.
  irp.SetCompletionRoutine([owner, completion](Irp& done) { return completion(done, owner); });
  return lower_.CallDriver(irp);
}

NTSTATUS UsbTransport::IsochronousCompletion(Irp& irp, StreamTransferContext* context) {
  if (context == nullptr) return STATUS_UNSUCCESSFUL;
  // Short and missed packets still count; the first real failure ends the payload.
  std::uint32_t received = 0;
  NTSTATUS status = STATUS_SUCCESS;
  // Underrun and not-accessed packets add their reported length, which can be short or zero; the
  // first other failure stops the count and becomes the status.
  for (const usbstack::IsoPacketDescriptor& packet : context->urb->iso_packets) {
    const bool accepted = UsbdSuccess(packet.status) ||
                          packet.status == usbstack::kUsbdStatusDataUnderrun ||
                          packet.status == usbstack::kUsbdStatusIsoNotAccessedByHw;
    if (!accepted) {
      status = packet.status;
      break;
    }
    received += packet.length;
  }
  // The received count goes into the IRP's information field before the callback runs.
  irp.io_status().information = received;
  if (context->callback != nullptr) {
    context->callback(context->user_data, status, received, context);
  }
  // STATUS_MORE_PROCESSING_REQUIRED keeps the IRP with the context for its next reuse.
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS UsbTransport::BulkCompletion(Irp& irp, StreamTransferContext* context) {
  if (context == nullptr) return STATUS_UNSUCCESSFUL;
  // The stack writes the length it actually moved back into the URB.
  const std::uint32_t received = context->urb->transfer_buffer_length;
  const NTSTATUS status = irp.io_status().status;
  // A data error leaves the pipe in doubt: the next submission checks it first.
  if (status == STATUS_DEVICE_DATA_ERROR && context->transport != nullptr) {
    context->transport->error_pending_ = true;
  }
  irp.io_status().information = received;
  if (context->callback != nullptr) {
    context->callback(context->user_data, status, received, context);
  }
  return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS UsbTransport::BulkTransferSync(std::uint32_t pipe_index, InterfaceEntry entry,
                                        std::span<std::uint8_t> buffer) {
  if (device_gone_) return STATUS_DEVICE_NOT_CONNECTED;
  const PipeInformation* pipe = FindPipe(entry, pipe_index);
  if (pipe == nullptr || pipe->pipe_handle == 0 ||
      (pipe->pipe_type != PipeType::kBulk && pipe->pipe_type != PipeType::kInterrupt)) {
    return STATUS_UNSUCCESSFUL;
  }
  if (buffer.size() > UINT32_MAX) return STATUS_INVALID_PARAMETER;
  Pool::Ptr<Urb> urb = Pool::Make<Urb>(kDriverPoolTag);
  if (!urb) return STATUS_INSUFFICIENT_RESOURCES;
  BuildBulkTransfer(*urb, *pipe, buffer);
  // The transfer waits synchronously through SubmitUrb, with its recovery step and its 5-second
  // time-out; the URB is freed when this returns.
  return SubmitUrb(*urb);
}

}  // namespace tvb
