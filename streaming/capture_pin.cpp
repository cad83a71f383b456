// The capture pin base: state transitions and frame operations.
#include "streaming/capture_pin.h"

#include "platform/ks/automation_request.h"
#include "platform/ks/filter.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_format_layout.h"
#include "streaming/stream_control.h"

namespace tvb {

// Each pin that calls EditFraming and has no framing of its own is pointed here first, and then
// gets a private copy from its object bag to edit, so this shared constant is never written.
const ks::AllocatorFraming kCapturePinFraming{
    .memory_type = ks::KSMEMORY_TYPE_KERNEL_NONPAGED,
    .flags =
        ks::KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY | ks::KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY,
};

namespace {

// The KSPIN's memory flags for a buffer the driver writes with the processor.
constexpr std::uint32_t kFramingMemoryFlags = 8;

// Finds the pin object through the request's KSPIN, so a request without a pin, or one for a pin
// whose object is gone after Close, gets STATUS_UNSUCCESSFUL instead of counters.
NTSTATUS GetDroppedFrames(ks::AutomationRequest& request) {
  const CapturePin* pin = request.pin() ? CapturePin::FromPin(*request.pin()) : nullptr;
  if (pin == nullptr) return STATUS_UNSUCCESSFUL;
  const std::span<std::uint8_t> data = request.data();
  if (data.size() < ks::kDroppedFramesSize) return STATUS_BUFFER_TOO_SMALL;
  // KSPROPERTY_DROPPEDFRAMES_CURRENT_S: the 24-byte property, then the three values.
  capture_layout::StoreLe64(data, 24, pin->picture_counter());
  capture_layout::StoreLe64(data, 32, pin->drop_counter());
  ks::StoreLe32(data, 40, pin->average_frame_size());
  // The four bytes after the average frame size are written as zero instead of being returned as
  // the caller sent them.
  ks::StoreLe32(data, 44, 0);
  request.set_bytes_returned(ks::kDroppedFramesSize);
  return STATUS_SUCCESS;
}

// Only a get handler: the item reports the counters, and nothing here sets them.
constexpr ks::PropertyItem kDroppedFramesItems[] = {
    {.id = ks::KSPROPERTY_DROPPEDFRAMES_CURRENT,
     .get = GetDroppedFrames,
     .min_property = ks::kDroppedFramesSize,
     .min_data = ks::kDroppedFramesSize},
};
constexpr ks::PropertySet kDroppedFramesSets[] = {
    {.set = ks::PROPSETID_VIDCAP_DROPPEDFRAMES, .items = kDroppedFramesItems},
};

}  // namespace

// The video, VBI and caption descriptors share this table; the audio capture pin has none.
const ks::AutomationTable kDroppedFramesAutomation{.property_sets = kDroppedFramesSets};

// The counters start at zero and the clock is empty until the pin goes from stop to acquire.
CapturePin::CapturePin(StreamControl* streams, ks::Pin& pin, std::uint32_t average_frame_size,
                       std::int64_t frame_duration)
    : streams_(streams),
      pin_(pin),
      average_frame_size_(average_frame_size),
      frame_duration_(frame_duration) {}

CapturePin::~CapturePin() = default;

// The default hooks do nothing, for pin classes with no extended header or no work on completion.
void CapturePin::OnFrameCompleted(ks::StreamPointer&) {}

void CapturePin::FillFrameInfo(ks::StreamHeader, std::uint32_t) {}

PinKind CapturePin::GetPinKind() const {
  return PinKind::kVideo;
}

void CapturePin::OnRun(ks::PinState) {}

// These are the defaults of a class that keeps the base geometry: a 1440-byte stride, 720 bytes
// written per line (half the stride), 480 lines, and whole frames rather than single fields.
std::uint32_t CapturePin::GetLineStride() const {
  return 1440;
}

std::uint32_t CapturePin::GetLineBytes() const {
  return 720;
}

std::uint32_t CapturePin::GetHeight() const {
  return 480;
}

bool CapturePin::IsSingleField() const {
  return false;
}

// Handles the transitions this pin cares about. Stop from any state stops, releases and flushes;
// stop to acquire claims; run to pause stops and flushes but keeps the claim; any entry to run
// starts. For example, run, pause, run costs one StopStream and one StartStream, with no second
// AcquireStream.
NTSTATUS CapturePin::SetState(ks::PinState to, ks::PinState from) {
  if (to == ks::PinState::kStop) {
    // Without the device there is no stream to stop, but the buffers still go back.
    NTSTATUS status = STATUS_SUCCESS;
    // The status of StopStream is kept, unless ReleaseStream reports that this pin held no claim.
    if (streams_ != nullptr) {
      status = streams_->StopStream(*this);
      // A pin that lost the claim to its stream has none to stop; refusing its stop would
      // leave it stuck in acquire with the application's buffers.
      if (!streams_->ReleaseStream(*this)) status = STATUS_SUCCESS;
    }
    FlushFrames();
    // The clock is dropped so that the next acquire fetches it again, and so that a stopped pin
    // stamps no times.
    clock_.reset();
    return status;
  }
  // Every transition except stop needs the stream control, so a pin built without one fails as
  // soon as it leaves stop.
  if (streams_ == nullptr) return STATUS_UNSUCCESSFUL;
  if (to == ks::PinState::kAcquire && from == ks::PinState::kStop) {
    // A pin that does not get its stream still reaches acquire; its start fails later.
    streams_->AcquireStream(*this);
    pin_.GetReferenceClockInterface(&clock_);
    // The counters are reset here rather than at run, so the dropped-frames property counts from
    // the latest acquire.
    picture_counter_ = 0;
    drop_counter_ = 0;
    discontinuity_ = false;
    return STATUS_SUCCESS;
  }
  if (to == ks::PinState::kPause && from == ks::PinState::kRun) {
    const NTSTATUS status = streams_->StopStream(*this);
    FlushFrames();
    return status;
  }
  // Both pause to run and acquire to run mark a discontinuity, so the first frame completed after
  // any start carries the discontinuity flag.
  if (to == ks::PinState::kRun) {
    discontinuity_ = true;
    OnRun(from);
    return streams_->StartStream(*this);
  }
  // Other transitions, such as acquire to pause, change nothing.
  return STATUS_SUCCESS;
}

FrameBuffer* CapturePin::AcquireFrame() {
  if (pin_.client_state() != ks::PinState::kRun) return nullptr;
  // Returns nothing unless the client state is run. The clone stays on the pin's clone list until
  // CompleteFrame deletes it, and the leading edge moves on, so each call hands out the next
  // buffer and the oldest clone is always the first one.
  ks::StreamPointer* edge = pin_.GetLeadingEdgeStreamPointer(ks::StreamPointerState::kLocked);
  if (edge == nullptr) return nullptr;
  ks::StreamPointer* clone = nullptr;
  // The clone's context carries the sink's view of the buffer until completion.
  const NTSTATUS status = edge->Clone(sizeof(FrameBuffer), &clone);
  // The edge is unlocked before the status is checked, so a failed clone does not leave it locked.
  edge->Unlock();
  if (!NT_SUCCESS(status)) return nullptr;
  edge->Advance();
  auto* buffer = static_cast<FrameBuffer*>(clone->context());
  const std::span<std::uint8_t> data = clone->data();
  buffer->Data = data.data();
  buffer->FrameExtent = clone->header().FrameExtent();
  buffer->DataUsed = 0;
  buffer->OffsetOutData = clone->offset_out().data;
  buffer->OffsetOutCount = clone->offset_out().count;
  return buffer;
}

void CapturePin::CompleteFrame(std::uint32_t flags) {
  // Takes the first clone, which is the oldest buffer handed out; with none outstanding, the call
  // does nothing.
  ks::StreamPointer* clone = pin_.GetFirstCloneStreamPointer();
  if (clone == nullptr) return;
  ks::StreamHeader header = clone->header();
  if (const auto* buffer = static_cast<const FrameBuffer*>(clone->context())) {
    header.SetDataUsed(buffer->DataUsed);
  }
  std::int64_t time = 0;
  std::uint32_t options = ks::KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;
  // With a clock, the time is the clock's correlated time, plus 1,200,000 for video, audio and
  // VBI: for example, 10,000,000 becomes 11,200,000. Transport-stream and caption pins keep the
  // raw time. Without a clock, the time is zero and only the duration is marked valid.
  if (clock_ != nullptr) {
    std::int64_t system_time = 0;
    time = clock_->GetCorrelatedTime(&system_time);
    const PinKind kind = GetPinKind();
    if (kind == PinKind::kVideo || kind == PinKind::kAudio || kind == PinKind::kVbi) {
      time += kPresentationDelay;
    }
    options |= ks::KSSTREAM_HEADER_OPTIONSF_TIMEVALID;
  }
  if (discontinuity_) {
    options |= ks::KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY;
    discontinuity_ = false;
  }
  header.SetPresentationTime(time);
  header.SetPresentationNumerator(1);
  header.SetPresentationDenominator(1);
  header.SetDuration(frame_duration_);
  header.SetOptionsFlags(options);
  // The extended header is written while the clone is still locked, before the hook runs and
  // before the deletion returns the buffer.
  FillFrameInfo(header, flags);
  OnFrameCompleted(*clone);
  clone->Unlock();
  clone->Delete();
}

// Returns every outstanding clone empty: the context is cleared and DataUsed is zero, so no
// partial data reach the application.
void CapturePin::FlushFrames() {
  while (ks::StreamPointer* clone = pin_.GetFirstCloneStreamPointer()) {
    clone->set_context(nullptr);
    clone->header().SetDataUsed(0);
    clone->Delete();
  }
}

void CapturePin::SetDiscontinuity() {
  discontinuity_ = true;
}

// Null before Attach and after Close, which both the property handler and the dispatch routines
// check.
CapturePin* CapturePin::FromPin(const ks::Pin& pin) {
  return static_cast<CapturePin*>(pin.context());
}

NTSTATUS CapturePin::EditFraming(ks::Pin& pin, std::uint32_t frames, std::uint32_t frame_size) {
  ks::PinDescriptor* descriptor = nullptr;
  // Editing the descriptor gives this pin its own copy, so the framing edits below do not reach
  // the filter's other instances.
  NTSTATUS status = pin.EditDescriptor(&descriptor);
  if (!NT_SUCCESS(status)) return status;
  if (descriptor->allocator_framing == nullptr) descriptor->allocator_framing = &kCapturePinFraming;
  ks::AllocatorFraming* framing = nullptr;
  status = pin.bag().Edit(descriptor->allocator_framing, &framing);
  if (!NT_SUCCESS(status)) return status;
  framing->memory_flags = kFramingMemoryFlags;
  framing->frames = frames;
  // Both ranges are pinned to exactly frame_size: with frames 4 and frame_size 1000, each buffer
  // is 1000 bytes, minimum and maximum.
  framing->physical_range = {frame_size, frame_size, 0};
  framing->framing_range = {frame_size, frame_size, 0};
  return STATUS_SUCCESS;
}

void CapturePin::Attach(ks::Pin& pin, Pool::Ptr<CapturePin> object) {
  // The KSPIN's context now owns the object; only Close takes it back.
  pin.set_context(object.release());
}

NTSTATUS CapturePin::Close(ks::Pin& pin) {
  CapturePin* object = FromPin(pin);
  // A pin with no object has nothing to release, so closing it succeeds.
  if (object == nullptr) return STATUS_SUCCESS;
  object->clock_.reset();
  // Released here rather than in the destructor: the stream control asks the pin for its kind,
  // which only the whole object still knows.
  if (object->streams_ != nullptr) object->streams_->ReleaseStream(*object);
  // Ownership moves back into a pool pointer, so the object is freed when Close returns, after its
  // context has already been cleared.
  Pool::Ptr<CapturePin> owned(object);
  pin.set_context(nullptr);
  return STATUS_SUCCESS;
}

NTSTATUS CapturePin::Process(ks::Pin&) {
  // Always pending, because the stream engines complete frames through AcquireFrame and
  // CompleteFrame.
  return STATUS_PENDING;
}

NTSTATUS CapturePin::SetDeviceState(ks::Pin& pin, ks::PinState to, ks::PinState from) {
  CapturePin* object = FromPin(pin);
  if (object == nullptr) return STATUS_UNSUCCESSFUL;
  return object->SetState(to, from);
}

}  // namespace tvb
