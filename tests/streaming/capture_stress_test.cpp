// The capture path under concurrent use, as several application threads drive a plugged board:
// video streams from the composite jack to a reader that requeues every buffer, while one
// thread routes the crossbar's inputs, one asks the capture filter and the video pin for their
// properties and one takes the VBI and audio pins (and a second video pin) up and down. Every
// thread must end, every request get an answer the driver documents, the video must come back
// after the last route, and the board must unplug cleanly. The sanitizer builds run it for
// data races and leaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/crossbar_properties.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/system_thread.h"
#include "platform/ks/client.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/pin_handle.h"
#include "platform/ks/stream_header.h"
#include "platform/ks/well_known_guids.h"
#include "sim/analog_inputs.h"
#include "sim/board_file.h"
#include "streaming/capture_data_ranges.h"
#include "streaming/capture_format_layout.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

// The atsc-hybrid board's crossbar inputs: tuner, composite and S-Video video.
constexpr std::uint32_t kTunerInput = 0;
constexpr std::uint32_t kCompositeInput = 1;
constexpr std::uint32_t kSVideoInput = 2;
constexpr std::uint32_t kRouteOrder[] = {kTunerInput, kSVideoInput, kCompositeInput};
constexpr std::uint32_t kDataFlowIn = 1;  // KSPIN_DATAFLOW_IN: the crossbar's inputs

// Rounds of each thread: a route takes the decoder about half a second to settle, so that the
// threads' work spreads over the same few seconds of virtual time.
constexpr int kRouteRounds = 3;
constexpr int kPropertyRounds = 25;
constexpr int kPinRounds = 5;
constexpr std::uint32_t kVideoBuffers = 4;
constexpr std::uint32_t kSideBuffers = 2;
// Frames the video must deliver once the stress is over and composite is routed again.
constexpr int kFramesAfter = 3;
// Virtual time: how long a reader waits for a buffer, and the pace of the other threads.
constexpr std::int64_t kReaderWaitMs = 100;
constexpr std::int64_t kFrameWaitMs = 2000;
constexpr std::int64_t kRoutePaceMs = 20;
constexpr std::int64_t kPropertyPaceMs = 100;
constexpr std::int64_t kSideRunMs = 20;
// Where a data range keeps its major format GUID.
constexpr std::size_t kMajorFormatOffset = 16;

// A property request of `size` bytes: the 24-byte header, then `fields`.
std::vector<std::uint8_t> Request(const ks::Guid& set, std::uint32_t id, std::uint32_t flags,
                                  std::size_t size, std::initializer_list<std::uint32_t> fields) {
  std::vector<std::uint8_t> bytes = ks::RequestBytes(set, id, flags);
  bytes.resize(size);
  std::size_t offset = ks::kRequestHeaderSize;
  for (const std::uint32_t field : fields) {
    ks::StoreLe32(bytes, offset, field);
    offset += 4;
  }
  return bytes;
}

NTSTATUS Ask(ks::FilterHandle& filter, const std::vector<std::uint8_t>& request,
             std::vector<std::uint8_t>* reply) {
  *reply = request;
  std::size_t returned = 0;
  return filter.Property(request, *reply, &returned);
}

// Takes every buffer that came back; counts those that carry data.
int Drain(ks::PinHandle& pin) {
  int filled = 0;
  ks::StreamBuffer buffer;
  while (pin.WaitCompleted(Timeout{0}, &buffer) == STATUS_SUCCESS) {
    if (ks::StreamHeader(buffer.header).DataUsed() != 0) ++filled;
  }
  return filled;
}

class CaptureStressTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    std::string error;
    const std::optional<sim::BoardFile> file = sim::BoardFile::Find("atsc-hybrid", &error);
    ASSERT_TRUE(file) << error;
    board_ = &AddBoard(file->board);
    ASSERT_EQ(file->ImportProfile(Registry::System(), board_->driver_key, &error), STATUS_SUCCESS)
        << error;
    board_->bridge->blocks().analog_inputs().SetSignal(sim::AnalogConnector::kComposite,
                                                       sim::AnalogStandard::kNtscM);
    ASSERT_EQ(Plug(*board_), STATUS_SUCCESS);
    capture_link_ = FirstLink(ks::KSCATEGORY_VIDEO);
    crossbar_link_ = FirstLink(ks::KSCATEGORY_CROSSBAR);
    ASSERT_FALSE(capture_link_.empty());
    ASSERT_FALSE(crossbar_link_.empty());
  }

  std::string FirstLink(const ks::Guid& category) const {
    const std::vector<ks::DeviceInterfaceInfo> found = client_.EnumerateInterfaces(category);
    return found.empty() ? std::string() : found.front().symbolic_link;
  }

  std::unique_ptr<ks::FilterHandle> Open(const std::string& link) {
    std::unique_ptr<ks::FilterHandle> filter;
    EXPECT_EQ(client_.OpenFilter(link, &filter), STATUS_SUCCESS) << link;
    return filter;
  }

  // The capture filter's video, VBI and audio pins, by the major type of their first range.
  void FindPins(ks::FilterHandle& filter) {
    std::vector<ks::PinInfo> pins;
    ASSERT_EQ(filter.GetPins(&pins), STATUS_SUCCESS);
    for (std::uint32_t id = 0; id < pins.size(); ++id) {
      if (pins[id].data_flow != ks::DataFlow::kOut || pins[id].data_ranges.empty()) continue;
      const std::vector<std::uint8_t>& range = pins[id].data_ranges.front();
      ks::Guid major;
      std::copy_n(range.begin() + kMajorFormatOffset, major.bytes.size(), major.bytes.begin());
      if (major == KSDATAFORMAT_TYPE_VIDEO) video_pin_ = id;
      if (major == KSDATAFORMAT_TYPE_VBI) vbi_pin_ = id;
      if (major == KSDATAFORMAT_TYPE_AUDIO) audio_pin_ = id;
    }
    ASSERT_NE(video_pin_, kNoPin);
    ASSERT_NE(vbi_pin_, kNoPin);
    ASSERT_NE(audio_pin_, kNoPin);
  }

  // The format a pin agrees to within `range`.
  static std::vector<std::uint8_t> Format(ks::FilterHandle& filter, std::uint32_t pin_id,
                                          ks::DataRange range) {
    const ks::DataRange ranges[] = {range};
    std::vector<std::uint8_t> format;
    EXPECT_EQ(filter.IntersectDataRanges(pin_id, ranges, &format), STATUS_SUCCESS) << pin_id;
    return format;
  }

  static NTSTATUS Route(ks::FilterHandle& crossbar, std::uint32_t input) {
    const std::vector<std::uint8_t> request =
        Request(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE, ks::KSPROPERTY_TYPE_SET,
                kCrossbarRouteSize, {input, Crossbar::kVideoOutput});
    std::vector<std::uint8_t> reply;
    return Ask(crossbar, request, &reply);
  }

  // Thread (a): every video input in turn, each checked and asked about first; composite last.
  void RouteInputs() {
    const std::unique_ptr<ks::FilterHandle> crossbar = Open(crossbar_link_);
    if (!crossbar) return;
    std::vector<std::uint8_t> reply;
    for (int round = 0; round < kRouteRounds; ++round) {
      for (const std::uint32_t input : kRouteOrder) {
        EXPECT_EQ(Ask(*crossbar,
                      Request(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_CAN_ROUTE,
                              ks::KSPROPERTY_TYPE_GET, kCrossbarRouteSize,
                              {input, Crossbar::kVideoOutput}),
                      &reply),
                  STATUS_SUCCESS);
        EXPECT_EQ(ks::LoadLe32(reply, kRouteCanRouteOffset), 1u) << input;
        EXPECT_EQ(Ask(*crossbar,
                      Request(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_PININFO,
                              ks::KSPROPERTY_TYPE_GET, kCrossbarPinInfoSize, {kDataFlowIn, input}),
                      &reply),
                  STATUS_SUCCESS);
        EXPECT_EQ(Route(*crossbar, input), STATUS_SUCCESS) << input;
        EXPECT_EQ(
            Ask(*crossbar,
                Request(PROPSETID_VIDCAP_CROSSBAR, KSPROPERTY_CROSSBAR_ROUTE,
                        ks::KSPROPERTY_TYPE_GET, kCrossbarRouteSize, {0, Crossbar::kVideoOutput}),
                &reply),
            STATUS_SUCCESS);
        EXPECT_EQ(ks::LoadLe32(reply, kRouteInputOffset), input);
        Clock::Delay(Timeout::RelativeMs(kRoutePaceMs));
      }
    }
  }

  // Thread (b): the running video pin's properties, and a capture filter instance of its own
  // (opened again every round) asked about its pins.
  void AskProperties(ks::PinHandle& video) {
    std::uint64_t last_picture = 0;
    for (int round = 0; round < kPropertyRounds; ++round) {
      const std::unique_ptr<ks::FilterHandle> filter = Open(capture_link_);
      if (!filter) return;
      std::vector<std::uint8_t> request =
          ks::RequestBytes(ks::PROPSETID_VIDCAP_DROPPEDFRAMES, ks::KSPROPERTY_DROPPEDFRAMES_CURRENT,
                           ks::KSPROPERTY_TYPE_GET);
      request.resize(ks::kDroppedFramesSize);
      std::vector<std::uint8_t> reply(request);
      std::size_t returned = 0;
      EXPECT_EQ(video.Property(request, reply, &returned), STATUS_SUCCESS);
      const std::uint64_t picture = capture_layout::LoadLe64(reply, 24);
      EXPECT_GE(picture, last_picture);
      last_picture = picture;

      ks::PinState state = ks::PinState::kStop;
      EXPECT_EQ(video.GetState(&state), STATUS_SUCCESS);
      EXPECT_EQ(state, ks::PinState::kRun);
      std::vector<std::uint8_t> format;
      EXPECT_EQ(video.GetDataFormat(&format), STATUS_SUCCESS);
      ks::AllocatorFraming framing;
      EXPECT_EQ(video.GetAllocatorFraming(&framing), STATUS_SUCCESS);

      ks::PinInstances instances;
      EXPECT_EQ(filter->GetPinInstances(video_pin_, &instances), STATUS_SUCCESS);
      EXPECT_EQ(instances.possible, 1u);
      EXPECT_EQ(instances.current, 0u);  // the video pin is the other instance's
      EXPECT_FALSE(Format(*filter, video_pin_, kVideoNtscUyvyRange).empty());
      std::vector<ks::PinInfo> pins;
      EXPECT_EQ(filter->GetPins(&pins), STATUS_SUCCESS);
      EXPECT_EQ(filter->Close(), STATUS_SUCCESS);
      Clock::Delay(Timeout::RelativeMs(kPropertyPaceMs));
    }
  }

  // Stop, pause, run, pause, stop and close, with buffers queued; the stream's slot is free.
  void CycleSidePin(ks::FilterHandle& filter, std::uint32_t pin_id, ks::DataRange range) {
    const std::vector<std::uint8_t> format = Format(filter, pin_id, range);
    std::unique_ptr<ks::PinHandle> pin;
    ASSERT_EQ(filter.CreatePin(pin_id, format, &pin), STATUS_SUCCESS) << pin_id;
    EXPECT_EQ(pin->SetState(ks::PinState::kPause), STATUS_SUCCESS);
    for (std::uint32_t i = 0; i < kSideBuffers; ++i) {
      ks::StreamBuffer buffer;
      EXPECT_EQ(pin->NewBuffer(&buffer), STATUS_SUCCESS);
      EXPECT_EQ(pin->Submit(std::move(buffer)), STATUS_SUCCESS);
    }
    EXPECT_EQ(pin->SetState(ks::PinState::kRun), STATUS_SUCCESS) << pin_id;
    Clock::Delay(Timeout::RelativeMs(kSideRunMs));
    EXPECT_EQ(pin->SetState(ks::PinState::kPause), STATUS_SUCCESS);
    EXPECT_EQ(pin->SetState(ks::PinState::kStop), STATUS_SUCCESS);
    EXPECT_EQ(pin->Close(), STATUS_SUCCESS);
    Drain(*pin);
    ks::StreamBuffer left;
    EXPECT_EQ(pin->WaitCompleted(Timeout{0}, &left), STATUS_NO_SUCH_DEVICE);
  }

  // Thread (c): the VBI and audio pins up and down on a capture filter instance of its own, and
  // a second video pin, which cannot run while the first holds the video stream.
  void CyclePins() {
    const std::unique_ptr<ks::FilterHandle> filter = Open(capture_link_);
    if (!filter) return;
    const std::vector<std::uint8_t> video_format = Format(*filter, video_pin_, kVideoNtscUyvyRange);
    for (int round = 0; round < kPinRounds; ++round) {
      CycleSidePin(*filter, vbi_pin_, kVbiNtscRange);
      CycleSidePin(*filter, audio_pin_, kAudioRange);

      std::unique_ptr<ks::PinHandle> second;
      ASSERT_EQ(filter->CreatePin(video_pin_, video_format, &second), STATUS_SUCCESS);
      EXPECT_EQ(second->SetState(ks::PinState::kPause), STATUS_SUCCESS);
      // The start fails for a pin that did not get its stream at acquire.
      EXPECT_EQ(second->SetState(ks::PinState::kRun), STATUS_UNSUCCESSFUL);
      EXPECT_EQ(second->Close(), STATUS_SUCCESS);
    }
    EXPECT_EQ(filter->Close(), STATUS_SUCCESS);
  }

  Board* board_ = nullptr;
  std::string capture_link_;
  std::string crossbar_link_;
  static constexpr std::uint32_t kNoPin = 0xFFFFFFFF;
  std::uint32_t video_pin_ = kNoPin;
  std::uint32_t vbi_pin_ = kNoPin;
  std::uint32_t audio_pin_ = kNoPin;
};

TEST_F(CaptureStressTest, RoutesPropertiesAndPinChangesWhileVideoStreams) {
  const std::unique_ptr<ks::FilterHandle> crossbar = Open(crossbar_link_);
  const std::unique_ptr<ks::FilterHandle> filter = Open(capture_link_);
  ASSERT_TRUE(crossbar && filter);
  ASSERT_EQ(Route(*crossbar, kCompositeInput), STATUS_SUCCESS);
  ASSERT_NO_FATAL_FAILURE(FindPins(*filter));

  std::unique_ptr<ks::PinHandle> video;
  ASSERT_EQ(filter->CreatePin(video_pin_, Format(*filter, video_pin_, kVideoNtscUyvyRange), &video),
            STATUS_SUCCESS);
  ASSERT_EQ(video->SetState(ks::PinState::kPause), STATUS_SUCCESS);
  for (std::uint32_t i = 0; i < kVideoBuffers; ++i) {
    ks::StreamBuffer buffer;
    ASSERT_EQ(video->NewBuffer(&buffer), STATUS_SUCCESS);
    ASSERT_EQ(video->Submit(std::move(buffer)), STATUS_SUCCESS);
  }
  ASSERT_EQ(video->SetState(ks::PinState::kRun), STATUS_SUCCESS);

  // The reader: every buffer back is queued again. Buffers the crossbar's suspensions hand
  // back come empty.
  std::atomic<bool> stop_reader{false};
  std::atomic<int> frames{0};
  SystemThread reader([&] {
    while (!stop_reader) {
      ks::StreamBuffer buffer;
      const NTSTATUS status = video->WaitCompleted(Timeout::RelativeMs(kReaderWaitMs), &buffer);
      if (status == STATUS_TIMEOUT) continue;
      ASSERT_EQ(status, STATUS_SUCCESS);
      EXPECT_EQ(buffer.status, STATUS_SUCCESS);
      if (ks::StreamHeader(buffer.header).DataUsed() != 0) ++frames;
      buffer.status = STATUS_PENDING;
      ASSERT_EQ(video->Submit(std::move(buffer)), STATUS_SUCCESS);
    }
  });
  {
    SystemThread router([&] { RouteInputs(); });
    SystemThread asker([&] { AskProperties(*video); });
    SystemThread cycler([&] { CyclePins(); });
    // A deadlock hangs here until the test's time limit.
    EXPECT_EQ(router.WaitForEnd(), STATUS_SUCCESS);
    EXPECT_EQ(asker.WaitForEnd(), STATUS_SUCCESS);
    EXPECT_EQ(cycler.WaitForEnd(), STATUS_SUCCESS);
  }
  stop_reader = true;
  ASSERT_EQ(reader.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_GT(frames, 0);

  // The stress left the video stream working: composite routed once more brings pictures.
  ASSERT_EQ(Route(*crossbar, kCompositeInput), STATUS_SUCCESS);
  for (int after = 0; after < kFramesAfter;) {
    ks::StreamBuffer buffer;
    ASSERT_EQ(video->WaitCompleted(Timeout::RelativeMs(kFrameWaitMs), &buffer), STATUS_SUCCESS)
        << after << " frames after the stress";
    if (ks::StreamHeader(buffer.header).DataUsed() != 0) ++after;
    buffer.status = STATUS_PENDING;
    ASSERT_EQ(video->Submit(std::move(buffer)), STATUS_SUCCESS);
  }

  EXPECT_EQ(video->SetState(ks::PinState::kStop), STATUS_SUCCESS);
  EXPECT_EQ(video->Close(), STATUS_SUCCESS);
  Drain(*video);
  EXPECT_EQ(filter->Close(), STATUS_SUCCESS);
  EXPECT_EQ(crossbar->Close(), STATUS_SUCCESS);
  EXPECT_EQ(system_.Unplug(board_->id), STATUS_SUCCESS);
}

}  // namespace
}  // namespace tvb::testing
