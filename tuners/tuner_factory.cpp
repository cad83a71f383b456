// Tuner kind probe, reset-line assignment and tuner creation.
#include "tuners/tuner_factory.h"

#include <optional>

#include "tuners/first_generation_tuner.h"
#include "tuners/shadow_register_tuner.h"
#include "tuners/tuner_kind.h"
#include "tuners/variant_b_tuner.h"
#include "tuners/variant_c_tuner.h"
#include "tuners/variant_d_tuner.h"

namespace tvb {

namespace {

// The chip's identification registers, read with the read-back marker as second byte.
constexpr std::uint8_t kVariantDIdRegister = 0x17;
constexpr std::uint8_t kVariantBIdRegister = 0x16;
constexpr std::uint8_t kReadBackMarker = 0xFB;
// ReadId keeps only the low nibble, so a register reading 0x39 still matches this ID of 9.
constexpr std::uint8_t kVariantDId = 9;
constexpr std::uint8_t kVariantBId = 8;

// The low nibble of an identification register; nothing when the chip does not answer.
std::optional<std::uint8_t> ReadId(I2cDevice& i2c, std::uint8_t reg) {
  const std::uint8_t message[] = {reg, kReadBackMarker};
  std::uint8_t value = 0;
  // Sends the register number and the marker as a two-byte message and reads one byte back; a
  // failed transfer yields no ID rather than 0, so it can never match a kind.
  if (!i2c.ReadRegister(TunerDriver::kChipAddress, sizeof message, message, 1, &value)) {
    return std::nullopt;
  }
  return static_cast<std::uint8_t>(value & 0x0F);
}

// The second reset line drives the second receiver's demodulator on dual boards.
constexpr std::uint32_t kDualReceivers = 2;
constexpr std::uint32_t kSecondReceiverResetPin = 23;
constexpr std::uint32_t kVariantDType6ResetPin = 23;

template <typename Tuner>
Pool::Ptr<TunerDriver> Make(const TunerParts& parts) {
  // Allocates the concrete tuner with the driver's pool tag and hands it back as the base pointer;
  // a failed allocation gives an empty pointer.
  return Pool::Make<Tuner>(kDriverPoolTag, parts);
}

}  // namespace

std::uint32_t ProbeTunerKind(std::uint32_t kind, I2cDevice& i2c) {
  // Only the two profile kinds the probe can refine cause any I2C traffic.
  if (kind != tuner_kind::kFirstGeneration && kind != tuner_kind::kVariantC) return kind;
  // An unanswered read compares unequal to every ID, so a silent chip falls through; variant D is
  // checked first and wins for both profile kinds.
  if (ReadId(i2c, kVariantDIdRegister) == kVariantDId) return tuner_kind::kVariantD;
  // A variant B ID refines only kind 2: a kind 4 profile stays kind 4 even when register 0x16
  // reads 8.
  if (ReadId(i2c, kVariantBIdRegister) == kVariantBId && kind == tuner_kind::kFirstGeneration) {
    return tuner_kind::kVariantB;
  }
  return kind;
}

void AssignDemodResetPins(std::uint32_t kind, const BoardFacts& board, TunerWiring& wiring) {
  constexpr std::uint32_t kDefault = TunerWiring::kDefaultResetPin;
  // The first generation returns before the dual-receiver step, so its line B stays at the default
  // pin even on dual boards.
  if (kind == tuner_kind::kFirstGeneration) {
    wiring.DemodResetPinA = kDefault;
    wiring.DemodResetPinB = kDefault;
    return;
  }
  // Kinds outside 3 to 6, such as kNone, leave the wiring untouched.
  if (kind < tuner_kind::kVariantB || kind > tuner_kind::kVariantD) return;
  switch (board.DigitalFrontEndType) {
    case 1:
    case 4:
      wiring.DemodResetPinA = kDefault;
      break;
    case 2:
    case 3:
    case 5:
      wiring.DemodResetPinB = kDefault;
      break;
    case 6:
      // On type 6, kinds 3 and 4 leave both lines as they were.
      if (kind == tuner_kind::kShadowRegister) wiring.DemodResetPinA = kDefault;
      if (kind == tuner_kind::kVariantD) wiring.DemodResetPinA = kVariantDType6ResetPin;
      break;
    default:
      break;
  }
  // Overrides whatever line B received from the switch above.
  if (board.DualDemodMode == kDualReceivers) wiring.DemodResetPinB = kSecondReceiverResetPin;
}

Pool::Ptr<TunerDriver> CreateTuner(std::uint32_t kind, const TunerParts& parts) {
  // Runs before the switch, so the wiring is already changed even when the allocation then fails.
  AssignDemodResetPins(kind, parts.Board, parts.Wiring);
  switch (kind) {
    case tuner_kind::kFirstGeneration:
      return Make<FirstGenerationTuner>(parts);
    case tuner_kind::kVariantB:
      return Make<VariantBTuner>(parts);
    case tuner_kind::kVariantC:
      return Make<VariantCTuner>(parts);
    case tuner_kind::kShadowRegister:
      return Make<ShadowRegisterTuner>(parts);
    case tuner_kind::kVariantD:
      return Make<VariantDTuner>(parts);
    default:
      return Pool::Ptr<TunerDriver>();
  }
}

}  // namespace tvb
