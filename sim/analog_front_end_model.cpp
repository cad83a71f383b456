// The front end's PLL lock detector.
#include "sim/analog_front_end_model.h"

namespace tvb::sim {

// Routes every read of the lock detector through Poll, so bits 4..3 show the lock state at read
// time instead of what was last written.
AnalogFrontEndModel::AnalogFrontEndModel(RegisterFile& afe) : afe_(afe) {
  afe_.SetReadHook(kLockDetector, [this](std::uint32_t stored) { return Poll(stored); });
}

void AnalogFrontEndModel::HoldUnlocked(int polls) {
  std::lock_guard guard(mutex_);
  unlocked_polls_ = polls;
}

bool AnalogFrontEndModel::Locked() const {
  const bool enabled = (afe_.Peek(kPllControl) & kPllEnable) != 0;
  std::lock_guard guard(mutex_);
  return enabled && unlocked_polls_ == 0;
}

std::uint32_t AnalogFrontEndModel::Divider() const {
  // Control bits 1..0 become divider bits 9..8: control 0x42 with low 0x10 gives 0x210.
  return (afe_.Peek(kPllControl) & 3) << 8 | afe_.Peek(kPllDividerLow);
}

std::uint32_t AnalogFrontEndModel::Poll(std::uint32_t stored) {
  // Read before the count drops, so HoldUnlocked(1) makes one read unlocked; kForever (-1) stays
  // negative and is never counted down.
  const bool locked = Locked();
  {
    std::lock_guard guard(mutex_);
    if (unlocked_polls_ > 0) --unlocked_polls_;
  }
  return locked ? stored : stored & ~kLockBits;
}

}  // namespace tvb::sim
