// Benchmark main with ratios to references measured in the same run.
#include "bench/ratio_report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "platform/kernel/clock.h"

namespace tvb::bench {
namespace {

// Keeps the default console output and remembers each run's time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  const std::map<std::string, double>& times() const { return times_; }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int RunWithRatios(int argc, char** argv, const std::vector<Ratio>& ratios) {
  // The virtual board runs in virtual time: waits cost nothing, only the work is measured.
  Clock::SetMode(Clock::Mode::kVirtual);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RecordingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (const Ratio& ratio : ratios) {
    const auto measured = reporter.times().find(ratio.measured);
    const auto reference = reporter.times().find(ratio.reference);
    if (measured == reporter.times().end() || reference == reporter.times().end()) continue;
    std::printf("ratio %s / %s = %.2f\n", ratio.measured.c_str(), ratio.reference.c_str(),
                measured->second / reference->second);
  }
  return 0;
}

}  // namespace tvb::bench
