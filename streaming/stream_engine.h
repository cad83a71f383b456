// One stream of the bridge (video, audio, VBI, ancillary data, a transport stream, or the
// encoder firmware download) on its own USB interface. While started it keeps a fixed pool of
// asynchronous transfers queued on pipe 0 of the interface, and a worker thread takes the
// completed ones in order, hands their payload to the sink of the stream and queues them
// again. The engine also switches its stream on and off in the bridge's stream-enable
// register.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/system_thread.h"
#include "platform/usbstack/usb_types.h"
#include "streaming/bt656_parser.h"
#include "streaming/completed_list.h"
#include "streaming/frame_pin.h"
#include "streaming/raw_audio_sink.h"
#include "streaming/stream_registers.h"
#include "streaming/stream_transfer.h"
#include "streaming/transport_stream_sink.h"
#include "usb/control_channel.h"
#include "usb/interface_set.h"
#include "usb/strap_configuration.h"
#include "usb/usb_transport.h"

namespace tvb {

class StreamEngine {
 public:
  // Engine kind codes; bit 7 marks audio carried as HANC ancillary packets.
  static constexpr std::uint8_t kVideo = 0x00;
  static constexpr std::uint8_t kAudio = 0x01;
  static constexpr std::uint8_t kHancAudio = 0x81;
  static constexpr std::uint8_t kVbi = 0x02;
  static constexpr std::uint8_t kAncillary = 0x03;
  static constexpr std::uint8_t kTs1 = 0x04;
  static constexpr std::uint8_t kTs2 = 0x05;
  static constexpr std::uint8_t kEncoderFirmware = 0x07;

  static constexpr std::uint8_t kNoInterface = InterfaceSet::kNone;
  // The worker's scheduling priority (real-time range), so that requeueing keeps up.
  static constexpr int kWorkerPriority = 28;
  // Empty completions in a row after which the endpoint is checked.
  static constexpr std::uint32_t kEmptyCompletionCheck = 50;
  // Failed or empty transport-stream completions in a row that restart the stream.
  static constexpr std::uint32_t kTsErrorRestart = 10;

  // Reads the interface entry, transfer count and stream-enable bits of `kind` from the strap
  // record. The IRPs are sized for the transport's lower device. `detected_525_line_input`
  // goes to the parser (the video decoder's standard detection).
  StreamEngine(std::uint8_t kind, UsbTransport& transport, ControlChannel& channel,
               const StrapConfiguration& strap, std::function<bool()> detected_525_line_input = {});
  StreamEngine(const StreamEngine&) = delete;
  StreamEngine& operator=(const StreamEngine&) = delete;

  // The engine's operations in their fixed slot order; slot 0 is the destructor, which stops
  // the engine (the sinks forget their pins with it).
  virtual ~StreamEngine();
  // Binds a pin to the sink for its kind: transport-stream pins to the transport-stream sink,
  // an audio pin of a kind-1 engine to the raw-audio sink, every other pin to the parser.
  virtual void AttachPin(FramePin* pin);
  virtual void DetachPin(FramePin* pin);
  // Configures the bridge, queues the transfer pool and starts the worker. Fails with
  // STATUS_UNSUCCESSFUL when the worker exists already, when the engine has no interface
  // or its pipe 0 is missing or neither isochronous nor bulk; with
  // STATUS_INSUFFICIENT_RESOURCES when not one transfer (or the worker) could be allocated.
  virtual NTSTATUS Start();
  // Ends the worker, aborts the pipe and frees every transfer. Nothing on an engine that is
  // stopped or was never started.
  virtual void Stop();
  virtual void MarkGeometryStale(FramePin* pin);
  virtual void Reserved6() {}
  // The interface the engine streams from at its next Start (alternate-setting changes).
  virtual void SetInterfaceEntry(std::uint8_t entry);
  // Kind 7 only: configures the firmware path, sends `image` with synchronous bulk writes of
  // the transfer buffer size (the last piece may be shorter) and clears the stream-enable
  // bits again. Returns the status of the last write, or the configure step's failure.
  virtual NTSTATUS TransferEncoderFirmware(std::span<std::uint8_t> image);

  std::uint8_t Kind() const { return kind_; }
  std::uint8_t GetInterfaceEntry() const { return interface_entry_.load(); }
  std::uint32_t TransferCount() const { return transfer_count_; }
  std::uint32_t StreamEnableBits() const { return stream_enable_bits_; }
  // Fixed by the configure step of Start (or of the firmware transfer).
  std::uint32_t TransferBufferSize() const { return layout_.buffer_size; }
  std::uint32_t UrbSize() const { return urb_size_; }
  bool IsBulk() const { return bulk_.load(); }
  bool HasWorker() const { return worker_ != nullptr; }
  // The priority the worker asked for (0 before it ran).
  int WorkerPriority() const { return worker_ ? worker_->RequestedPriority() : 0; }
  std::uint32_t AllocatedTransfers() const { return allocated_.load(); }

 private:
  static constexpr std::uint32_t kPipeIndex = 0;

  InterfaceEntry Entry() const { return InterfaceEntry{interface_entry_.load()}; }
  // Looks the pipe up, fixes the transfer layout, writes the kind's set-up registers and sets
  // the stream-enable bits.
  NTSTATUS Configure();
  bool SetTransferLayout(const usbstack::PipeInformation& pipe);
  void WriteKindRegisters();
  NTSTATUS Submit(StreamTransfer& transfer);
  static void OnComplete(void* user_data, NTSTATUS status, std::uint32_t count,
                         StreamTransferContext* context);
  void Worker();
  // Hands the transfer's payload to the stream's sink: every non-empty isochronous packet in
  // order, or the bytes a bulk transfer brought.
  void Deliver(StreamTransfer& transfer);
  // Aborts the pipe and frees every transfer as it comes back.
  void ReleaseTransfers();
  static void Free(StreamTransfer* transfer);

  UsbTransport& transport_;
  const StrapConfiguration& strap_;
  StreamRegisters registers_;
  std::atomic<std::uint8_t> interface_entry_{kNoInterface};
  StreamTransfer::Layout layout_;
  std::uint32_t urb_size_ = 0;
  // Set while the engine is not started (from creation on); Start clears it.
  std::atomic<bool> stop_requested_{true};
  Pool::Ptr<SystemThread> worker_;
  const std::uint8_t stack_size_;
  Bt656Parser parser_;
  RawAudioSink raw_audio_sink_;
  std::atomic<std::uint32_t> allocated_{0};
  CompletedList completed_;
  TransportStreamSink transport_stream_sink_;
  std::uint32_t transfer_count_ = 0;
  std::atomic<bool> transport_stream_{false};
  const std::uint8_t kind_;
  std::uint32_t stream_enable_bits_ = 0;
  std::atomic<bool> bulk_{false};
  std::atomic<std::uint32_t> ts_errors_{0};
};

}  // namespace tvb
