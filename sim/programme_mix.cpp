// Putting a carrier's programmes on the two output channels.
#include "sim/programme_mix.h"

namespace tvb::sim {

// Picks each channel's sample from the main or second programme according to the layout fixed at
// construction.
std::int16_t ProgrammeMix::Mono(std::uint64_t n) const {
  // The two int16 samples add as int, so the sum cannot wrap before halving: 30000 and 30000 give
  // 30000.
  return static_cast<std::int16_t>((main_.Sample(0, n) + main_.Sample(1, n)) / 2);
}

std::int16_t ProgrammeMix::Sample(unsigned channel, std::uint64_t n) const {
  switch (layout_) {
    case Layout::kStereo:
      return main_.Sample(channel, n);
    case Layout::kMono:
      return Mono(n);
    case Layout::kSecond:
      return second_.Sample(0, n);
    case Layout::kMonoAndSecond:
      return (channel & 1u) == 0 ? Mono(n) : second_.Sample(0, n);
  }
  return 0;
}

}  // namespace tvb::sim
