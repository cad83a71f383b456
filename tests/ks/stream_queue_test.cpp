// The buffer queue of a pin: the leading edge and its clones, buffers back to the application
// in the order they came with the headers and frame information the driver wrote, time stamps
// from the graph's clock in virtual time, cancellation when the pin stops, processing of an
// input pin's buffers.
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/ks/le_bytes.h"
#include "tests/ks/stream_fixture.h"

namespace tvb::ks {
namespace {

using stream_dummy::kFrameDuration;

// Frame information lives in the header's extended area after the standard header. Offset 0 holds
// its size, offset 4 holds the flags and offset 8 holds the picture number, each read as
// little-endian 32-bit values. `DataUsed` takes its buffer by value, so it can read a temporary
// returned by `Completed`.
std::uint32_t FrameInfoFlags(StreamBuffer& buffer) {
  return LoadLe32(StreamHeader(buffer.header).extended(), 4);
}
std::uint32_t PictureNumber(StreamBuffer& buffer) {
  return LoadLe32(StreamHeader(buffer.header).extended(), 8);
}
std::uint32_t DataUsed(StreamBuffer buffer) {
  return StreamHeader(buffer.header).DataUsed();
}

// Submitting in stop is refused and leaves the moved-from buffer intact. Once the pin is in
// acquire, `Submit` takes the data and the caller's buffer is empty.
TEST_F(StreamTest, BuffersNeedAPinThatIsNotStopped) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  StreamBuffer buffer;
  ASSERT_EQ(pin->NewBuffer(&buffer), STATUS_SUCCESS);
  EXPECT_EQ(pin->Submit(std::move(buffer)), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(buffer.data.size(), 8192u);  // still the caller's
  ASSERT_EQ(pin->SetState(PinState::kAcquire), STATUS_SUCCESS);
  EXPECT_EQ(pin->Submit(std::move(buffer)), STATUS_SUCCESS);
  EXPECT_TRUE(buffer.data.empty());
}

// Each bad buffer is a copy of a good one with one fault. The header is cut to 40 bytes, or its
// size field says 64, or the data is cut to 100 bytes while the header's frame extent still claims
// more. Each is refused with STATUS_INVALID_PARAMETER.
TEST_F(StreamTest, MalformedHeadersAreRefused) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kPause), STATUS_SUCCESS);
  StreamBuffer good;
  ASSERT_EQ(pin->NewBuffer(&good), STATUS_SUCCESS);
  StreamBuffer short_header = good;
  short_header.header.resize(40);
  StreamBuffer wrong_size = good;
  StreamHeader(wrong_size.header).SetSize(64);
  StreamBuffer extent_too_large = good;
  extent_too_large.data.resize(100);
  for (StreamBuffer* bad : {&short_header, &wrong_size, &extent_too_large}) {
    EXPECT_EQ(pin->Submit(std::move(*bad)), STATUS_INVALID_PARAMETER);
  }
}

// Of three buffers, two are filled, so two complete and the third stays queued. The second `Fill`
// argument, 1, comes back as the second frame's frame-information flags. Picture numbers count
// from 1, and only the first frame after entering run carries the discontinuity flag.
TEST_F(StreamTest, CompletedFramesCarryHeaderAndFrameInfoInOrder) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 3);
  ASSERT_TRUE(Engine().Fill(0x11, 0));
  ASSERT_TRUE(Engine().Fill(0x22, 1));
  EXPECT_EQ(pin->CompletedCount(), 2u);

  StreamBuffer first = Completed(*pin);
  EXPECT_EQ(first.status, STATUS_SUCCESS);
  StreamHeader header(first.header);
  EXPECT_EQ(header.DataUsed(), 8192u);
  EXPECT_EQ(first.data.front(), 0x11);
  EXPECT_EQ(header.PresentationTime(), 0);  // no clock
  EXPECT_EQ(header.PresentationNumerator(), 1u);
  EXPECT_EQ(header.PresentationDenominator(), 1u);
  EXPECT_EQ(header.Duration(), kFrameDuration);
  // The first frame after the run is a discontinuity; without a clock the time is not valid.
  EXPECT_EQ(header.OptionsFlags(),
            KSSTREAM_HEADER_OPTIONSF_DURATIONVALID | KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY);
  EXPECT_EQ(LoadLe32(header.extended(), 0), stream_dummy::kFrameInfoSize);
  EXPECT_EQ(PictureNumber(first), 1u);

  StreamBuffer second = Completed(*pin);
  EXPECT_EQ(second.data.back(), 0x22);
  EXPECT_EQ(StreamHeader(second.header).OptionsFlags(), KSSTREAM_HEADER_OPTIONSF_DURATIONVALID);
  EXPECT_EQ(FrameInfoFlags(second), 1u);
  EXPECT_EQ(PictureNumber(second), 2u);
  EXPECT_EQ(pin->CompletedCount(), 0u);
}

// A header cut to the standard size, with its size field matching, is accepted. It comes back at
// that same size, with no frame information appended, while the data is still reported fully used.
TEST_F(StreamTest, ShortHeaderGetsNoFrameInfo) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  StreamBuffer buffer;
  ASSERT_EQ(pin->NewBuffer(&buffer), STATUS_SUCCESS);
  buffer.header.resize(kStreamHeaderSize);
  StreamHeader(buffer.header).SetSize(kStreamHeaderSize);
  ASSERT_EQ(pin->Submit(std::move(buffer)), STATUS_SUCCESS);
  ASSERT_TRUE(Engine().Fill(7));
  StreamBuffer done = Completed(*pin);
  EXPECT_EQ(done.header.size(), kStreamHeaderSize);
  EXPECT_EQ(StreamHeader(done.header).DataUsed(), 8192u);
}

// With an empty queue there is no leading edge. The capture pin's data is output, so `offset_out`
// spans all 8192 bytes and `offset_in` is empty. Advancing past the second buffer fails with
// STATUS_DEVICE_NOT_READY and unlocks the edge. Both buffers, which no clone holds, then complete
// with nothing written: data used 0.
TEST_F(StreamTest, LeadingEdgeWalksTheQueue) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kPause), STATUS_SUCCESS);
  Pin* driver = CapturePinObject();
  EXPECT_EQ(driver->GetLeadingEdgeStreamPointer(StreamPointerState::kLocked), nullptr);
  SubmitBuffers(*pin, 2);
  StreamPointer* edge = driver->GetLeadingEdgeStreamPointer(StreamPointerState::kLocked);
  ASSERT_NE(edge, nullptr);
  EXPECT_TRUE(edge->locked());
  EXPECT_EQ(edge->offset_out().count, 8192u);
  EXPECT_EQ(edge->offset_out().data, edge->data().data());
  EXPECT_EQ(edge->offset_in().data, nullptr);
  EXPECT_EQ(edge->Advance(), STATUS_SUCCESS);
  EXPECT_EQ(edge->Advance(), STATUS_DEVICE_NOT_READY);
  EXPECT_FALSE(edge->locked());
  EXPECT_EQ(driver->GetLeadingEdgeStreamPointer(StreamPointerState::kUnlocked), nullptr);
  // Passed and held by no clone: both are back, as they were.
  EXPECT_EQ(pin->CompletedCount(), 2u);
  EXPECT_EQ(DataUsed(Completed(*pin)), 0u);
  // A new buffer waits at the edge.
  SubmitBuffers(*pin, 1);
  EXPECT_NE(driver->GetLeadingEdgeStreamPointer(StreamPointerState::kUnlocked), nullptr);
}

// Clone `a` gets a 16-byte context and `a_again` none. Both hold the first buffer, and `b` holds
// the second. Clones are listed in creation order, and only the edge advances, so a clone's
// `Advance` is refused. `b` is deleted first, but buffer two completes only after buffer one.
// Buffer one is released only when its last clone, `a_again`, is gone, and then both return in
// queue order with the data used each clone set.
TEST_F(StreamTest, ClonesHoldBuffersAndTheyReturnInOrder) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kPause), STATUS_SUCCESS);
  SubmitBuffers(*pin, 2);
  Pin* driver = CapturePinObject();
  StreamPointer* edge = driver->GetLeadingEdgeStreamPointer(StreamPointerState::kLocked);
  StreamPointer* a = nullptr;
  StreamPointer* a_again = nullptr;
  StreamPointer* b = nullptr;
  ASSERT_EQ(edge->Clone(16, &a), STATUS_SUCCESS);
  ASSERT_EQ(a->Clone(0, &a_again), STATUS_SUCCESS);
  ASSERT_NE(a->context(), nullptr);
  EXPECT_EQ(a_again->context(), nullptr);
  EXPECT_TRUE(a->locked());
  ASSERT_EQ(edge->Advance(), STATUS_SUCCESS);
  ASSERT_EQ(edge->Clone(0, &b), STATUS_SUCCESS);
  edge->Unlock();
  EXPECT_EQ(edge->Advance(), STATUS_DEVICE_NOT_READY);

  EXPECT_EQ(driver->GetFirstCloneStreamPointer(), a);
  EXPECT_EQ(a->GetNextClone(), a_again);
  EXPECT_EQ(a_again->GetNextClone(), b);
  EXPECT_EQ(b->GetNextClone(), nullptr);
  EXPECT_EQ(b->Advance(), STATUS_INVALID_DEVICE_REQUEST);

  a->header().SetDataUsed(1);
  b->header().SetDataUsed(2);
  // The second buffer is free first but waits behind the first.
  b->Delete();
  a->Delete();
  EXPECT_EQ(pin->CompletedCount(), 0u);
  a_again->Delete();
  ASSERT_EQ(pin->CompletedCount(), 2u);
  EXPECT_EQ(DataUsed(Completed(*pin)), 1u);
  EXPECT_EQ(DataUsed(Completed(*pin)), 2u);
  EXPECT_EQ(driver->GetFirstCloneStreamPointer(), nullptr);
  EXPECT_EQ(Pool::Outstanding(kStreamPointerTag), 0u);
}

// `FailNth(1)` makes the next pool allocation fail, so `Fill` fails and the buffer stays queued
// uncompleted. The following `Fill` then uses that same buffer.
TEST_F(StreamTest, FailedCloneLeavesTheBufferQueued) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 1);
  Pool::ResetFaults();
  Pool::FailNth(1);
  EXPECT_FALSE(Engine().Fill(1));
  Pool::ResetFaults();
  EXPECT_EQ(pin->CompletedCount(), 0u);
  EXPECT_TRUE(Engine().Fill(2));
  EXPECT_EQ(Completed(*pin).data[0], 2);
}

// Of four buffers, one is filled and one is handed out as a frame. Going to pause completes the
// filled one and returns the handed-out frame with data used 0, while the last two stay queued.
// Stop cancels those two, after which nothing is left and a 50 ms wait times out. A new run
// restarts the picture number at 1 and marks a discontinuity again.
TEST_F(StreamTest, StopCancelsQueuedBuffersAndPauseFlushesFramesOut) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 4);
  ASSERT_TRUE(Engine().Fill(1));
  ASSERT_NE(Engine().AcquireFrame(), nullptr);  // handed out, never completed
  ASSERT_EQ(pin->SetState(PinState::kPause), STATUS_SUCCESS);
  // Leaving run gave the frame back empty; the queued buffers still wait.
  EXPECT_EQ(pin->CompletedCount(), 2u);
  EXPECT_EQ(Completed(*pin).status, STATUS_SUCCESS);
  StreamBuffer flushed = Completed(*pin);
  EXPECT_EQ(flushed.status, STATUS_SUCCESS);
  EXPECT_EQ(StreamHeader(flushed.header).DataUsed(), 0u);
  EXPECT_EQ(pin->CompletedCount(), 0u);

  ASSERT_EQ(pin->SetState(PinState::kStop), STATUS_SUCCESS);
  ASSERT_EQ(pin->CompletedCount(), 2u);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Completed(*pin).status, STATUS_CANCELLED);
  StreamBuffer buffer;
  EXPECT_EQ(pin->WaitCompleted(Timeout::RelativeMs(50), &buffer), STATUS_TIMEOUT);

  // Run again: the first frame is a discontinuity again.
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 1);
  ASSERT_TRUE(Engine().Fill(3));
  StreamBuffer again = Completed(*pin);
  EXPECT_NE(StreamHeader(again.header).OptionsFlags() & KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY,
            0u);
  EXPECT_EQ(PictureNumber(again), 1u);
}

// Closing completes the filled buffer normally and cancels the two still queued, in queue order. A
// wait with no timeout then reports STATUS_NO_SUCH_DEVICE, and no stream pointer is left in the
// pool.
TEST_F(StreamTest, CloseGivesEveryBufferBack) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 3);
  ASSERT_TRUE(Engine().Fill(1));
  ASSERT_EQ(pin->Close(), STATUS_SUCCESS);
  EXPECT_EQ(Completed(*pin).status, STATUS_SUCCESS);
  EXPECT_EQ(Completed(*pin).status, STATUS_CANCELLED);
  EXPECT_EQ(Completed(*pin).status, STATUS_CANCELLED);
  StreamBuffer buffer;
  EXPECT_EQ(pin->WaitCompleted(std::nullopt, &buffer), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(Pool::Outstanding(kStreamPointerTag), 0u);
}

// The presentation time is the clock's offset plus `Clock::Now` at the fill. For example, 123456 +
// start + 10 ms in ticks. The exact equality holds only because `Clock::Delay` moves `Now` by
// exactly the 10 ms. The use count of 3 is the test's pointer, the pin's stored master clock and
// the hold it takes for acquire. Stop drops that hold to 2, and clearing the master clock drops it
// to 1.
TEST_F(StreamTest, PresentationTimeComesFromTheGraphClock) {
  std::unique_ptr<PinHandle> pin = ConnectCapture();
  constexpr std::int64_t kOffset = 123456;
  auto clock = std::make_shared<ReferenceClock>(kOffset);
  ASSERT_EQ(pin->SetMasterClock(clock), STATUS_SUCCESS);
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 1);
  const std::int64_t start = Clock::Now();
  Clock::Delay(Timeout::RelativeMs(10));
  ASSERT_TRUE(Engine().Fill(1));
  StreamBuffer done = Completed(*pin);
  StreamHeader header(done.header);
  EXPECT_EQ(header.PresentationTime(), kOffset + start + 10 * kTicksPerMs);
  EXPECT_NE(header.OptionsFlags() & KSSTREAM_HEADER_OPTIONSF_TIMEVALID, 0u);
  std::int64_t system_time = 0;
  const std::int64_t stream_time = clock->GetCorrelatedTime(&system_time);
  EXPECT_EQ(stream_time, kOffset + system_time);
  // The pin holds the clock from acquire until stop.
  EXPECT_EQ(clock.use_count(), 3);
  ASSERT_EQ(pin->SetState(PinState::kStop), STATUS_SUCCESS);
  EXPECT_EQ(clock.use_count(), 2);
  ASSERT_EQ(pin->SetMasterClock(nullptr), STATUS_SUCCESS);
  EXPECT_EQ(clock.use_count(), 1);
}

// Each note is header-only, with size, frame extent and data used all equal to `size`, and its
// first data byte as a marker. In acquire both notes wait. Pause processes and completes both, but
// the 15-byte one is passed over, so the last note kept begins with 4 from the 16-byte note. Only
// the first capture frame after that carries the tuner-change flag.
TEST_F(StreamTest, InputPinProcessesNotesAndMarksTheCapturePin) {
  std::unique_ptr<PinHandle> capture = ConnectCapture();
  std::unique_ptr<PinHandle> tuner;
  ASSERT_EQ(filter_->CreatePin(stream_dummy::kTunerPin, stream_dummy::TunerFormat(), &tuner),
            STATUS_SUCCESS);
  const auto note = [](std::size_t size, std::uint8_t first) {
    StreamBuffer buffer{std::vector<std::uint8_t>(kStreamHeaderSize),
                        std::vector<std::uint8_t>(size, 0)};
    buffer.data[0] = first;
    StreamHeader header(buffer.header);
    header.SetSize(kStreamHeaderSize);
    header.SetFrameExtent(static_cast<std::uint32_t>(size));
    header.SetDataUsed(static_cast<std::uint32_t>(size));
    return buffer;
  };
  // Nothing is processed before the pin reaches pause.
  ASSERT_EQ(tuner->SetState(PinState::kAcquire), STATUS_SUCCESS);
  ASSERT_EQ(tuner->Submit(note(15, 9)), STATUS_SUCCESS);
  ASSERT_EQ(tuner->Submit(note(16, 4)), STATUS_SUCCESS);
  TakeEvents();
  EXPECT_EQ(tuner->CompletedCount(), 0u);
  // Reaching pause processes both: the wrong-sized one is passed over.
  ASSERT_EQ(tuner->SetState(PinState::kPause), STATUS_SUCCESS);
  EXPECT_EQ(TakeEvents(), (std::vector<std::string>{"process", "process"}));
  EXPECT_EQ(tuner->CompletedCount(), 2u);
  EXPECT_EQ(stream_dummy::behaviour().last_note[0], 4);

  ASSERT_EQ(capture->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*capture, 2);
  ASSERT_TRUE(Engine().Fill(1));
  ASSERT_TRUE(Engine().Fill(2));
  StreamBuffer first = Completed(*capture);
  StreamBuffer second = Completed(*capture);
  EXPECT_EQ(FrameInfoFlags(first), stream_dummy::kTunerChangeFlag);
  EXPECT_EQ(FrameInfoFlags(second), 0u);
}

}  // namespace
}  // namespace tvb::ks
