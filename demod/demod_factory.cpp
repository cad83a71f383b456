// Demodulator creation by front-end type.
#include "demod/demod_factory.h"

#include <algorithm>
#include <iterator>

#include "demod/cofdm_demodulator.h"
#include "demod/drxj_demodulator.h"
#include "demod/drxk_demodulator.h"
#include "demod/fixed_if_cofdm_demodulator.h"
#include "demod/vsb_qam_demodulator.h"
#include "demod/word_register_demodulator.h"

namespace tvb {

namespace {

using Maker = Pool::Ptr<DemodDriver> (*)(const DemodParts& parts);

// One instantiation per class is stored in the table, so each entry constructs its class from the
// parts in the driver pool.
template <typename Demodulator>
Pool::Ptr<DemodDriver> Make(const DemodParts& parts) {
  return Pool::Make<Demodulator>(kDriverPoolTag, parts);
}

// One table row: a front-end type number and the function that creates its class.
struct ClassOfType {
  std::uint32_t front_end_type;
  Maker make;
};

// Type 0 names no demodulator; the types missing here have no class in this library yet.
constexpr ClassOfType kClasses[] = {
    {1, &Make<WordRegisterDemodulator>}, {2, &Make<CofdmDemodulator>},
    {3, &Make<FixedIfCofdmDemodulator>}, {4, &Make<DrxjDemodulator>},
    {5, &Make<DrxkDemodulator>},         {6, &Make<VsbQamDemodulator>},
};

// A linear search that returns the first row with a matching type, or null when none matches.
const ClassOfType* Find(std::uint32_t front_end_type) {
  const auto* found = std::find_if(std::begin(kClasses), std::end(kClasses),
                                   [front_end_type](const ClassOfType& entry) {
                                     return entry.front_end_type == front_end_type;
                                   });
  return found == std::end(kClasses) ? nullptr : found;
}

}  // namespace

Pool::Ptr<DemodDriver> CreateDemodulator(std::uint32_t front_end_type, const DemodParts& parts) {
  const ClassOfType* entry = Find(front_end_type);
  // Type 0 and unlisted types give an empty pointer rather than failing.
  return entry != nullptr ? entry->make(parts) : Pool::Ptr<DemodDriver>();
}

// Lets a caller check a type without creating an object.
bool DemodulatorClassExists(std::uint32_t front_end_type) {
  return Find(front_end_type) != nullptr;
}

Demodulators CreateDemodulators(const DemodParts& parts) {
  Demodulators made;
  made.Primary = CreateDemodulator(parts.Board.DigitalFrontEndType, parts);
  // The second receiver's type is read from DualDemodMode, so a value of 0 there leaves Second
  // empty.
  made.Second = CreateDemodulator(parts.Board.DualDemodMode, parts);
  return made;
}

}  // namespace tvb
