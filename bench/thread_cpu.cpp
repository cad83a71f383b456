// Per-thread CPU clocks through /proc and clock_gettime.
#include "bench/thread_cpu.h"

#include <time.h>

#include <filesystem>
#include <string>

namespace tvb::bench {

std::set<int> ThreadIds() {
  std::set<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(std::stoi(entry.path().filename().string()));
  }
  return ids;
}

// The per-thread CPU clock id, encoded as glibc's pthread_getcpuclockid encodes it
// (~tid << 3 | per-thread | scheduler clock).
double ThreadCpuSeconds(int tid) {
  const auto clock = static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 4 | 2);
  timespec now{};
  if (clock_gettime(clock, &now) != 0) return 0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

WorkerCpu::WorkerCpu(const std::set<int>& before) {
  for (const int tid : ThreadIds()) {
    if (!before.contains(tid)) workers_.push_back(tid);
  }
  for (const int tid : workers_) start_.push_back(ThreadCpuSeconds(tid));
}

double WorkerCpu::Seconds() const {
  double seconds = 0;
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    seconds += ThreadCpuSeconds(workers_[i]) - start_[i];
  }
  return seconds;
}

}  // namespace tvb::bench
