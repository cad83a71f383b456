// An engine thread fills and completes frames while the application feeds buffers and reads
// them back on its own thread and a third thread stops the pin: every buffer comes back once,
// in order, completed or cancelled.
#include <atomic>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/system_thread.h"
#include "tests/ks/stream_fixture.h"

namespace tvb::ks {
namespace {

constexpr int kBuffers = 120;
constexpr int kInFlight = 3;

TEST_F(StreamTest, EngineAndApplicationThreads) {
  std::unique_ptr<PinHandle> pin = ConnectCapture(4096);
  ASSERT_EQ(pin->SetMasterClock(std::make_shared<ReferenceClock>()), STATUS_SUCCESS);
  ASSERT_EQ(pin->SetState(PinState::kRun), STATUS_SUCCESS);
  stream_dummy::CapturePin& engine = Engine();

  std::atomic<bool> stop_engine{false};
  std::atomic<int> filled{0};
  SystemThread producer([&] {
    std::uint8_t value = 0;
    while (!stop_engine) {
      // One frame per millisecond when a buffer is there.
      Clock::Delay(Timeout::RelativeMs(1));
      if (engine.Fill(value)) {
        ++value;
        ++filled;
      }
    }
  });

  std::atomic<int> submitted{0};
  SystemThread feeder([&] {
    for (int i = 0; i < kInFlight; ++i) {
      StreamBuffer buffer;
      if (!NT_SUCCESS(pin->NewBuffer(&buffer))) return;
      if (NT_SUCCESS(pin->Submit(std::move(buffer)))) ++submitted;
    }
  });
  ASSERT_EQ(feeder.WaitForEnd(), STATUS_SUCCESS);

  // The reader gives every buffer back to the pin until enough have come through, then stops
  // the pin from another thread while frames still flow.
  std::vector<std::uint8_t> values;
  std::int64_t last_time = -1;
  while (static_cast<int>(values.size()) < kBuffers) {
    StreamBuffer buffer;
    ASSERT_EQ(pin->WaitCompleted(std::nullopt, &buffer), STATUS_SUCCESS);
    ASSERT_EQ(buffer.status, STATUS_SUCCESS);
    StreamHeader header(buffer.header);
    ASSERT_EQ(header.DataUsed(), 4096u);
    EXPECT_GT(header.PresentationTime(), last_time);
    last_time = header.PresentationTime();
    values.push_back(buffer.data[4095]);
    ASSERT_EQ(pin->Submit(std::move(buffer)), STATUS_SUCCESS);
  }
  SystemThread stopper([&] { EXPECT_EQ(pin->SetState(PinState::kStop), STATUS_SUCCESS); });
  ASSERT_EQ(stopper.WaitForEnd(), STATUS_SUCCESS);
  stop_engine = true;
  ASSERT_EQ(producer.WaitForEnd(), STATUS_SUCCESS);

  // Frames came back in the order they were filled.
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(values[i], static_cast<std::uint8_t>(i)) << "frame " << i;
  }
  // What is left comes back now; nothing is lost or doubled.
  int rest = 0;
  StreamBuffer buffer;
  while (pin->WaitCompleted(Timeout{0}, &buffer) == STATUS_SUCCESS) ++rest;
  EXPECT_EQ(rest, kInFlight);
  EXPECT_EQ(static_cast<int>(values.size()) + rest, kBuffers + kInFlight);
  EXPECT_EQ(submitted, kInFlight);
  EXPECT_GE(filled, kBuffers);
}

// The application closes the filter while another of its threads is inside a pin request: the
// filter waits for the request before it goes.
TEST_F(StreamTest, FilterCloseWaitsForAPinRequestInside) {
  std::unique_ptr<PinHandle> tuner;
  ASSERT_EQ(filter_->CreatePin(stream_dummy::kTunerPin, stream_dummy::TunerFormat(), &tuner),
            STATUS_SUCCESS);
  ASSERT_EQ(tuner->SetState(PinState::kRun), STATUS_SUCCESS);
  Event release(Event::Type::kNotification);
  stream_dummy::behaviour().during_process = [&] { release.Wait(); };

  SystemThread submitter([&] {
    StreamBuffer note{std::vector<std::uint8_t>(kStreamHeaderSize),
                      std::vector<std::uint8_t>(stream_dummy::kTunerNoteSize)};
    StreamHeader header(note.header);
    header.SetSize(kStreamHeaderSize);
    header.SetFrameExtent(stream_dummy::kTunerNoteSize);
    EXPECT_EQ(tuner->Submit(std::move(note)), STATUS_SUCCESS);
  });
  // Virtual time moves only once every thread waits: the submitter is in the process routine.
  Clock::Delay(Timeout::RelativeMs(1));
  SystemThread closer([&] { EXPECT_EQ(filter_->Close(), STATUS_SUCCESS); });
  Clock::Delay(Timeout::RelativeMs(1));
  EXPECT_FALSE(closer.Ended());
  release.Set();
  ASSERT_EQ(closer.WaitForEnd(), STATUS_SUCCESS);
  ASSERT_EQ(submitter.WaitForEnd(), STATUS_SUCCESS);
  EXPECT_EQ(tuner->SetState(PinState::kStop), STATUS_NO_SUCH_DEVICE);
  EXPECT_EQ(tuner->CompletedCount(), 1u);
}

}  // namespace
}  // namespace tvb::ks
