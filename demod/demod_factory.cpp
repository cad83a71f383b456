// Demodulator creation by front-end type.
#include "demod/demod_factory.h"

#include "demod/drxj_demodulator.h"

namespace tvb {

namespace {

constexpr std::uint32_t kDrxjFrontEnd = 4;

}  // namespace

Pool::Ptr<DemodDriver> CreateDemodulator(std::uint32_t front_end_type, const DemodParts& parts) {
  switch (front_end_type) {
    case kDrxjFrontEnd:
      return Pool::Make<DrxjDemodulator>(kDriverPoolTag, parts);
    default:
      // Type 0 names no demodulator; the other types' classes are not part of this library yet.
      return Pool::Ptr<DemodDriver>();
  }
}

Demodulators CreateDemodulators(const DemodParts& parts) {
  Demodulators made;
  made.Primary = CreateDemodulator(parts.Board.DigitalFrontEndType, parts);
  made.Second = CreateDemodulator(parts.Board.DualDemodMode, parts);
  return made;
}

}  // namespace tvb
