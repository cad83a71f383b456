// The IF demodulator's set-up, read back from its registers.
#include "sim/if_demodulator_model.h"

#include "sim/air.h"

namespace tvb::sim {
namespace {

// Bit 31 of the control register: the demodulator is off.
constexpr std::uint32_t kOff = 1u << 31;
constexpr std::uint32_t kInverted = 1u << 21;
// Bits 15..4; radio mode needs all of them set.
constexpr std::uint32_t kRadioBits = 0xFFF0;
constexpr std::uint32_t kWideSound = 1u << 0;
constexpr std::uint32_t kSoundFieldShift = 16;
// Vision-detector code in bits 31..24 that selects positive modulation.
constexpr std::uint32_t kPositiveDetector = 0xF2;

// The sound carriers the demodulator's traps take, by their spacing from the picture carrier:
// 4.5 MHz, 5.5 MHz, or 6.0 and 6.5 MHz alike.
enum class SoundCarriers : std::uint8_t { k45, k55, k60And65 };

// Example: 5,500,000 gives k55. Both 6,000,000 and 6,500,000 give k60And65, and anything up to
// 4,500,000 gives k45.
SoundCarriers CarriersOf(std::uint32_t spacing) {
  if (spacing <= 4'500'000) return SoundCarriers::k45;
  return spacing <= 5'500'000 ? SoundCarriers::k55 : SoundCarriers::k60And65;
}

SoundCarriers CarriersSetIn(std::uint32_t control) {
  if ((control & kWideSound) == 0) return SoundCarriers::k45;
  // Field value 1 selects 5.5 MHz; any other value, 0 and 3 included, counts as 6.0/6.5 MHz.
  return ((control >> kSoundFieldShift) & 3) == 1 ? SoundCarriers::k55 : SoundCarriers::k60And65;
}

}  // namespace

bool IfDemodulatorModel::Running() const {
  return (av_core_.Peek(kControl) & kOff) == 0;
}

bool IfDemodulatorModel::Radio() const {
  // Radio mode counts only while the demodulator runs.
  return Running() && (av_core_.Peek(kControl) & kRadioBits) == kRadioBits;
}

bool IfDemodulatorModel::ExpectsInverted() const {
  return (av_core_.Peek(kControl) & kInverted) != 0;
}

std::uint32_t IfDemodulatorModel::IfFrequency() const {
  // The product is taken in 64 bits because a 32-bit word times 50,000,000 exceeds 32 bits.
  // Example: word 0x04000000 (2^26) gives 50 MHz / 4 = 12,500,000 Hz.
  return static_cast<std::uint32_t>((std::uint64_t{av_core_.Peek(kPllWord)} * 50'000'000) >> 28);
}

bool IfDemodulatorModel::Passes(AnalogStandard standard, bool inverted) const {
  // A stopped demodulator or one in radio mode passes no TV station.
  if (!Running() || Radio()) return false;
  const std::uint32_t frequency = IfFrequency();
  // Both band-pass limits are inclusive.
  if (frequency < kLowestIf || frequency > kHighestIf) return false;
  if (ExpectsInverted() != inverted) return false;
  const AnalogChannelLayout layout = LayoutOf(standard);
  // The trap set in the registers must match the one the standard's sound spacing needs.
  if (CarriersSetIn(av_core_.Peek(kControl)) != CarriersOf(layout.sound_spacing)) return false;
  const bool positive = (av_core_.Peek(kVisionDetector) >> 24) == kPositiveDetector;
  // Positive modulation (system L) passes only with the 0xF2 detector, and negative modulation
  // only without it.
  return positive == layout.positive_modulation;
}

}  // namespace tvb::sim
