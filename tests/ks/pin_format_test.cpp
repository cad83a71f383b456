// Pin types and formats as an application meets them: instance counts, data intersection
// through the pin type's handler (or the framework's own for plain ranges), pin creation with
// a format, format changes and the allocator framing that follows the format.
#include <vector>

#include "platform/ks/le_bytes.h"
#include "tests/ks/stream_fixture.h"

namespace tvb::ks {
namespace {

using stream_dummy::CaptureFormat;
using stream_dummy::CaptureRange;
using stream_dummy::kCapturePin;
using stream_dummy::kTunerPin;

// Instance counts come from the pin descriptors: the capture pin allows one instance, so a second
// create fails until the first closes.
TEST_F(StreamTest, InstanceCountsFollowTheDescriptor) {
  std::vector<PinInfo> pins;
  ASSERT_EQ(filter_->GetPins(&pins), STATUS_SUCCESS);
  EXPECT_EQ(pins[kTunerPin].instances_necessary, 1u);
  PinInstances instances;
  ASSERT_EQ(filter_->GetPinInstances(kCapturePin, &instances), STATUS_SUCCESS);
  EXPECT_EQ(instances.possible, 1u);
  EXPECT_EQ(instances.current, 0u);

  std::unique_ptr<PinHandle> first = ConnectCapture();
  std::unique_ptr<PinHandle> second;
  // The one capture instance allowed is already in use.
  EXPECT_EQ(filter_->CreatePin(kCapturePin, CaptureFormat(8192), &second), STATUS_UNSUCCESSFUL);
  ASSERT_EQ(filter_->GetPinInstances(kCapturePin, &instances), STATUS_SUCCESS);
  EXPECT_EQ(instances.current, 1u);
  ASSERT_EQ(first->Close(), STATUS_SUCCESS);
  ASSERT_EQ(filter_->GetPinInstances(kCapturePin, &instances), STATUS_SUCCESS);
  EXPECT_EQ(instances.current, 0u);
  EXPECT_EQ(filter_->CreatePin(kCapturePin, CaptureFormat(8192), &second), STATUS_SUCCESS);
  // Pin id 7 is outside the descriptor's pin list.
  EXPECT_EQ(filter_->GetPinInstances(7, &instances), STATUS_INVALID_PARAMETER);
}

// The filter lists child pins per pin type in creation order, linked from the first pin through
// NextSibling.
TEST_F(StreamTest, ChildPinsOfATypeInCreationOrder) {
  std::unique_ptr<PinHandle> first;
  std::unique_ptr<PinHandle> second;
  ASSERT_EQ(filter_->CreatePin(kTunerPin, stream_dummy::TunerFormat(), &first), STATUS_SUCCESS);
  ASSERT_EQ(filter_->CreatePin(kTunerPin, stream_dummy::TunerFormat(), &second), STATUS_SUCCESS);
  std::unique_ptr<PinHandle> capture = ConnectCapture();
  Filter* filter = system_.FindDevice(device_id_)->FilterFactories()[0]->Filters()[0];
  // The child pin list is walked under the filter's control mutex.
  std::lock_guard control(filter->control_mutex());
  EXPECT_EQ(filter->ChildPinCount(kTunerPin), 2u);
  Pin* pin = filter->FirstChildPin(kTunerPin);
  ASSERT_NE(pin, nullptr);
  Pin* sibling = pin->NextSibling();
  ASSERT_NE(sibling, nullptr);
  EXPECT_EQ(sibling->id(), kTunerPin);
  EXPECT_EQ(sibling->NextSibling(), nullptr);
  // Only one capture pin exists, so it has no sibling.
  EXPECT_EQ(filter->FirstChildPin(kCapturePin)->NextSibling(), nullptr);
}

TEST_F(StreamTest, IntersectionSizeQueryThenFormat) {
  const std::vector<std::uint8_t> range = CaptureRange(1000, 20000);
  const DataRange ranges[] = {range};
  std::size_t size = 0;
  // Without a buffer the call reports the size the format needs.
  EXPECT_EQ(filter_->IntersectDataRanges(kCapturePin, ranges, {}, &size), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(size, stream_dummy::kFormatSize);
  std::vector<std::uint8_t> small(10);
  // A buffer shorter than the format is refused outright.
  EXPECT_EQ(filter_->IntersectDataRanges(kCapturePin, ranges, small, &size),
            STATUS_BUFFER_TOO_SMALL);
  std::vector<std::uint8_t> format;
  ASSERT_EQ(filter_->IntersectDataRanges(kCapturePin, ranges, &format), STATUS_SUCCESS);
  // The result carries 20000, the range's upper size.
  EXPECT_EQ(format, CaptureFormat(20000));
}

struct IntersectionCase {
  const char* name;
  std::vector<std::vector<std::uint8_t>> ranges;
  NTSTATUS status;
  // Expected frame size of the resulting format, checked only on success.
  std::uint32_t frame_size;  // of the result
};

class IntersectionTest : public StreamTest, public testing::WithParamInterface<IntersectionCase> {};

// The ranges are tried in order, and the first one the capture pin can serve gives the format.
TEST_P(IntersectionTest, AnswersTheFirstRangeItServes) {
  const IntersectionCase& c = GetParam();
  std::vector<DataRange> ranges(c.ranges.begin(), c.ranges.end());
  std::vector<std::uint8_t> format;
  EXPECT_EQ(filter_->IntersectDataRanges(kCapturePin, ranges, &format), c.status);
  if (c.status == STATUS_SUCCESS) {
    EXPECT_EQ(format, CaptureFormat(c.frame_size));
  }
}

std::vector<std::uint8_t> Malformed() {
  std::vector<std::uint8_t> range = CaptureRange(1000, 20000);
  range[0] = 60;  // FormatSize not the length
  return range;
}

// A range of another major type finds no match; a GUID_NULL specifier acts as a wildcard; sizes
// outside the pin's range find no match; when the first range fails, the second range's upper size
// of 5000 is used; a malformed range is rejected.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntersectionTest,
    testing::Values(
        IntersectionCase{"OtherSpecifier",
                         {CaptureRange(1000, 20000, stream_dummy::kTunerMajor)},
                         STATUS_NO_MATCH,
                         0},
        IntersectionCase{
            "WildcardSpecifier", {CaptureRange(1000, 20000, GUID_NULL)}, STATUS_SUCCESS, 20000},
        IntersectionCase{"OutsideTheSizes", {CaptureRange(70000, 80000)}, STATUS_NO_MATCH, 0},
        IntersectionCase{"SecondRangeServed",
                         {CaptureRange(70000, 80000), CaptureRange(100, 5000)},
                         STATUS_SUCCESS,
                         5000},
        IntersectionCase{"MalformedRange", {Malformed()}, STATUS_INVALID_PARAMETER, 0}),
    [](const testing::TestParamInfo<IntersectionCase>& tested) {
      // The case name becomes the test name's suffix.
      return std::string(tested.param.name);
    });

// The tuner pin has no intersection handler, so the framework's own compare accepts the plain
// range and returns it as the format.
TEST_F(StreamTest, PlainRangeWithoutHandlerIsItsOwnFormat) {
  const std::vector<std::uint8_t> tuner = stream_dummy::TunerFormat();
  const DataRange ranges[] = {tuner};
  std::vector<std::uint8_t> format;
  ASSERT_EQ(filter_->IntersectDataRanges(kTunerPin, ranges, &format), STATUS_SUCCESS);
  EXPECT_EQ(format, tuner);
  // Pin id 9 is outside the descriptor's pin list.
  EXPECT_EQ(filter_->IntersectDataRanges(9, ranges, &format), STATUS_INVALID_PARAMETER);
}

struct CreateCase {
  const char* name;
  std::vector<std::uint8_t> format;
  NTSTATUS status;
};

class PinCreateTest : public StreamTest, public testing::WithParamInterface<CreateCase> {};

// The format passed at creation alone decides whether the capture pin is created.
TEST_P(PinCreateTest, FormatDecides) {
  std::unique_ptr<PinHandle> pin;
  EXPECT_EQ(filter_->CreatePin(kCapturePin, GetParam().format, &pin), GetParam().status);
  // A handle is returned only when the create succeeds.
  EXPECT_EQ(pin != nullptr, GetParam().status == STATUS_SUCCESS);
}

std::vector<std::uint8_t> Truncated() {
  std::vector<std::uint8_t> format = CaptureFormat(8192);
  // Keeps only the first 40 bytes of a full format.
  format.resize(40);
  return format;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PinCreateTest,
    testing::Values(CreateCase{"Accepted", CaptureFormat(8192), STATUS_SUCCESS},
                    CreateCase{"TooLargeForTheDriver", CaptureFormat(100000), STATUS_NO_MATCH},
                    // The first range's type matches but its sizes refuse; the second takes it.
                    CreateCase{"InTheSecondRange", CaptureFormat(250000), STATUS_SUCCESS},
                    CreateCase{"OtherType", stream_dummy::TunerFormat(), STATUS_NO_MATCH},
                    CreateCase{"Truncated", Truncated(), STATUS_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<CreateCase>& tested) {
      return std::string(tested.param.name);
    });

TEST_F(StreamTest, FailedCreateLeavesNoPin) {
  // Makes the driver's pin create routine return this status.
  stream_dummy::behaviour().pin_create = STATUS_INSUFFICIENT_RESOURCES;
  std::unique_ptr<PinHandle> pin;
  EXPECT_EQ(filter_->CreatePin(kCapturePin, CaptureFormat(8192), &pin),
            STATUS_INSUFFICIENT_RESOURCES);
  PinInstances instances;
  ASSERT_EQ(filter_->GetPinInstances(kCapturePin, &instances), STATUS_SUCCESS);
  // The failed create leaves no instance counted.
  EXPECT_EQ(instances.current, 0u);
}

// The pin's framing, frame size and buffers follow its connected format, taken from the pin's own
// copy of the framing.
TEST_F(StreamTest, FramingComesFromThePinsOwnCopy) {
  std::unique_ptr<PinHandle> pin = ConnectCapture(12000);
  AllocatorFraming framing;
  ASSERT_EQ(pin->GetAllocatorFraming(&framing), STATUS_SUCCESS);
  EXPECT_EQ(framing.frames, stream_dummy::kFrames);
  EXPECT_EQ(framing.memory_flags, 8u);
  // The maximum frame size follows the 12000-byte format, not the descriptor.
  EXPECT_EQ(framing.framing_range.max_frame_size, 12000u);
  EXPECT_EQ(framing.memory_type, KSMEMORY_TYPE_KERNEL_NONPAGED);
  StreamBuffer buffer;
  ASSERT_EQ(pin->NewBuffer(&buffer), STATUS_SUCCESS);
  EXPECT_EQ(buffer.header.size(), stream_dummy::kHeaderSize);
  // A new buffer's data is sized to one frame, and its header records the same extent.
  EXPECT_EQ(buffer.data.size(), 12000u);
  EXPECT_EQ(StreamHeader(buffer.header).FrameExtent(), 12000u);
  // The descriptor's framing is untouched.
  EXPECT_EQ(stream_dummy::kStreamFilter.pins[kCapturePin].allocator_framing->frames, 2u);
}

// A format change the driver accepts replaces the pin's format and its framing; a refused change
// keeps the old one.
TEST_F(StreamTest, FormatChangeReachesThePin) {
  std::unique_ptr<PinHandle> pin = ConnectCapture(8192);
  ASSERT_EQ(pin->SetDataFormat(CaptureFormat(16384)), STATUS_SUCCESS);
  std::vector<std::uint8_t> format;
  ASSERT_EQ(pin->GetDataFormat(&format), STATUS_SUCCESS);
  EXPECT_EQ(format, CaptureFormat(16384));
  AllocatorFraming framing;
  ASSERT_EQ(pin->GetAllocatorFraming(&framing), STATUS_SUCCESS);
  // The framing follows the new 16384-byte frame size.
  EXPECT_EQ(framing.framing_range.max_frame_size, 16384u);

  // Refused by the driver or outside the ranges: the old format stays.
  EXPECT_EQ(pin->SetDataFormat(CaptureFormat(100)), STATUS_NO_MATCH);
  EXPECT_EQ(pin->SetDataFormat(stream_dummy::TunerFormat()), STATUS_NO_MATCH);
  // A truncated format is refused before any range is matched.
  EXPECT_EQ(pin->SetDataFormat(Truncated()), STATUS_INVALID_PARAMETER);
  ASSERT_EQ(pin->GetDataFormat(&format), STATUS_SUCCESS);
  EXPECT_EQ(format, CaptureFormat(16384));

  // Outside the first range but inside the second: the driver is asked with that one too.
  EXPECT_EQ(pin->SetDataFormat(CaptureFormat(250000)), STATUS_SUCCESS);
  ASSERT_EQ(pin->GetDataFormat(&format), STATUS_SUCCESS);
  EXPECT_EQ(format, CaptureFormat(250000));
}

// The format cannot change while a frame is out in the engine, and can once it completes.
TEST_F(StreamTest, FormatChangeWithFramesOutIsRefused) {
  std::unique_ptr<PinHandle> pin = ConnectCapture(8192);
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 1);
  // One submitted buffer is now held as a frame.
  ASSERT_NE(Engine().AcquireFrame(), nullptr);
  EXPECT_EQ(pin->SetDataFormat(CaptureFormat(16384)), STATUS_INVALID_DEVICE_STATE);
  Engine().CompleteFrame(0);
  // With the frame completed, the same change is accepted.
  EXPECT_EQ(pin->SetDataFormat(CaptureFormat(16384)), STATUS_SUCCESS);
}

// The tuner pin has no format routine, so a format change is refused, and it has no allocator
// framing to report.
TEST_F(StreamTest, PinWithoutFormatRoutineKeepsItsFormat) {
  std::unique_ptr<PinHandle> tuner;
  ASSERT_EQ(filter_->CreatePin(kTunerPin, stream_dummy::TunerFormat(), &tuner), STATUS_SUCCESS);
  EXPECT_EQ(tuner->SetDataFormat(stream_dummy::TunerFormat()), STATUS_INVALID_DEVICE_REQUEST);
  AllocatorFraming framing;
  EXPECT_EQ(tuner->GetAllocatorFraming(&framing), STATUS_NOT_FOUND);
}

// The dropped frames property is answered by the capture pin: two filled frames give picture
// number 2 with no drops.
TEST_F(StreamTest, DroppedFramesPropertyOnThePin) {
  std::unique_ptr<PinHandle> pin = ConnectCapture(8192);
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  SubmitBuffers(*pin, 2);
  ASSERT_TRUE(Engine().Fill(1));
  ASSERT_TRUE(Engine().Fill(2));
  const std::vector<std::uint8_t> request = RequestBytes(
      PROPSETID_VIDCAP_DROPPEDFRAMES, KSPROPERTY_DROPPEDFRAMES_CURRENT, KSPROPERTY_TYPE_GET);
  std::size_t returned = 0;
  // An empty buffer gets the size the answer needs.
  EXPECT_EQ(pin->Property(request, {}, &returned), STATUS_BUFFER_OVERFLOW);
  EXPECT_EQ(returned, kDroppedFramesSize);
  std::vector<std::uint8_t> data(kDroppedFramesSize);
  ASSERT_EQ(pin->Property(request, data, &returned), STATUS_SUCCESS);
  EXPECT_EQ(returned, kDroppedFramesSize);
  EXPECT_EQ(LoadLe32(data, 24), 2u);  // PictureNumber
  EXPECT_EQ(LoadLe32(data, 32), 0u);  // DropCount
  // AverageFrameSize in the property's layout; 8192 equals the size the pin was connected with.
  EXPECT_EQ(LoadLe32(data, 40), 8192u);
  // The filter does not answer the pin's set.
  EXPECT_EQ(filter_->Property(request, data, &returned), STATUS_NOT_FOUND);
}

}  // namespace
}  // namespace tvb::ks
