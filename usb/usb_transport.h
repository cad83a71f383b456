// The driver's link to the USB stack below it: descriptors, configuration and alternate
// setting selection, synchronous requests with a time-out and a recovery step, the bridge's
// vendor requests with retries, port checks, and the streaming transfers of the stream engines.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/usbstack/irp.h"
#include "platform/usbstack/lower_device.h"
#include "platform/usbstack/urb.h"
#include "platform/usbstack/usb_descriptors.h"
#include "platform/usbstack/usb_types.h"
#include "usb/interface_entry.h"
#include "usb/pool_array.h"
#include "usb/revision_word.h"
#include "usb/stream_transfer_context.h"
#include "usb/vendor_request.h"

namespace tvb {

class UsbTransport {
 public:
  static constexpr std::size_t kSerialNumberBytes = 32;
  // Every synchronous request that pends longer than this is cancelled.
  static constexpr std::int64_t kRequestTimeoutMs = 5000;
  // The board-profile "TunerType" whose boards get a single attempt per vendor request.
  static constexpr std::uint32_t kSingleAttemptTunerType = 26;
  static constexpr int kVendorRequestAttempts = 4;

  // `tuner_type` is the board-profile value "TunerType" (0 when absent): the retry policy.
  UsbTransport(usbstack::LowerDevice& lower, std::uint32_t tuner_type);
  UsbTransport(const UsbTransport&) = delete;
  UsbTransport& operator=(const UsbTransport&) = delete;

  // Reads the descriptors and selects the current configuration; succeeds at once while
  // initialized.
  NTSTATUS Start();
  // Forgets descriptors and interfaces (leaving full power); the control IRP stays.
  void Stop();

  // An index beyond the configurations present selects configuration 0.
  NTSTATUS SelectConfiguration(std::uint32_t index);
  NTSTATUS SelectAlternateSetting(InterfaceEntry entry, std::uint8_t alternate_setting);

  // Synchronous, with the recovery step, the 5-second time-out and the removal rules.
  NTSTATUS SubmitUrb(usbstack::Urb& urb);
  NTSTATUS SendVendorRequest(const VendorRequest& request);
  // The body of the serial-number string descriptor (UTF-16LE bytes, at most 32).
  NTSTATUS ReadSerialNumber(std::span<std::uint8_t, kSerialNumberBytes> buffer,
                            std::uint32_t& byte_count);

  std::optional<usbstack::PipeInformation> GetPipeInformation(InterfaceEntry entry,
                                                              std::uint32_t pipe_index) const;
  std::optional<usbstack::InterfaceInformation> GetInterfaceInformation(InterfaceEntry entry) const;

  // Port status, and a port reset when the port is connected but no longer enabled.
  NTSTATUS CheckPort();
  // Recovery primitives on a pipe of the stored interface information. GetEndpointStatus
  // reports whether the endpoint's status could be read.
  NTSTATUS GetEndpointStatus(std::uint32_t pipe_index, InterfaceEntry entry);
  NTSTATUS AbortPipe(std::uint32_t pipe_index, InterfaceEntry entry);
  NTSTATUS ResetPipe(std::uint32_t pipe_index, InterfaceEntry entry);

  // Asynchronous isochronous or bulk transfer for the stream engines; returns the lower
  // driver's answer (normally STATUS_PENDING) and reports the outcome through the context.
  NTSTATUS SubmitStreamTransfer(std::uint32_t pipe_index, InterfaceEntry entry,
                                std::span<std::uint8_t> buffer, StreamTransferContext& context);
  NTSTATUS BulkTransferSync(std::uint32_t pipe_index, InterfaceEntry entry,
                            std::span<std::uint8_t> buffer);

  tvb::RevisionWord RevisionWord() const;
  bool IsGone() const { return device_gone_.load(); }
  // Surprise removal: every later request fails at once.
  void MarkGone() { device_gone_.store(true); }

  bool Initialized() const { return initialized_.load(); }
  bool ErrorPending() const { return error_pending_.load(); }
  std::uint16_t VendorId() const;
  std::uint16_t ProductId() const;
  std::uint32_t ConfigurationIndex() const { return configuration_index_; }
  // The I/O stack depth that IRPs for the lower device need.
  std::uint8_t StackSize() const { return stack_size_; }

 private:
  using CompletionHandler = NTSTATUS (*)(usbstack::Irp& irp, StreamTransferContext* context);

  usbstack::DeviceDescriptor Device() const;
  NTSTATUS ReadDescriptors();
  NTSTATUS ReadConfiguration(std::uint8_t index, PoolArray<std::uint8_t>& slot);
  NTSTATUS ReadDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language,
                          std::span<std::uint8_t> buffer, std::uint32_t& transferred);
  void ReleaseDescriptors();
  // The stored configuration (empty when missing); the parsers stop at its wTotalLength.
  std::span<const std::uint8_t> ConfigurationBytes(std::uint32_t index) const;
  const usbstack::PipeInformation* FindPipe(InterfaceEntry entry, std::uint32_t pipe_index) const;

  NTSTATUS Recover(usbstack::UrbFunction function);
  NTSTATUS RecoverPipe(std::uint32_t pipe_index, InterfaceEntry entry);
  // GET_STATUS of the pipe's endpoint; `halted` tells whether the endpoint reports a halt.
  NTSTATUS QueryEndpoint(std::uint32_t pipe_index, InterfaceEntry entry, bool& halted);
  NTSTATUS SendPipeRequest(usbstack::UrbFunction function, std::uint32_t pipe_index,
                           InterfaceEntry entry);
  // The transfer proper: one URB on the control IRP, under TransportLock.
  NTSTATUS SendUrb(usbstack::Urb& urb);
  NTSTATUS SendPortRequest(std::uint32_t ioctl, std::uint32_t* port_status);
  // Calls the lower driver and waits for the completion (at most `limit`); a request that
  // outlives the limit is cancelled, waited for, and reported as STATUS_IO_TIMEOUT.
  NTSTATUS CallAndWait(usbstack::Irp& irp, Event& done, std::optional<Timeout> limit);

  NTSTATUS SubmitIsochronous(const usbstack::PipeInformation& pipe, std::uint32_t pipe_index,
                             InterfaceEntry entry, std::span<std::uint8_t> buffer,
                             StreamTransferContext& context);
  NTSTATUS SubmitBulk(const usbstack::PipeInformation& pipe, std::uint32_t pipe_index,
                      InterfaceEntry entry, std::span<std::uint8_t> buffer,
                      StreamTransferContext& context);
  NTSTATUS CallStreamIrp(StreamTransferContext& context, CompletionHandler completion);
  static NTSTATUS IsochronousCompletion(usbstack::Irp& irp, StreamTransferContext* context);
  static NTSTATUS BulkCompletion(usbstack::Irp& irp, StreamTransferContext* context);

  usbstack::LowerDevice& lower_;
  std::uint8_t stack_size_;
  std::array<std::uint8_t, usbstack::kDeviceDescriptorLength> device_descriptor_{};
  // One slot per configuration, each the whole configuration (an empty slot: read failed).
  PoolArray<PoolArray<std::uint8_t>> configurations_;
  std::uint32_t configuration_index_ = 0;
  // One slot per interface of the current configuration, as the stack returned it.
  PoolArray<std::optional<usbstack::InterfaceInformation>> interfaces_;
  usbstack::ConfigurationHandle configuration_handle_ = 0;
  std::atomic<bool> error_pending_{false};
  Pool::Ptr<usbstack::Irp> control_irp_;
  Event control_done_{Event::Type::kNotification};
  std::atomic<bool> initialized_{false};
  std::atomic<bool> descriptors_read_{false};
  RecursiveMutex transport_lock_{LockClass::kTransportLock};
  std::atomic<bool> device_gone_{false};
  std::uint32_t tuner_type_;
};

}  // namespace tvb
