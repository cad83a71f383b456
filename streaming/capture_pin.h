// The base of every streaming pin of the capture filters (and of the transport-stream pins):
// the pin's counters, clock and discontinuity mark, the state transitions that claim, start,
// stop and release the pin's stream, and the frame operations through which the stream sinks
// fill and complete the application's buffers with their time stamps.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/ks/allocator_framing.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/pin.h"
#include "platform/ks/pin_dispatch.h"
#include "platform/ks/reference_clock.h"
#include "platform/ks/stream_header.h"
#include "platform/ks/stream_pointer.h"
#include "streaming/stream_pin.h"

namespace tvb {

class StreamControl;

// The sinks hand their frames to the application 120 ms late on the clock: time that the
// renderers downstream get to absorb the USB and parsing latency.
inline constexpr std::int64_t kPresentationDelay = 1'200'000;

// The allocator framing every capture pin starts from; each pin edits its own copy.
extern const ks::AllocatorFraming kCapturePinFraming;
// PROPSETID_VIDCAP_DROPPEDFRAMES of the video, VBI and caption pins.
extern const ks::AutomationTable kDroppedFramesAutomation;

class CapturePin : public StreamPin {
 public:
  // The pin is the pin's context; `streams` may be null (the pin then never streams).
  CapturePin(StreamControl* streams, ks::Pin& pin, std::uint32_t average_frame_size,
             std::int64_t frame_duration);
  CapturePin(const CapturePin&) = delete;
  CapturePin& operator=(const CapturePin&) = delete;

  // The slots in the order of the pin classes' tables.
  virtual ~CapturePin();
  virtual void OnFrameCompleted(ks::StreamPointer& clone);
  // Writes the pin's extended header (frame information); `flags` come from the sink.
  virtual void FillFrameInfo(ks::StreamHeader header, std::uint32_t flags);
  PinKind GetPinKind() const override;
  virtual void OnRun(ks::PinState from);
  std::uint32_t GetLineStride() const override;
  std::uint32_t GetLineBytes() const override;
  std::uint32_t GetHeight() const override;
  bool IsSingleField() const override;
  virtual NTSTATUS SetState(ks::PinState to, ks::PinState from);

  FrameBuffer* AcquireFrame() override;
  void CompleteFrame(std::uint32_t flags) override;
  void FlushFrames() override;
  void SetDiscontinuity() override;

  StreamControl* streams() const { return streams_; }
  ks::Pin& ks_pin() const { return pin_; }
  std::uint64_t picture_counter() const { return picture_counter_; }
  std::uint64_t drop_counter() const { return drop_counter_; }
  std::uint32_t average_frame_size() const { return average_frame_size_; }
  std::int64_t frame_duration() const { return frame_duration_; }
  bool HasReferenceClock() const { return clock_ != nullptr; }

  // The pin object that hangs on a KSPIN, or null.
  static CapturePin* FromPin(const ks::Pin& pin);
  // Gives the pin its own descriptor and framing with `frames` buffers of exactly
  // `frame_size` bytes.
  static NTSTATUS EditFraming(ks::Pin& pin, std::uint32_t frames, std::uint32_t frame_size);
  // Hangs a new pin object on its KSPIN, which owns it from now on until Close.
  static void Attach(ks::Pin& pin, Pool::Ptr<CapturePin> object);

  // The dispatch routines shared by the output pins.
  // Gives the stream up and destroys the pin object.
  static NTSTATUS Close(ks::Pin& pin);
  // Data arrive through the stream engines, never through processing.
  static NTSTATUS Process(ks::Pin& pin);
  static NTSTATUS SetDeviceState(ks::Pin& pin, ks::PinState to, ks::PinState from);

 protected:
  // Frames completed since the last acquire; the video and VBI frame information count them.
  std::uint64_t NextPictureNumber() { return ++picture_counter_; }

 private:
  // Counted on the stream thread, read by the dropped-frames property on the caller's.
  std::atomic<std::uint64_t> picture_counter_ = 0;
  std::uint64_t drop_counter_ = 0;  // never counts: the sinks drop data silently
  StreamControl* streams_;
  ks::Pin& pin_;
  std::shared_ptr<ks::ReferenceClock> clock_;
  bool discontinuity_ = false;
  const std::uint32_t average_frame_size_;
  const std::int64_t frame_duration_;
};

}  // namespace tvb
