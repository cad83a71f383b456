// The analog front end's sampling PLL: its divider and the lock detector that software polls
// after programming it. A test can hold the PLL unlocked for a number of polls, or for good.
//
// Front-end registers, as the PLL uses them:
//   0x00 bits 1..0   divider bits 9..8; bit 6 enables the PLL
//   0x01             divider bits 7..0
//   0x08 bits 4..3   lock detector: written as 1 they ask for the lock state, and read back
//                    as 1 only while the PLL is locked; a PLL that is off or not locked reads
//                    them as 0. The other bits hold what was written.
// An enabled PLL locks at once unless it is held unlocked.
#pragma once

#include <cstdint>
#include <mutex>

#include "sim/register_file.h"

namespace tvb::sim {

class AnalogFrontEndModel {
 public:
  static constexpr int kForever = -1;
  static constexpr std::uint16_t kPllControl = 0x00;
  static constexpr std::uint16_t kPllDividerLow = 0x01;
  static constexpr std::uint16_t kLockDetector = 0x08;
  static constexpr std::uint32_t kPllEnable = 0x40;
  static constexpr std::uint32_t kLockBits = 0x18;

  // Gives the lock detector its behaviour; `afe` outlives the model's use.
  explicit AnalogFrontEndModel(RegisterFile& afe);
  AnalogFrontEndModel(const AnalogFrontEndModel&) = delete;
  AnalogFrontEndModel& operator=(const AnalogFrontEndModel&) = delete;

  // The next `polls` reads of the lock detector find the PLL unlocked; kForever: all of them.
  void HoldUnlocked(int polls = kForever);
  // Enabled and not held unlocked.
  bool Locked() const;
  // The 10-bit divider as programmed.
  std::uint32_t Divider() const;

 private:
  // The lock detector as a read sees it; uses up one held poll.
  std::uint32_t Poll(std::uint32_t stored);

  RegisterFile& afe_;
  mutable std::mutex mutex_;
  int unlocked_polls_ = 0;
};

}  // namespace tvb::sim
