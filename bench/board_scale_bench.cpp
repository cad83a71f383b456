// Driver-side CPU per second of stream with 1, 2, 4 and 8 virtual boards plugged into one
// process, each streaming 720x480 NTSC UYVY from its composite input, as the capture command
// drives a board: session, crossbar route, video pin connected by intersection, buffers always
// queued. Driver side is the CPU of the stream engines' worker threads (the threads that appear
// when the pins run); the virtual boards' bus threads and the application threads that requeue
// the buffers are left out. Reported per board-second of stream, as a ratio to one board
// (target: at most 1.2 at eight boards). Virtual time: the boards stream as fast as the
// machine allows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ratio_report.h"
#include "bench/thread_cpu.h"
#include "cli/capture_guids.h"
#include "cli/capture_stream.h"
#include "cli/crossbar_router.h"
#include "cli/filter_survey.h"
#include "cli/session.h"
#include "platform/kernel/system_thread.h"
#include "platform/ks/filter_handle.h"

namespace tvb::bench {
namespace {

constexpr std::uint32_t kFramesPerBoard = 150;  // five seconds of stream
constexpr double kFramesPerSecond = 30000.0 / 1001.0;
constexpr std::uint32_t kQueuedBuffers = 8;
constexpr std::int64_t kSilenceMs = 2000;

// Times thread `tid` of this process gave up the processor (voluntary context switches): the
// worker's waits, each ended by a wake-up.
double ThreadWaits(int tid) {
  std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
  constexpr std::string_view kKey = "voluntary_ctxt_switches:";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(kKey)) return std::stod(line.substr(kKey.size()));
  }
  return 0;
}

// One plugged board with its video pin connected and paused, buffers queued.
class StreamingBoard {
 public:
  bool Open(std::string* error) {
    if (auto failure =
            session_.Open({.board = "atsc-hybrid", .pcap = {}, .air = {}, .signal_ts = {}})) {
      *error = failure->Line();
      return false;
    }
    std::string capture_link;
    std::string crossbar_link;
    const cli::FilterSurvey survey(session_.client(), session_.instance_id());
    for (const cli::SurveyedFilter& filter : survey.filters()) {
      if (filter.links.empty()) continue;
      if (filter.Name() == "analog capture") capture_link = filter.links.front();
      if (filter.Name() == "crossbar") crossbar_link = filter.links.front();
    }
    std::unique_ptr<ks::FilterHandle> crossbar;
    if (!NT_SUCCESS(session_.client().OpenFilter(crossbar_link, &crossbar)) ||
        cli::CrossbarRouter(*crossbar).Route(cli::CrossbarRouter::kComposite, "composite")) {
      *error = "no composite route";
      return false;
    }
    crossbar->Close();
    std::vector<ks::PinInfo> pins;
    if (!NT_SUCCESS(session_.client().OpenFilter(capture_link, &filter_)) ||
        !NT_SUCCESS(filter_->GetPins(&pins))) {
      *error = "no capture filter";
      return false;
    }
    for (std::uint32_t id = 0; id < pins.size(); ++id) {
      const ks::PinInfo& pin = pins[id];
      if (pin.data_flow != ks::DataFlow::kOut || pin.category != cli::kPinVideoCapture ||
          pin.name == cli::kPinAudioCaptureName || pin.data_ranges.empty()) {
        continue;
      }
      // The first range is NTSC UYVY at 720x480.
      std::vector<std::uint8_t> format;
      if (NT_SUCCESS(
              cli::CaptureStream::Intersect(*filter_, id, pin.data_ranges.front(), &format)) &&
          NT_SUCCESS(stream_.Open(*filter_, id, format, kQueuedBuffers))) {
        return true;
      }
    }
    *error = "no video pin";
    return false;
  }
  NTSTATUS Run() { return stream_.Run(); }
  // Takes back and requeues `frames` filled buffers.
  bool Stream(std::uint32_t frames) {
    for (std::uint32_t taken = 0; taken < frames;) {
      std::span<const std::uint8_t> data;
      if (stream_.Next(Timeout::RelativeMs(kSilenceMs), &data) != STATUS_SUCCESS) return false;
      taken += data.empty() ? 0 : 1;
      if (!NT_SUCCESS(stream_.Requeue())) return false;
    }
    return true;
  }
  void Close() {
    stream_.Stop();
    stream_.Close();
    if (filter_) filter_->Close();
    session_.Close();
  }

 private:
  cli::Session session_;
  std::unique_ptr<ks::FilterHandle> filter_;
  cli::CaptureStream stream_;
};

void BM_BoardsStreaming(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  double cpu_per_stream_second = 0;
  for (auto _ : state) {
    std::vector<std::unique_ptr<StreamingBoard>> boards;
    for (std::size_t i = 0; i < count; ++i) {
      boards.push_back(std::make_unique<StreamingBoard>());
      std::string error;
      if (!boards.back()->Open(&error)) {
        state.SkipWithError(error.c_str());
        return;
      }
    }
    const std::set<int> before = ThreadIds();
    for (auto& board : boards) {
      if (!NT_SUCCESS(board->Run())) {
        state.SkipWithError("a video pin did not run");
        return;
      }
    }
    const WorkerCpu cpu(before);
    const std::vector<int>& workers = cpu.workers();
    std::vector<double> waits_before;
    for (int tid : workers) waits_before.push_back(ThreadWaits(tid));
    std::atomic<bool> streamed{true};
    {
      // The application side of each board on a thread of its own, in virtual time.
      std::vector<std::unique_ptr<SystemThread>> readers;
      for (auto& board : boards) {
        readers.push_back(std::make_unique<SystemThread>([&board, &streamed] {
          if (!board->Stream(kFramesPerBoard)) streamed = false;
        }));
      }
    }
    const double driver = cpu.Seconds();
    double waits = 0;
    for (std::size_t i = 0; i < workers.size(); ++i) {
      waits += ThreadWaits(workers[i]) - waits_before[i];
    }
    for (auto& board : boards) board->Close();
    if (!streamed) {
      state.SkipWithError("a board stopped delivering");
      return;
    }
    const double stream_seconds = static_cast<double>(count * kFramesPerBoard) / kFramesPerSecond;
    cpu_per_stream_second = driver / stream_seconds;
    state.SetIterationTime(cpu_per_stream_second);
    state.counters["workers"] = static_cast<double>(workers.size());
    // Wake-ups of the workers per frame: each costs a switch, whatever woke it.
    state.counters["waits_per_frame"] = waits / static_cast<double>(count * kFramesPerBoard);
  }
  state.counters["cpu_s_per_stream_s"] = cpu_per_stream_second;
}
BENCHMARK(BM_BoardsStreaming)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tvb::bench

int main(int argc, char** argv) {
  constexpr const char* kOne = "BM_BoardsStreaming/1/iterations:3/manual_time";
  return tvb::bench::RunWithRatios(argc, argv,
                                   {{"BM_BoardsStreaming/2/iterations:3/manual_time", kOne},
                                    {"BM_BoardsStreaming/4/iterations:3/manual_time", kOne},
                                    {"BM_BoardsStreaming/8/iterations:3/manual_time", kOne}});
}
