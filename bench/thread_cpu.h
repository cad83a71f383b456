// CPU time of the threads of this process, for benchmarks that charge the driver's worker
// threads only: the threads that appear when a pin runs are the driver's.
#pragma once

#include <set>
#include <vector>

namespace tvb::bench {

// The threads of this process, by kernel thread id.
std::set<int> ThreadIds();
// CPU seconds of thread `tid` of this process so far; 0 when it has ended.
double ThreadCpuSeconds(int tid);

// The threads that came since a snapshot of ThreadIds, and the CPU they use from the moment
// this object is made.
class WorkerCpu {
 public:
  explicit WorkerCpu(const std::set<int>& before);

  const std::vector<int>& workers() const { return workers_; }
  // CPU seconds of the workers since construction, summed.
  double Seconds() const;

 private:
  std::vector<int> workers_;
  std::vector<double> start_;
};

}  // namespace tvb::bench
