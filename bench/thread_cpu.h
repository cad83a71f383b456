// CPU time of the threads of this process, for benchmarks that charge the driver's worker
// threads only: the threads that appear when a pin runs are the driver's.
#pragma once

#include <set>

namespace tvb::bench {

// The threads of this process, by kernel thread id.
std::set<int> ThreadIds();
// CPU seconds of thread `tid` of this process so far; 0 when it has ended.
double ThreadCpuSeconds(int tid);

}  // namespace tvb::bench
