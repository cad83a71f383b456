// The request trace: one decoded line per request, sleeps interleaved, filters.
#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel/clock.h"
#include "platform/usbstack/usb_descriptors.h"
#include "sim/counter_source.h"
#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

using usbstack::UrbFunction;

using TraceTest = BridgeTest;

// Drives a BridgeTest host through a scripted session of descriptors, configuration, register
// reads and writes, a sleep, an interface switch, an isochronous transfer aborted mid-flight, and
// a port reset, then compares bridge_.trace() line for line. The other tests check that sleeps
// from any thread are recorded, how durations in 100 ns ticks and byte lists are formatted, the
// prefix filters and Clear, and that 2000 lines added concurrently by four threads all arrive
// intact.
TEST_F(TraceTest, ASessionReadsAsOneLinePerRequestWithSleepsBetween) {
  std::vector<std::uint8_t> bytes;
  host_.GetDescriptor(usbstack::kDescriptorDevice, 0, 0, 18, bytes);
  // Only the configuration line carries the length actually returned after "->", so the expected
  // text takes it from the bridge's descriptors instead of a fixed number.
  host_.GetDescriptor(usbstack::kDescriptorConfiguration, 0, 0, 272, bytes);
  host_.GetDescriptor(usbstack::kDescriptorString, 3, 0x0409, 4, bytes);
  Configure();
  std::uint32_t value = 0;
  host_.ReadHost(0x00, value);
  host_.WriteHost(0x74, 0x68);
  // The delay is traced in call order between the two register writes, as "sleep 5ms".
  Clock::Delay(Timeout::RelativeMs(5));
  std::uint8_t one[1] = {0x6D};
  // A one-byte vendor write is traced with two hex digits and its byte-enable mask be=0x1, unlike
  // the 32-bit host.w line above.
  host_.Vendor(12, 0x1, 0x74, false, one);
  SelectSetting(4, 3);
  const auto video = *host_.Pipe(0x82);
  std::uint16_t status = 0;
  host_.EndpointStatus(0x82, status);
  auto transfer = host_.Isochronous(video, 80);
  host_.Start(*transfer);
  // The pipe is aborted while the transfer is still pending, so its completion line shows
  // STATUS_CANCELLED. In the expected trace, that completion appears before the abort-pipe line.
  host_.PipeRequest(UrbFunction::kAbortPipe, video.pipe_handle);
  host_.Wait(*transfer);
  host_.PipeRequest(UrbFunction::kSyncResetPipeAndClearStall, video.pipe_handle);
  std::uint32_t bits = 0;
  host_.PortStatus(bits);
  host_.ResetPort();

  const std::string config_length = std::to_string(bridge_.descriptors().Configuration(0).size());
  // On failure the whole trace text is printed, so a mismatch can be read in context.
  EXPECT_EQ(bridge_.trace().Lines(),
            (std::vector<std::string>{
                "get-descriptor device len=18",
                "get-descriptor config 0 len=272 -> " + config_length,
                "get-descriptor string 3 lang=0x0409 len=4",
                "select-config 0",
                "host.r 0x000 -> 0x00000085",
                "host.w 0x074 = 0x00000068",
                "sleep 5ms",
                "host.w 0x074 = 0x6D be=0x1",
                "select-interface if=4 alt=3",
                "get-status ep=0x82 -> 0x0000",
                "iso ep=0x82 packets=80x3072",
                "iso ep=0x82 packets=80x3072 -> STATUS_CANCELLED (0xC0000120)",
                "abort-pipe ep=0x82",
                "reset-pipe ep=0x82",
                "port-status -> 0x3",
                "port-reset",
            }))
      << bridge_.trace().Text();
}

TEST_F(TraceTest, SleepsOfEveryThreadAppear) {
  SystemThread worker([] { Clock::Delay(Timeout::RelativeMs(50)); });
  worker.WaitForEnd();
  // The raw count 1250 is traced as 125us, matching Duration(1'250) below.
  Clock::Delay(Timeout{-1250});
  EXPECT_EQ(bridge_.trace().Lines(), (std::vector<std::string>{"sleep 50ms", "sleep 125us"}));
}

TEST_F(TraceTest, DurationsAndBytesFormat) {
  // Duration takes 100 ns ticks: 50'000 ticks is 5 ms, 1'250 ticks is 125 µs and 3 ticks is 300
  // ns, while zero prints as "0ms".
  EXPECT_EQ(RequestTrace::Duration(50'000), "5ms");
  EXPECT_EQ(RequestTrace::Duration(1'250), "125us");
  EXPECT_EQ(RequestTrace::Duration(3), "300ns");
  EXPECT_EQ(RequestTrace::Duration(0), "0ms");
  const std::uint8_t bytes[] = {0x01, 0xAB, 0xFF};
  // Bytes prints upper-case hex separated by spaces inside brackets, and an empty span gives "[]".
  EXPECT_EQ(RequestTrace::Bytes(bytes), "[01 AB FF]");
  EXPECT_EQ(RequestTrace::Bytes({}), "[]");
}

TEST_F(TraceTest, FiltersAndClear) {
  RequestTrace& trace = bridge_.trace();
  trace.Add("host.r 0x000 -> 0x00000085");
  trace.Add("sleep 5ms");
  trace.Add("iso ep=0x82 packets=80x3072");
  trace.Add("host.w 0x074 = 0x00000068");
  EXPECT_EQ(trace.LinesStartingWith("host."),
            (std::vector<std::string>{"host.r 0x000 -> 0x00000085", "host.w 0x074 = 0x00000068"}));
  // Excluding the sleep and iso lines keeps the remaining lines in the order they were added.
  EXPECT_EQ(trace.LinesExcept({"sleep", "iso"}),
            (std::vector<std::string>{"host.r 0x000 -> 0x00000085", "host.w 0x074 = 0x00000068"}));
  // Text ends every line with a newline, the last one included.
  EXPECT_EQ(trace.Text(),
            "host.r 0x000 -> 0x00000085\nsleep 5ms\niso ep=0x82 packets=80x3072\n"
            "host.w 0x074 = 0x00000068\n");
  trace.Clear();
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(TraceTest, LinesFromManyThreadsAreKeptWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 500;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All four threads write into the one shared trace at once, 500 lines each.
      for (int i = 0; i < kLines; ++i) bridge_.trace().Add("thread " + std::to_string(t));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = bridge_.trace().Lines();
  // No line may be lost: 4 × 500 = 2000.
  ASSERT_EQ(lines.size(), std::size_t{kThreads * kLines});
  for (int t = 0; t < kThreads; ++t) {
    // Finding exactly 500 lines per prefix shows that no thread's lines were dropped, split or
    // merged into another's.
    EXPECT_EQ(bridge_.trace().LinesStartingWith("thread " + std::to_string(t)).size(),
              std::size_t{kLines});
  }
}

}  // namespace
}  // namespace tvb::sim::testing
