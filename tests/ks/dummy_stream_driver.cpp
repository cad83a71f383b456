// The streaming dummy minidriver's tables, pin routines and frame operations.
#include "tests/ks/dummy_stream_driver.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/kernel/pool.h"
#include "platform/ks/automation_request.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/filter.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/stream_header.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::ks::stream_dummy {

namespace {

// The lock is a function-local static, so it exists before the first Record or Reset. It
// serializes appends to the event list with each other and with Reset replacing the whole
// Behaviour.
std::mutex& EventsLock() {
  static std::mutex lock;
  return lock;
}

void Record(std::string event) {
  std::lock_guard guard(EventsLock());
  behaviour().events.push_back(std::move(event));
}

// Indexes the table by the enum's value, so the state must be one of the four values 0 to 3, in
// the order stop, acquire, pause, run.
const char* StateName(PinState state) {
  constexpr const char* kNames[] = {"stop", "acquire", "pause", "run"};
  return kNames[static_cast<std::uint32_t>(state)];
}

// The 64-byte head of a range or format.
std::vector<std::uint8_t> Head(std::uint32_t size, std::uint32_t sample_size, const Guid& major,
                               const Guid& sub, const Guid& specifier) {
  // The buffer starts zeroed. The size goes at offset 0, the sample size at 8, and the three GUIDs
  // at 16, 32 and 48, so size must be at least 64. For example, CaptureRange passes 72, leaving
  // bytes 64 to 71 for its min and max.
  std::vector<std::uint8_t> bytes(size, 0);
  StoreLe32(bytes, 0, size);
  StoreLe32(bytes, 8, sample_size);
  std::copy(major.bytes.begin(), major.bytes.end(), bytes.begin() + 16);
  std::copy(sub.bytes.begin(), sub.bytes.end(), bytes.begin() + 32);
  std::copy(specifier.bytes.begin(), specifier.bytes.end(), bytes.begin() + 48);
  return bytes;
}

// Yields null before CaptureCreate stores a context and after CaptureClose clears it.
CapturePin* ContextOf(Pin& pin) {
  return static_cast<CapturePin*>(pin.context());
}

// --- Capture pin routines ---

NTSTATUS CaptureCreate(Pin& pin) {
  // The event is recorded before the pin_create check, so a create the test makes fail still shows
  // up as "create".
  Record("create");
  if (!NT_SUCCESS(behaviour().pin_create)) return behaviour().pin_create;
  PinDescriptor* descriptor = nullptr;
  NTSTATUS status = pin.EditDescriptor(&descriptor);
  if (!NT_SUCCESS(status)) return status;
  AllocatorFraming* framing = nullptr;
  status = pin.bag().Edit(descriptor->allocator_framing, &framing);
  if (!NT_SUCCESS(status)) return status;
  // The context is made only after both descriptor edits succeed. No step after this can fail, so
  // its release into the pin at the end always happens.
  Pool::Ptr<CapturePin> context = Pool::Make<CapturePin>(kDriverPoolTag, pin);
  if (!context) return STATUS_INSUFFICIENT_RESOURCES;
  // Takes the frame size from offset 64, where CaptureFormat stores it. That size becomes both
  // framing ranges exactly; for example, a 8192-byte format gives {8192, 8192, 0}.
  const std::uint32_t size = LoadLe32(pin.connection_format(), 64);
  context->set_frame_size(size);
  framing->memory_flags = 8;
  framing->frames = kFrames;
  framing->physical_range = {size, size, 0};
  framing->framing_range = {size, size, 0};
  pin.set_stream_header_size(kHeaderSize);
  pin.set_context(context.release());
  return STATUS_SUCCESS;
}

NTSTATUS CaptureClose(Pin& pin) {
  Record("close");
  // Taking the pointer back into a Pool::Ptr frees the context when this returns. Clearing the
  // pin's pointer makes ContextOf yield null afterward, which TunerProcess checks.
  Pool::Ptr<CapturePin> context(ContextOf(pin));
  pin.set_context(nullptr);
  return STATUS_SUCCESS;
}

// The pin is flagged not to initiate processing, and frames are pushed by the test through Fill
// instead.
NTSTATUS CaptureProcess(Pin&) {
  return STATUS_PENDING;
}

NTSTATUS CaptureSetDataFormat(Pin& pin, std::span<const std::uint8_t> old_format, DataRange range) {
  const std::span<const std::uint8_t> format = pin.connection_format();
  // The format's u32 at 64 must fall inside the chosen range's min at 64 and max at 68. For
  // example, 8192 against 4096..65536 passes, while 100000 gives STATUS_NO_MATCH. With no old
  // format there is nothing to resize, so it returns before touching the context.
  if (format.size() < kFormatSize) return STATUS_INVALID_PARAMETER;
  const std::uint32_t size = LoadLe32(format, 64);
  if (size < LoadLe32(range, 64) || size > LoadLe32(range, 68)) return STATUS_NO_MATCH;
  if (old_format.empty()) return STATUS_SUCCESS;
  CapturePin* context = ContextOf(pin);
  // Frames already handed out were sized for the old format, so a size change is refused while any
  // clone is outstanding.
  if (context->OutstandingClones() > 0) return STATUS_INVALID_DEVICE_STATE;
  PinDescriptor* descriptor = nullptr;
  NTSTATUS status = pin.EditDescriptor(&descriptor);
  if (!NT_SUCCESS(status)) return status;
  AllocatorFraming* framing = nullptr;
  status = pin.bag().Edit(descriptor->allocator_framing, &framing);
  if (!NT_SUCCESS(status)) return status;
  framing->physical_range = {size, size, 0};
  framing->framing_range = {size, size, 0};
  context->set_frame_size(size);
  return STATUS_SUCCESS;
}

NTSTATUS CaptureSetDeviceState(Pin& pin, PinState to, PinState from) {
  Record(std::string("state ") + StateName(to) + " from " + StateName(from) + " client " +
         StateName(pin.client_state()));
  // A test can fail one target state here, after the event is recorded and before the context
  // changes anything.
  if (behaviour().refuse_state == to) return STATUS_INSUFFICIENT_RESOURCES;
  return ContextOf(pin)->SetState(to, from);
}

NTSTATUS CaptureIntersect(Filter&, std::uint32_t, DataRange caller, DataRange range,
                          std::span<std::uint8_t> buffer, std::size_t* data_size) {
  // Intersects the caller's [min, max] with the pin's range and answers with a format of the high
  // end. For example, 8192..100000 against 4096..65536 gives 65536. data_size is set before the
  // buffer checks, so an empty buffer gets STATUS_BUFFER_OVERFLOW together with the 68-byte size.
  if (caller.size() < kRangeSize) return STATUS_INVALID_PARAMETER;
  const std::uint32_t low = std::max(LoadLe32(caller, 64), LoadLe32(range, 64));
  const std::uint32_t high = std::min(LoadLe32(caller, 68), LoadLe32(range, 68));
  if (low > high) return STATUS_NO_MATCH;
  *data_size = kFormatSize;
  if (buffer.empty()) return STATUS_BUFFER_OVERFLOW;
  if (buffer.size() < kFormatSize) return STATUS_BUFFER_TOO_SMALL;
  const std::vector<std::uint8_t> format = CaptureFormat(high);
  std::copy(format.begin(), format.end(), buffer.begin());
  return STATUS_SUCCESS;
}

// PROPSETID_VIDCAP_DROPPEDFRAMES: PictureNumber, DropCount (0), AverageFrameSize.
NTSTATUS GetDroppedFrames(AutomationRequest& request) {
  // The picture count goes at data offsets 24 to 31 as low and high halves. The drop count is zero
  // at 32 to 39, and the average frame size at 40. pictures() takes the sink lock.
  CapturePin* context = ContextOf(*request.pin());
  const std::uint64_t pictures = context->pictures();
  StoreLe32(request.data(), 24, static_cast<std::uint32_t>(pictures));
  StoreLe32(request.data(), 28, static_cast<std::uint32_t>(pictures >> 32));
  StoreLe32(request.data(), 32, 0);
  StoreLe32(request.data(), 36, 0);
  StoreLe32(request.data(), 40, context->frame_size());
  request.set_bytes_returned(kDroppedFramesSize);
  return STATUS_SUCCESS;
}

// --- Tuner input pin: buffers carry a 16-byte note for the capture pin ---

NTSTATUS TunerProcess(Pin& pin) {
  // The hook runs before the leading edge is taken, so a test blocking there holds up this buffer.
  // A buffer whose extent is not exactly 16 bytes is still advanced past, and so consumed, but it
  // is reported as a failure.
  Record("process");
  if (behaviour().during_process) behaviour().during_process();
  StreamPointer* edge = pin.GetLeadingEdgeStreamPointer(StreamPointerState::kLocked);
  if (edge == nullptr) return STATUS_UNSUCCESSFUL;
  if (edge->header().FrameExtent() != kTunerNoteSize) {
    edge->Advance();
    return STATUS_UNSUCCESSFUL;
  }
  const std::span<const std::uint8_t> note = edge->data();
  Filter& filter = pin.filter();
  for (std::uint32_t type = 0; type < filter.descriptor().pins.size(); ++type) {
    Pin* child = nullptr;
    {
      // The filter's control mutex is held only for the child lookup. NoteTunerChange, which takes
      // the sink lock, runs after it is dropped. The note is copied before the edge advances,
      // since it spans the buffer's own data.
      std::lock_guard control(filter.control_mutex());
      child = filter.FirstChildPin(type);
    }
    if (type == kCapturePin && child != nullptr && child->context() != nullptr) {
      ContextOf(*child)->NoteTunerChange(note);
      break;
    }
  }
  edge->Advance();
  return STATUS_SUCCESS;
}

constexpr PinDispatch kCaptureDispatch = {
    .create = CaptureCreate,
    .close = CaptureClose,
    .process = CaptureProcess,
    .set_data_format = CaptureSetDataFormat,
    .set_device_state = CaptureSetDeviceState,
};
constexpr PinDispatch kTunerDispatch = {.process = TunerProcess};

// The handler writes up to byte 44 of the data and reports kDroppedFramesSize as returned.
constexpr PropertyItem kPinProperties[] = {
    {.id = KSPROPERTY_DROPPEDFRAMES_CURRENT,
     .get = GetDroppedFrames,
     .min_property = kRequestHeaderSize,
     .min_data = kDroppedFramesSize},
};
constexpr PropertySet kPinPropertySets[] = {{PROPSETID_VIDCAP_DROPPEDFRAMES, kPinProperties}};
constexpr AutomationTable kPinAutomation = {kPinPropertySets, {}};

// The static default of 2 frames of 8192 bytes; CaptureCreate replaces it per pin with kFrames and
// the connection's frame size.
constexpr AllocatorFraming kCaptureFraming = {
    .memory_type = KSMEMORY_TYPE_KERNEL_NONPAGED,
    .flags = KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY | KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY,
    .frames = 2,
    .physical_range = {0, 0xFFFFFFFF, 1},
    .framing_range = {8192, 8192, 1},
};

// The DataRange arrays below view these vectors. Definitions in one file are initialized in order,
// so the vectors exist first.
const std::vector<std::uint8_t> kCaptureRangeBytes = CaptureRange(kMinFrameSize, kMaxFrameSize);
const std::vector<std::uint8_t> kLargeCaptureRangeBytes =
    CaptureRange(kLargeMinFrameSize, kLargeMaxFrameSize);
const std::vector<std::uint8_t> kTunerRangeBytes = TunerFormat();
const DataRange kCaptureRanges[] = {kCaptureRangeBytes, kLargeCaptureRangeBytes};
const DataRange kTunerRanges[] = {kTunerRangeBytes};

// The array positions match kTunerPin (0) and kCapturePin (1). The tuner needs one instance and
// allows two; the capture pin allows one.
const PinDescriptor kStreamPins[] = {
    {.data_ranges = kTunerRanges,
     .data_flow = DataFlow::kIn,
     .communication = Communication::kBoth,
     .instances_possible = 2,
     .instances_necessary = 1,
     .dispatch = &kTunerDispatch},
    {.data_ranges = kCaptureRanges,
     .data_flow = DataFlow::kOut,
     .communication = Communication::kBoth,
     .flags = KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING,
     .instances_possible = 1,
     .dispatch = &kCaptureDispatch,
     .automation = &kPinAutomation,
     .allocator_framing = &kCaptureFraming,
     .intersect = CaptureIntersect},
};
constexpr Guid kStreamCategories[] = {KSCATEGORY_CAPTURE};
const FilterDescriptor* const kStaticFilters[] = {&kStreamFilter};

}  // namespace

std::vector<std::uint8_t> CaptureRange(std::uint32_t min_size, std::uint32_t max_size,
                                       const Guid& specifier) {
  // Yields 72 bytes with no sample size: the head, then min_size at 64 and max_size at 68.
  std::vector<std::uint8_t> bytes = Head(kRangeSize, 0, kCaptureMajor, kCaptureSub, specifier);
  StoreLe32(bytes, 64, min_size);
  StoreLe32(bytes, 68, max_size);
  return bytes;
}

std::vector<std::uint8_t> CaptureFormat(std::uint32_t frame_size) {
  // The frame size appears twice, as the sample size at 8 and at 64; for example,
  // CaptureFormat(8192) gives 68 bytes with 8192 in both places.
  std::vector<std::uint8_t> bytes =
      Head(kFormatSize, frame_size, kCaptureMajor, kCaptureSub, kCaptureSpecifier);
  StoreLe32(bytes, 64, frame_size);
  return bytes;
}

std::vector<std::uint8_t> TunerFormat() {
  // A bare 64-byte head whose sample size is the 16-byte note.
  return Head(64, kTunerNoteSize, kTunerMajor, GUID_NULL, KSDATAFORMAT_SPECIFIER_NONE);
}

// --- Capture pin frame operations ---

bool CapturePin::Fill(std::uint8_t value, std::uint32_t flags) {
  std::lock_guard guard(sink_);
  // attached_ is true only between entering run and leaving it. CompleteFrame completes the oldest
  // clone, which is the frame just filled only when no older clone is outstanding.
  if (!attached_) return false;
  StreamPointer* frame = AcquireFrame();
  if (frame == nullptr) return false;
  std::fill(frame->data().begin(), frame->data().end(), value);
  frame->header().SetDataUsed(frame->header().FrameExtent());
  CompleteFrame(flags);
  return true;
}

std::size_t CapturePin::OutstandingClones() {
  // Walks the pin's clone list without the sink lock.
  std::size_t count = 0;
  for (StreamPointer* clone = pin_.GetFirstCloneStreamPointer(); clone != nullptr;
       clone = clone->GetNextClone()) {
    ++count;
  }
  return count;
}

StreamPointer* CapturePin::AcquireFrame() {
  // The edge is unlocked whether or not cloning worked, but it is advanced only on success. A
  // failed clone therefore leaves the buffer for the next try, while a successful one leaves the
  // clone holding the frame.
  if (pin_.client_state() != PinState::kRun) return nullptr;
  StreamPointer* edge = pin_.GetLeadingEdgeStreamPointer(StreamPointerState::kLocked);
  if (edge == nullptr) return nullptr;
  StreamPointer* clone = nullptr;
  const NTSTATUS status = edge->Clone(0, &clone);
  edge->Unlock();
  if (!NT_SUCCESS(status)) return nullptr;
  edge->Advance();
  return clone;
}

void CapturePin::CompleteFrame(std::uint32_t flags) {
  StreamPointer* clone = pin_.GetFirstCloneStreamPointer();
  if (clone == nullptr) return;
  StreamHeader header = clone->header();
  // Without a clock the time is 0 and TIMEVALID stays clear. The discontinuity flag is set only on
  // the first frame completed after entering run.
  const std::int64_t time = clock_ ? clock_->GetCorrelatedTime(nullptr) : 0;
  std::uint32_t options = KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;
  if (clock_) options |= KSSTREAM_HEADER_OPTIONSF_TIMEVALID;
  if (discontinuity_) options |= KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY;
  discontinuity_ = false;
  header.SetPresentationTime(time);
  header.SetPresentationNumerator(1);
  header.SetPresentationDenominator(1);
  header.SetDuration(kFrameDuration);
  header.SetOptionsFlags(options);
  FillFrameInfo(header, flags);
  // Unlock then Delete hand the finished frame back.
  clone->Unlock();
  clone->Delete();
}

void CapturePin::FillFrameInfo(StreamHeader header, std::uint32_t flags) {
  // Pictures are counted even when the header has no room for frame information, and the info is
  // written only if it is at least 72 bytes. For example, the third frame after a note with flags
  // 0 carries 0x100 and picture 3.
  ++pictures_;
  if (header.Size() < kHeaderSize) return;
  if (tuner_change_pending_) flags |= kTunerChangeFlag;
  tuner_change_pending_ = false;
  const std::span<std::uint8_t> info = header.extended();
  StoreLe32(info, 0, kFrameInfoSize);
  StoreLe32(info, 4, flags);
  StoreLe32(info, 8, static_cast<std::uint32_t>(pictures_));
  StoreLe32(info, 12, static_cast<std::uint32_t>(pictures_ >> 32));
}

void CapturePin::FlushFrames() {
  // Each clone is returned with DataUsed 0, so frames flushed on leaving run go back empty.
  while (StreamPointer* clone = pin_.GetFirstCloneStreamPointer()) {
    clone->set_context(nullptr);
    clone->header().SetDataUsed(0);
    clone->Delete();
  }
}

NTSTATUS CapturePin::SetState(PinState to, PinState from) {
  // Runs under the sink lock, so Fill never sees a half-made transition. Stop detaches, flushes
  // and drops the clock. Acquire from stop fetches the clock and zeroes the count. Pause from run
  // detaches and flushes. Run attaches and marks a discontinuity. Other transitions, such as pause
  // from acquire, change nothing.
  std::lock_guard guard(sink_);
  if (to == PinState::kStop) {
    attached_ = false;
    FlushFrames();
    clock_.reset();
  } else if (to == PinState::kAcquire && from == PinState::kStop) {
    pin_.GetReferenceClockInterface(&clock_);
    pictures_ = 0;
    discontinuity_ = false;
  } else if (to == PinState::kPause && from == PinState::kRun) {
    attached_ = false;
    FlushFrames();
  } else if (to == PinState::kRun) {
    discontinuity_ = true;
    attached_ = true;
  }
  return STATUS_SUCCESS;
}

void CapturePin::NoteTunerChange(std::span<const std::uint8_t> note) {
  std::lock_guard guard(sink_);
  // The note must be no longer than 16 bytes; TunerProcess passes only 16-byte notes. The pending
  // flag is cleared by the next frame whose header has room for frame information.
  std::copy(note.begin(), note.end(), behaviour().last_note.begin());
  tuner_change_pending_ = true;
}

std::uint64_t CapturePin::pictures() {
  std::lock_guard guard(sink_);
  return pictures_;
}

const FilterDescriptor kStreamFilter = {
    .reference_guid = kStreamReference,
    .pins = kStreamPins,
    .categories = kStreamCategories,
};

const DeviceDescriptor kDeviceDescriptor = {.filters = kStaticFilters};

Behaviour& behaviour() {
  static Behaviour state;
  return state;
}

// Takes the events lock so a concurrent Record cannot append into the Behaviour being replaced.
void Reset() {
  std::lock_guard guard(EventsLock());
  behaviour() = Behaviour{};
}

}  // namespace tvb::ks::stream_dummy
