// The traces the tuners must leave, built from the chips' documented tables: the init tables
// as the chips' data sheets list them (register 0x02 and the mode-dependent registers left
// open and filled per case), the RF tables, the frequency code computed the way the chip
// documentation describes it, and the GPIO lines of the pins the tuners drive.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/bridge/i2c_test_rig.h"

namespace tvb::testing {

// A table entry whose value depends on the case.
inline constexpr int kOpen = -1;
struct TablePair {
  int reg;
  int value;
};
using ChipTable = std::vector<TablePair>;
using Patches = std::map<int, int>;

// The init tables, in sending order.
extern const ChipTable kFirstGenerationDigitalInit;
extern const ChipTable kFirstGenerationAnalogInit;
extern const ChipTable kVariantBAnalogInit;
extern const ChipTable kVariantBDigitalInit;
extern const ChipTable kVariantCInit;
extern const ChipTable kVariantDAnalogInit;
extern const ChipTable kVariantDDigitalInit;

// "i2c.w port=2 addr=0x60 sub=[02] [14]": one register write at the tuner.
std::string Write(int reg, int value);
// The read-back of the first generation after each write; the stub answers 0.
std::string ReadBack(int reg);

// The pairs of `table` with the open values filled from `patches` (every open value must
// have one), each followed by its read-back when `read_back` is set.
Lines Pairs(const ChipTable& table, const Patches& patches = {}, bool read_back = false);
Lines Pairs(std::initializer_list<TablePair> table, bool read_back = false);

// The frequency in 1/64 MHz units the way the chip documentation computes it: whole megahertz
// in the upper bits, then six halvings of the remainder, rounded up when more than half a
// unit is left.
std::uint32_t FrequencyCode(std::uint64_t hz);
int Low(std::uint64_t hz);
int High(std::uint64_t hz);

// A demodulator reset pulse on a pin, with the pins already outputs and high around it:
// `outputs` and `high` as the rig lists them before the pulse, `high_with_pin` with the pin.
Lines ResetPulse(const std::string& outputs, const std::string& high,
                 const std::string& high_with_pin);

Lines Join(std::initializer_list<Lines> parts);

}  // namespace tvb::testing
