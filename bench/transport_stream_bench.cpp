// Transport-stream delivery through the receiver filter's capture pin, driven as `tvbridge tune`
// drives it: a session on the default board, the 8-VSB multiplex of broadcast channel 8 (19.39
// Mbit/s) or the 256-QAM multiplex of cable channel 100 (38.81 Mbit/s) tuned through the tuner
// filter's change set, the capture pin connected by intersection with all 20 frames queued, and
// 400 frames of 60,160 bytes taken back and requeued. Measured: the CPU of the driver's worker
// threads (the threads that appear when the pin runs; the virtual board's bus thread, which
// generates the stream, and the reading thread are left out), per second of stream. Reference:
// memcpy of the same bytes into frames of the same size. The ratio is the driver's CPU per byte
// delivered against a plain copy's (goal: delivery at 0.9 of memcpy's throughput or better, a
// ratio of at most 1.11). Virtual time: the board streams as fast as the machine allows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bench/ratio_report.h"
#include "bench/thread_cpu.h"
#include "cli/bda_guids.h"
#include "cli/digital_channels.h"
#include "cli/digital_pairs.h"
#include "cli/digital_tuner.h"
#include "cli/session.h"
#include "cli/transport_capture.h"

namespace tvb::bench {
namespace {

constexpr std::uint64_t kFrames = 400;
constexpr std::size_t kFrameBytes = cli::kTransportFrameSize;
constexpr std::size_t kQueuedFrames = 20;
constexpr std::int64_t kLockBoundMs = 1000;
constexpr std::uint32_t kAtscBandwidthMhz = 6;
constexpr std::int64_t kSilenceMs = 2000;

struct Multiplex {
  std::uint32_t frequency;
  std::int32_t modulation;
  double bit_rate;
};
constexpr Multiplex kMultiplexes[] = {
    {183'000'000, bda::BDA_MOD_8VSB, 19'392'658},
    {651'000'000, bda::BDA_MOD_256QAM, 38'810'700},
};

void BM_MemcpyFrames(benchmark::State& state) {
  std::vector<std::uint8_t> source(kFrames * kFrameBytes);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i);
  std::vector<std::vector<std::uint8_t>> frames(kQueuedFrames,
                                                std::vector<std::uint8_t>(kFrameBytes));
  for (auto _ : state) {
    for (std::uint64_t frame = 0; frame < kFrames; ++frame) {
      std::memcpy(frames[frame % kQueuedFrames].data(), source.data() + frame * kFrameBytes,
                  kFrameBytes);
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrames * kFrameBytes));
}
BENCHMARK(BM_MemcpyFrames)->Unit(benchmark::kMicrosecond);

// One tuned board with its capture pin running.
class TunedBoard {
 public:
  std::optional<cli::Failure> Open(const Multiplex& multiplex) {
    if (auto failure =
            session_.Open({.board = "atsc-hybrid", .pcap = {}, .air = {}, .signal_ts = {}})) {
      return failure;
    }
    std::vector<cli::DigitalPair> pairs;
    if (auto failure = cli::DigitalPairs::Find(session_, &pairs)) return failure;
    cli::DigitalPair pair;
    if (auto failure = cli::DigitalPairs::Choose(pairs, {.modulation = multiplex.modulation},
                                                 "atsc-hybrid", &pair)) {
      return failure;
    }
    std::unique_ptr<ks::FilterHandle> filter;
    const NTSTATUS status = session_.client().OpenFilter(pair.tuner_link, &filter);
    if (!NT_SUCCESS(status)) return cli::Failure{"no tuner filter", status};
    tuner_ = std::make_unique<cli::DigitalTuner>(std::move(filter));
    const std::uint32_t frequency =
        cli::DigitalChannels::TunerFrequency(cli::DigitalDelivery::kAtsc, multiplex.frequency);
    if (!NT_SUCCESS(tuner_->Tune({frequency, multiplex.modulation, kAtscBandwidthMhz})) ||
        !tuner_->WaitForLock(kLockBoundMs)) {
      return cli::Failure{"no lock", std::nullopt};
    }
    threads_before_ = ThreadIds();
    return capture_.Start(session_.client(), pair.receiver_link);
  }
  // The threads of this process before the pin ran.
  const std::set<int>& threads_before() const { return threads_before_; }
  bool Stream(std::uint64_t frames, std::uint64_t* bytes) {
    for (std::uint64_t taken = 0; taken < frames;) {
      std::span<const std::uint8_t> frame;
      if (capture_.Next(Timeout::RelativeMs(kSilenceMs), &frame) != STATUS_SUCCESS) return false;
      taken += frame.empty() ? 0 : 1;
      *bytes += frame.size();
    }
    return true;
  }
  void Close() {
    capture_.Close();
    tuner_.reset();
    session_.Close();
  }

 private:
  cli::Session session_;
  std::unique_ptr<cli::DigitalTuner> tuner_;
  cli::TransportCapture capture_;
  std::set<int> threads_before_;
};

void BM_CapturePinDelivery(benchmark::State& state) {
  const Multiplex& multiplex = kMultiplexes[state.range(0)];
  double cpu_per_stream_second = 0;
  for (auto _ : state) {
    TunedBoard board;
    if (auto failure = board.Open(multiplex)) {
      state.SkipWithError(failure->Line().c_str());
      return;
    }
    const WorkerCpu cpu(board.threads_before());
    std::uint64_t bytes = 0;
    const bool streamed = board.Stream(kFrames, &bytes);
    const double driver = cpu.Seconds();
    board.Close();
    if (!streamed || bytes != kFrames * kFrameBytes) {
      state.SkipWithError("the capture pin stopped delivering");
      return;
    }
    // The time the reference copies the same bytes in: the driver's CPU for them.
    state.SetIterationTime(driver);
    cpu_per_stream_second = driver / (static_cast<double>(bytes) * 8 / multiplex.bit_rate);
    state.counters["workers"] = static_cast<double>(cpu.workers().size());
  }
  state.counters["cpu_s_per_stream_s"] = cpu_per_stream_second;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kFrames * kFrameBytes));
}
// Three tunes of each multiplex, on the driver's CPU clock.
BENCHMARK(BM_CapturePinDelivery)
    ->DenseRange(0, 1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3);

}  // namespace
}  // namespace tvb::bench

int main(int argc, char** argv) {
  constexpr const char* kMemcpy = "BM_MemcpyFrames";
  return tvb::bench::RunWithRatios(argc, argv,
                                   {{"BM_CapturePinDelivery/0/iterations:3/manual_time", kMemcpy},
                                    {"BM_CapturePinDelivery/1/iterations:3/manual_time", kMemcpy}});
}
