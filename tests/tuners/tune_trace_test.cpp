// The chip traffic of one Tune on a fresh tuner of each kind, for every reception case the
// tuners distinguish: the re-initialization (front end, IF demodulator, demodulator reset and
// the init table with its IF and inversion patches), the RF table with the frequency code,
// band values and spur patch, and the waits.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "decoders/analog_video_standard.h"
#include "tests/tuners/expected_trace.h"
#include "tests/tuners/tuner_rig.h"
#include "tuners/tuner_kind.h"
#include "tuners/tuner_mode.h"

namespace tvb::testing {
namespace {

namespace kind = tuner_kind;
namespace mode = tuner_mode;
namespace standard = analog_video;

// The IF demodulator and the front end as the trace view shows them: TV programs the front
// end, then the demodulator's standard, then (after the chip) its IF; FM radio the
// demodulator's standard, the front end and its IF before the chip.
const Lines kTvFrontEnd = {"afe", "dif"};
// TV writes only the demodulator's IF after the chip tables, so this piece holds that one entry.
// FM cases use kFmFrontEnd before the init table and never append an IF piece afterwards.
const Lines kTvIf = {"dif"};
const Lines kFmFrontEnd = {"dif", "afe", "dif"};

// Pin 12 (IF path select) driven at the entry of Tune: low, or high for digital reception.
const Lines kIfPathLow = {"gpio out=12 high=-", "gpio out=12 high=-"};
// Both IF-path constants hold two lines for pin 12, and only the second line differs: it reads
// high=12 in the digital form. The first generation and variant C start every case with one of
// them; no variant B or D case does.
const Lines kIfPathHigh = {"gpio out=12 high=-", "gpio out=12 high=12"};

// The first generation's power-down before every re-initialization.
const Lines kFirstGenerationPowerDown = {Write(0x01, 0x00), Write(0x10, 0x00), "sleep 100ms"};

// RF table of the first generation. rf_hz is the frequency the tuner lands on after its offset:
// NTSC-M at 100 MHz is expected at 101,600,000 Hz (+1.6 MHz), PAL-D at 500 MHz at 502,625,000 Hz
// and FM at 98 MHz at 100,150,000 Hz. Across the cases, band and range are 0x70/0x40 from 100 to
// 330 MHz, 0x20/0x00 from 500 to 666 MHz, 0x10/0x00 at 700 MHz and 0x30/0x00 at 800 MHz.
Lines FirstGenerationRf(std::uint64_t rf_hz, int bandwidth, int band, int range) {
  // Register 0x10 is written 0x00 first and 0x01 last, so every frequency and band value is in
  // place before it is set again. The power-down also clears 0x10. Only this generation's helpers
  // ask Pairs for read-back.
  return Pairs({{0x10, 0x00},
                {0x0D, bandwidth},
                {0x0E, Low(rf_hz)},
                {0x0F, High(rf_hz)},
                {0xAA, band},
                {0x90, range},
                {0x10, 0x01}},
               /*read_back=*/true);
}

// init_mode selects one of two patch pairs. A value of 1 writes 0x11 to 0x07 and 0x02 to 0xA1; any
// other value writes 0x12 and 0x00. The cases pass 2 for front-end types 1 and 4 and 1 for types
// 2, 3 and 5.
Lines FirstGenerationDigitalInit(int if_register, int init_mode) {
  return Pairs(kFirstGenerationDigitalInit,
               {{0x02, if_register},
                {0x07, init_mode == 1 ? 0x11 : 0x12},
                {0xA1, init_mode == 1 ? 0x02 : 0x00}},
               /*read_back=*/true);
}

// The analog init serves TV and FM alike and differs only in register 0x02. The cases pass 0x14
// for every TV standard and 0x01 for FM.
Lines FirstGenerationAnalogInit(int if_register) {
  return Pairs(kFirstGenerationAnalogInit, {{0x02, if_register}}, /*read_back=*/true);
}

// Three band values of variant B, each named after the register (0x9F, 0xA5, 0xAD) it goes to in
// VariantBRf.
struct Band3 {
  int r9f;
  int ra5;
  int rad;
};
// The low band is expected for the analog cases whose RF lies between 60.5 and 102.75 MHz. The
// high band is expected at 402.75 and 802.55 MHz. Digital cases build their own Band3 values
// instead: 0xD3/0x46 with 0xC0 for init mode 2 and 0xC2 for init mode 1.
constexpr Band3 kVariantBLowBand = {0xC3, 0x46, 0x80};
constexpr Band3 kVariantBHighBand = {0xD3, 0x40, 0x00};

// Variant B's RF sequence; `analog_tail` adds the final write of tune codes 0x20 to 0x23.
Lines VariantBRf(std::uint64_t rf_hz, int bandwidth, int spur, int companion, Band3 band,
                 bool analog_tail) {
  // A write of 0x43 to 0x28 opens the sequence. Register 0x12 brackets the paired writes with 0x00
  // and 0x01; after a 50 ms wait it is cleared and set once more, followed by a second 50 ms wait.
  // spur and companion go to 0x5D and 0x5E: 0x00/0xA0 outside the spur windows, but for example
  // 0x7E/0xA7 for NTSC-M at 61.25 MHz, which lands on 63,000,000 Hz.
  Lines lines = Join({{Write(0x28, 0x43)},
                      Pairs({{0x12, 0x00},
                             {0x0F, bandwidth},
                             {0x10, Low(rf_hz)},
                             {0x11, High(rf_hz)},
                             {0x5D, spur},
                             {0x5E, companion},
                             {0x9F, band.r9f},
                             {0xA5, band.ra5},
                             {0xAD, band.rad},
                             {0x12, 0x01}}),
                      {"sleep 50ms", Write(0x12, 0x00), Write(0x12, 0x01), "sleep 50ms"}});
  // Only the analog cases passing analog_tail end with 0x53 in 0x28. The digital cases and PAL-H
  // pass false, so their trace stops after the second wait.
  if (analog_tail) lines.push_back(Write(0x28, 0x53));
  return lines;
}

// Analog patch values of variant B: mode_09 and mode_0a go to registers 0x09 and 0x0A, and c, d, e
// and g go to 0x82 through 0x85.
struct VariantBAnalog {
  int mode_09;
  int mode_0a;
  int c, d, e, g;
};
// if_register patches 0x02: 0x14 for every TV case and 0x11 for FM. Unlike the first generation,
// FM also takes a tune-code setup, namely code 0x20's.
Lines VariantBAnalogInit(int if_register, VariantBAnalog setup) {
  return Pairs(kVariantBAnalogInit, {{0x02, if_register},
                                     {0x09, setup.mode_09},
                                     {0x0A, setup.mode_0a},
                                     {0x82, setup.c},
                                     {0x83, setup.d},
                                     {0x84, setup.e},
                                     {0x85, setup.g}});
}
// One setup per tune code, named after the code. In the cases, NTSC-M and FM use code 0x20, PAL-B
// and PAL-G use 0x21, PAL-I uses 0x22, SECAM-L uses 0x24 and PAL-H uses 0x25.
constexpr VariantBAnalog kVariantBMode20 = {0x15, 0x01, 0x22, 0x08, 0xAA, 0x15};
constexpr VariantBAnalog kVariantBMode21 = {0x15, 0x21, 0x18, 0x0E, 0x0E, 0x16};
// Codes 0x22, 0x24 and 0x25 write zeros to 0x82 through 0x85.
constexpr VariantBAnalog kVariantBMode22 = {0x15, 0x31, 0, 0, 0, 0};
constexpr VariantBAnalog kVariantBMode24 = {0x06, 0x41, 0, 0, 0, 0};
// Holds the same values as code 0x24; the PAL-H case differs from SECAM-L only by passing false
// for analog_tail.
constexpr VariantBAnalog kVariantBMode25 = {0x06, 0x41, 0, 0, 0, 0};

// init_mode 1 writes 0x01 to register 0x09, and any other value writes 0x02. This is the same
// register the analog init fills from mode_09. Types 1 and 4 use mode 2; types 2 and 5 use mode 1.
Lines VariantBDigitalInit(int if_register, int init_mode) {
  return Pairs(kVariantBDigitalInit, {{0x02, if_register}, {0x09, init_mode == 1 ? 0x01 : 0x02}});
}

// Variant C writes no per-case spur value: 0x5E always gets 0xA0, the value variant B uses when no
// spur correction applies. r9f and rad are 0xC3/0x80 in the analog cases and 0xD3/0x00 in the
// digital ones. rb6 is 0x10 everywhere except front-end type 3 at 333 MHz, where it is 0x28; the
// same type at 444 MHz is back to 0x10.
Lines VariantCRf(std::uint64_t rf_hz, int bandwidth, int r9f, int rad, int rb6) {
  return Pairs({{0x12, 0x00},
                {0x0F, bandwidth},
                {0x10, Low(rf_hz)},
                {0x11, High(rf_hz)},
                {0x5E, 0xA0},
                {0x9F, r9f},
                {0xAD, rad},
                {0xB6, rb6},
                {0x12, 0x01}});
}

// One init table for every mode, with only register 0x02 changing: 0x24 for TV, 0x21 for FM and
// type 5, 0x23 for type 3 and 0x31 for type 4.
Lines VariantCInit(int if_register) {
  return Pairs(kVariantCInit, {{0x02, if_register}});
}

// Digital RF of variant D. 0x3B is written 0xC0 and then 0x80 inside the 0x13 bracket, and 0x1A
// gets 0x05 before the frequency code. No band, filter or spur registers are written, and no
// second 0x1A write follows the bracket.
Lines VariantDDigitalRf(std::uint64_t rf_hz, int bandwidth) {
  return Pairs({{0x13, 0x00},
                {0x3B, 0xC0},
                {0x3B, 0x80},
                {0x10, bandwidth},
                {0x1A, 0x05},
                {0x11, Low(rf_hz)},
                {0x12, High(rf_hz)},
                {0x13, 0x01}});
}

// Six band values of variant D, each named after the register it goes to in VariantDAnalogRf.
struct Band6 {
  int ra8, ra2, rb0, ra6, r38, r39;
};
// Low-band sets differ only in 0x38. The cases expect 0x03 at RF 65 MHz and 332.95 MHz, and 0x01
// at 154.75 MHz and 200 MHz.
constexpr Band6 VariantDLowBand(int r38) {
  return {0x46, 0xC3, 0x80, 0x04, r38, 0x0D};
}
// The cases put the band switch at RF 333 MHz. NTSC-M at 331,250,000 Hz lands on 333,000,000 Hz
// and takes the high band, together with spur values 0xD4/0xA7. At 331,200,000 Hz it lands on
// 332,950,000 Hz and stays in the low band, with 0x16/0xA4.
constexpr Band6 kVariantDHighBand = {0x40, 0xD3, 0x00, 0x14, 0x04, 0x17};

// filter goes to 0x0A: 0x0B for NTSC-M, 0x2B for PAL-B, and 0x4B for PAL-H and for SECAM-K and
// SECAM-L1. spur and companion go to 0x61 and 0x62 and are 0x00/0xA0 when nothing is corrected.
// bandwidth is 0x49 for NTSC-M and 0x6F for the rest.
Lines VariantDAnalogRf(std::uint64_t rf_hz, int filter, int bandwidth, Band6 band, int spur,
                       int companion) {
  // The same 0x13 bracket and 0x3B pair as the digital form open the table. After the bracket
  // closes, 0x1A is rewritten with 0x0D in place of the 0x05 written inside it.
  return Join({Pairs({{0x13, 0x00},
                      {0x3B, 0xC0},
                      {0x3B, 0x80},
                      {0x0A, filter},
                      {0x10, bandwidth},
                      {0xA8, band.ra8},
                      {0xA2, band.ra2},
                      {0xB0, band.rb0},
                      {0xA6, band.ra6},
                      {0x38, band.r38},
                      {0x39, band.r39},
                      {0x61, spur},
                      {0x62, companion},
                      {0x1A, 0x05},
                      {0x11, Low(rf_hz)},
                      {0x12, High(rf_hz)},
                      {0x13, 0x01}}),
               {Write(0x1A, 0x0D)}});
}

// r2d and r29 patch registers 0x2D and 0x29. Most cases pass 0x44/0xE3; SECAM-K puts 0x4C in 0x2D,
// and PAL-H puts 0x23 in 0x29 along with 0x04 in 0x02. SECAM-L1 expects exactly the SECAM-K case's
// tables except for 0x2D, which stays 0x44.
Lines VariantDAnalogInit(int if_register, int r2d, int r29) {
  return Pairs(kVariantDAnalogInit, {{0x02, if_register}, {0x2D, r2d}, {0x29, r29}});
}

// init_mode 1 writes 0x01 to 0x09 and 0xC2 to 0xB0; any other value writes 0x02 and 0xC0.
// Front-end type 6 uses 2, and types 2 and 5 use 1.
Lines VariantDDigitalInit(int if_register, int init_mode) {
  return Pairs(kVariantDDigitalInit, {{0x02, if_register},
                                      {0x09, init_mode == 1 ? 0x01 : 0x02},
                                      {0xB0, init_mode == 1 ? 0xC2 : 0xC0}});
}

// Pin 13 set for the digital IF path of variants B and D, then a reset pulse on pin 25 or 23.
const Lines kPin13High = {"gpio out=13 high=-", "gpio out=13 high=13"};
// The low form is expected for front-end type 2 and for the second-receiver case. Types 4 and 5
// start straight with the reset pulse, with no pin 13 lines.
const Lines kPin13Low = {"gpio out=13 high=-", "gpio out=13 high=-"};

// Final wait of every case: 100 ms for the first generation and variants B and C, 150 ms for
// variant D.
const Lines kSettle100 = {"sleep 100ms"};
const Lines kSettle150 = {"sleep 150ms"};

// One parameter set: tuner kind, mode, the argument handed to Tune (and in TV mode also to
// SetStandard), the requested frequency, the full expected trace, and the board and rig settings.
struct TuneCase {
  std::string name;
  std::uint32_t kind;
  std::uint32_t mode;
  // Digital cases pass a bandwidth from 5 to 8 here; FM passes 0.
  std::uint32_t standard;  // Tune's standard or bandwidth argument
  // Hertz held in 32 bits, so a case cannot ask for more than 4,294,967,295 Hz.
  std::uint32_t frequency;
  // Built with Join from the helpers above, in the order the chip traffic must appear.
  Lines expected;
  // Left at 0 for the analog cases. Digital cases set 1 to 6, and the expected branch follows it.
  // Type 6 programs nothing on kinds 2 and 3 but is fully tuned on variant D.
  std::uint32_t front_end_type = 0;
  // Only the second-receiver case sets this and the next field. With dual mode 2 and the second
  // receiver active, the trace matches type 2's (pin 13 low, IF 0x23) even though front_end_type
  // is 1, and the reset pulse moves from pin 25 to pin 23.
  std::uint32_t dual_demod_mode = 0;
  std::uint32_t second_receiver_active = 0;
};

// googletest calls this to print a parameter in failure output, so a failing case shows its name
// rather than a byte dump of the struct.
void PrintTo(const TuneCase& c, std::ostream* out) {
  *out << c.name;
}

// TunerRig supplies board_, second_receiver_active_, MakeTuner and the recorded trace returned by
// Tuner(). googletest builds a new fixture for each case.
class TuneTraceTest : public TunerRig, public ::testing::WithParamInterface<TuneCase> {};

// The board and rig settings are stored before MakeTuner, so the tuner is created with this case's
// front end and dual-demod state already in place. SetStandard is called only in TV mode; FM and
// digital receive their standard or bandwidth only through Tune's second argument.
TEST_P(TuneTraceTest, FreshTunerWritesTheTablesOfItsCase) {
  const TuneCase& c = GetParam();
  board_.DigitalFrontEndType = c.front_end_type;
  board_.DualDemodMode = c.dual_demod_mode;
  second_receiver_active_ = c.second_receiver_active;
  TunerDriver& tuner = MakeTuner(c.kind);
  tuner.SetMode(c.mode);
  if (c.mode == mode::kTv) tuner.SetStandard(c.standard);

  // Tune must report success even in cases that program no chip tables. These include type 6 on
  // kinds 2 and 3, PAL-B at 5 MHz on type 2, and SECAM-G on variant B, whose traces end after the
  // pin, power-down, reset or front-end lines with just the final wait.
  EXPECT_TRUE(tuner.Tune(c.frequency, c.standard, 0));
  // The whole trace is compared as one list, so an extra, missing or reordered write fails the
  // case.
  EXPECT_EQ(Tuner(), c.expected);
}

// The name generator returns each case's name, so names must be unique and contain only letters,
// digits and underscores, as googletest requires for parameterized test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, TuneTraceTest,
    ::testing::Values(
        // First generation (kind 2). TV and FM re-initialize on the inverted 5 MHz / plain
        // 4 MHz IF; tune code 0x20 adds 300 kHz to the RF frequency.
        TuneCase{.name = "Kind2NtscM100MHz",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kTv,
                 .standard = standard::kNtscM,
                 .frequency = 100'000'000,
                 .expected = Join({kIfPathLow, kFirstGenerationPowerDown, kTvFrontEnd,
                                   FirstGenerationAnalogInit(0x14), kTvIf,
                                   FirstGenerationRf(101'600'000, 0x49, 0x70, 0x40), kSettle100})},
        TuneCase{.name = "Kind2PalD500MHz",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kTv,
                 .standard = standard::kPalD,
                 .frequency = 500'000'000,
                 .expected = Join({kIfPathLow, kFirstGenerationPowerDown, kTvFrontEnd,
                                   FirstGenerationAnalogInit(0x14), kTvIf,
                                   FirstGenerationRf(502'625'000, 0x6F, 0x20, 0x00), kSettle100})},
        TuneCase{.name = "Kind2PalB800MHz",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kTv,
                 .standard = standard::kPalB,
                 .frequency = 800'000'000,
                 .expected = Join({kIfPathLow, kFirstGenerationPowerDown, kTvFrontEnd,
                                   FirstGenerationAnalogInit(0x14), kTvIf,
                                   FirstGenerationRf(802'625'000, 0x6F, 0x30, 0x00), kSettle100})},
        TuneCase{.name = "Kind2Fm98MHz",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kFmRadio,
                 .standard = 0,
                 .frequency = 98'000'000,
                 .expected = Join({kIfPathLow, kFirstGenerationPowerDown, kFmFrontEnd,
                                   FirstGenerationAnalogInit(0x01),
                                   FirstGenerationRf(100'150'000, 0x49, 0x70, 0x40), kSettle100})},
        TuneCase{.name = "Kind2DigitalType1",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 600'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown,
                                   ResetPulse("12,25", "12", "12,25"),
                                   FirstGenerationDigitalInit(0x05, 2),
                                   FirstGenerationRf(601'600'000, 0x99, 0x20, 0x00), kSettle100}),
                 .front_end_type = 1},
        TuneCase{.name = "Kind2DigitalType2Bandwidth7",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 7,
                 .frequency = 330'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown,
                                   ResetPulse("12,25", "12", "12,25"),
                                   FirstGenerationDigitalInit(0x03, 1),
                                   FirstGenerationRf(329'500'000, 0xAA, 0x70, 0x40), kSettle100}),
                 .front_end_type = 2},
        TuneCase{.name = "Kind2DigitalType2Bandwidth5",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 5,
                 .frequency = 474'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown,
                                   ResetPulse("12,25", "12", "12,25"),
                                   FirstGenerationDigitalInit(0x03, 1), kSettle100}),
                 .front_end_type = 2},
        TuneCase{.name = "Kind2DigitalType3",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 666'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown,
                                   ResetPulse("12,25", "12", "12,25"),
                                   FirstGenerationDigitalInit(0x03, 1),
                                   FirstGenerationRf(665'500'000, 0xBF, 0x20, 0x00), kSettle100}),
                 .front_end_type = 3},
        TuneCase{.name = "Kind2DigitalType4",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 700'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown,
                                   ResetPulse("12,25", "12", "12,25"),
                                   FirstGenerationDigitalInit(0x11, 2),
                                   FirstGenerationRf(701'650'000, 0x99, 0x10, 0x00), kSettle100}),
                 .front_end_type = 4},
        TuneCase{.name = "Kind2DigitalType5",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 8,
                 .frequency = 200'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown,
                                   ResetPulse("12,25", "12", "12,25"),
                                   FirstGenerationDigitalInit(0x01, 1),
                                   FirstGenerationRf(199'500'000, 0xBF, 0x70, 0x40), kSettle100}),
                 .front_end_type = 5},
        TuneCase{.name = "Kind2DigitalType6ProgramsNothing",
                 .kind = kind::kFirstGeneration,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 500'000'000,
                 .expected = Join({kIfPathHigh, kFirstGenerationPowerDown, kSettle100}),
                 .front_end_type = 6},

        // Variant B (kind 3): no pin 12, no read-back; the soft reset is a lone sub-address
        // byte, which the bridge does not put on the bus.
        TuneCase{
            .name = "Kind3PalB100MHz",
            .kind = kind::kVariantB,
            .mode = mode::kTv,
            .standard = standard::kPalB,
            .frequency = 100'000'000,
            .expected = Join({kTvFrontEnd, VariantBAnalogInit(0x14, kVariantBMode21), kTvIf,
                              VariantBRf(102'750'000, 0x6F, 0x00, 0xA0, kVariantBLowBand, true),
                              kSettle100})},
        TuneCase{.name = "Kind3NtscMSpurWindow",
                 .kind = kind::kVariantB,
                 .mode = mode::kTv,
                 .standard = standard::kNtscM,
                 .frequency = 61'250'000,
                 .expected = Join({kTvFrontEnd, VariantBAnalogInit(0x14, kVariantBMode20), kTvIf,
                                   VariantBRf(63'000'000, 0x49, 0x7E, 0xA7, kVariantBLowBand, true),
                                   kSettle100})},
        TuneCase{
            .name = "Kind3PalBSpurWindowUpperBound",
            .kind = kind::kVariantB,
            .mode = mode::kTv,
            .standard = standard::kPalG,
            .frequency = 97'250'000,
            .expected = Join({kTvFrontEnd, VariantBAnalogInit(0x14, kVariantBMode21), kTvIf,
                              VariantBRf(100'000'000, 0x6F, 0xA6, 0xA7, kVariantBLowBand, true),
                              kSettle100})},
        // Tune code 0x22 has no bandwidth code in the first generation's table: 0x15.
        TuneCase{.name = "Kind3PalISpurVariant4",
                 .kind = kind::kVariantB,
                 .mode = mode::kTv,
                 .standard = standard::kPalI,
                 .frequency = 57'650'000,
                 .expected = Join({kTvFrontEnd, VariantBAnalogInit(0x14, kVariantBMode22), kTvIf,
                                   VariantBRf(60'500'000, 0x15, 0x64, 0xA4, kVariantBLowBand, true),
                                   kSettle100})},
        TuneCase{
            .name = "Kind3SecamLHighBand",
            .kind = kind::kVariantB,
            .mode = mode::kTv,
            .standard = standard::kSecamL,
            .frequency = 800'000'000,
            .expected = Join({kTvFrontEnd, VariantBAnalogInit(0x14, kVariantBMode24), kTvIf,
                              VariantBRf(802'550'000, 0x15, 0x00, 0xA0, kVariantBHighBand, true),
                              kSettle100})},
        TuneCase{
            .name = "Kind3PalHNoFinalWrite",
            .kind = kind::kVariantB,
            .mode = mode::kTv,
            .standard = standard::kPalH,
            .frequency = 400'000'000,
            .expected = Join({kTvFrontEnd, VariantBAnalogInit(0x14, kVariantBMode25), kTvIf,
                              VariantBRf(402'750'000, 0x15, 0x00, 0xA0, kVariantBHighBand, false),
                              kSettle100})},
        TuneCase{.name = "Kind3SecamGInNoGroup",
                 .kind = kind::kVariantB,
                 .mode = mode::kTv,
                 .standard = standard::kSecamG,
                 .frequency = 400'000'000,
                 .expected = Join({kTvFrontEnd, kSettle100})},
        TuneCase{
            .name = "Kind3Fm98MHz",
            .kind = kind::kVariantB,
            .mode = mode::kFmRadio,
            .standard = 0,
            .frequency = 98'000'000,
            .expected = Join({kFmFrontEnd, VariantBAnalogInit(0x11, kVariantBMode20),
                              VariantBRf(100'150'000, 0x49, 0x00, 0xA0, kVariantBLowBand, true),
                              kSettle100})},
        TuneCase{
            .name = "Kind3DigitalType1",
            .kind = kind::kVariantB,
            .mode = mode::kDigital,
            .standard = 6,
            .frequency = 500'000'000,
            .expected = Join(
                {kPin13High, ResetPulse("13,25", "13", "13,25"), VariantBDigitalInit(0x25, 2),
                 VariantBRf(501'850'000, 0x99, 0x00, 0x60, {0xD3, 0x46, 0xC0}, false), kSettle100}),
            .front_end_type = 1},
        TuneCase{
            .name = "Kind3DigitalType2",
            .kind = kind::kVariantB,
            .mode = mode::kDigital,
            .standard = 8,
            .frequency = 500'000'000,
            .expected = Join(
                {kPin13Low, ResetPulse("13,25", "-", "25"), VariantBDigitalInit(0x23, 1),
                 VariantBRf(499'800'000, 0xBF, 0x00, 0x60, {0xD3, 0x46, 0xC2}, false), kSettle100}),
            .front_end_type = 2},
        TuneCase{.name = "Kind3DigitalType2Bandwidth5",
                 .kind = kind::kVariantB,
                 .mode = mode::kDigital,
                 .standard = 5,
                 .frequency = 500'000'000,
                 .expected = Join({kPin13Low, ResetPulse("13,25", "-", "25"),
                                   VariantBDigitalInit(0x23, 1), kSettle100}),
                 .front_end_type = 2},
        TuneCase{
            .name = "Kind3DigitalType4",
            .kind = kind::kVariantB,
            .mode = mode::kDigital,
            .standard = 6,
            .frequency = 500'000'000,
            .expected = Join({ResetPulse("25", "-", "25"), VariantBDigitalInit(0x31, 2),
                              VariantBRf(501'650'000, 0x99, 0x00, 0x60, {0xD3, 0x46, 0xC0}, false),
                              kSettle100}),
            .front_end_type = 4},
        TuneCase{
            .name = "Kind3DigitalType5Bandwidth5",
            .kind = kind::kVariantB,
            .mode = mode::kDigital,
            .standard = 5,
            .frequency = 500'000'000,
            .expected = Join({ResetPulse("25", "-", "25"), VariantBDigitalInit(0x21, 1),
                              VariantBRf(499'800'000, 0x15, 0x00, 0x60, {0xD3, 0x46, 0xC2}, false),
                              kSettle100}),
            .front_end_type = 5},
        TuneCase{.name = "Kind3DigitalType6ProgramsNothing",
                 .kind = kind::kVariantB,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 500'000'000,
                 .expected = kSettle100,
                 .front_end_type = 6},
        // The second receiver's front end (type 2 on dual boards) is reset on pin 23.
        TuneCase{
            .name = "Kind3SecondReceiver",
            .kind = kind::kVariantB,
            .mode = mode::kDigital,
            .standard = 8,
            .frequency = 500'000'000,
            .expected = Join(
                {kPin13Low, ResetPulse("13,23", "-", "23"), VariantBDigitalInit(0x23, 1),
                 VariantBRf(499'800'000, 0xBF, 0x00, 0x60, {0xD3, 0x46, 0xC2}, false), kSettle100}),
            .front_end_type = 1,
            .dual_demod_mode = 2,
            .second_receiver_active = 1},

        // Variant C (kind 4): one init table and tune code 0x10 for everything.
        TuneCase{.name = "Kind4NtscM100MHz",
                 .kind = kind::kVariantC,
                 .mode = mode::kTv,
                 .standard = standard::kNtscM,
                 .frequency = 100'000'000,
                 .expected = Join({kIfPathLow, kTvFrontEnd, VariantCInit(0x24), kTvIf,
                                   VariantCRf(101'750'000, 0x49, 0xC3, 0x80, 0x10), kSettle100})},
        TuneCase{.name = "Kind4Fm",
                 .kind = kind::kVariantC,
                 .mode = mode::kFmRadio,
                 .standard = 0,
                 .frequency = 100'000'000,
                 .expected = Join({kIfPathLow, kFmFrontEnd, VariantCInit(0x21),
                                   VariantCRf(102'150'000, 0x49, 0xC3, 0x80, 0x10), kSettle100})},
        TuneCase{
            .name = "Kind4DigitalType3At333MHz",
            .kind = kind::kVariantC,
            .mode = mode::kDigital,
            .standard = 6,
            .frequency = 333'000'000,
            .expected = Join({kIfPathHigh, ResetPulse("12,25", "12", "12,25"), VariantCInit(0x23),
                              VariantCRf(333'000'000, 0x6F, 0xD3, 0x00, 0x28), kSettle100}),
            .front_end_type = 3},
        TuneCase{
            .name = "Kind4DigitalType3At444MHz",
            .kind = kind::kVariantC,
            .mode = mode::kDigital,
            .standard = 6,
            .frequency = 444'000'000,
            .expected = Join({kIfPathHigh, ResetPulse("12,25", "12", "12,25"), VariantCInit(0x23),
                              VariantCRf(444'000'000, 0x6F, 0xD3, 0x00, 0x10), kSettle100}),
            .front_end_type = 3},
        TuneCase{
            .name = "Kind4DigitalType4",
            .kind = kind::kVariantC,
            .mode = mode::kDigital,
            .standard = 6,
            .frequency = 600'000'000,
            .expected = Join({kIfPathHigh, ResetPulse("12,25", "12", "12,25"), VariantCInit(0x31),
                              VariantCRf(601'650'000, 0x49, 0xD3, 0x00, 0x10), kSettle100}),
            .front_end_type = 4},
        TuneCase{
            .name = "Kind4DigitalType5Bandwidth5",
            .kind = kind::kVariantC,
            .mode = mode::kDigital,
            .standard = 5,
            .frequency = 600'000'000,
            .expected = Join({kIfPathHigh, ResetPulse("12,25", "12", "12,25"), VariantCInit(0x21),
                              VariantCRf(600'000'000, 0x15, 0xD3, 0x00, 0x10), kSettle100}),
            .front_end_type = 5},

        // Variant D (kind 6).
        TuneCase{.name = "Kind6DigitalType6",
                 .kind = kind::kVariantD,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 500'000'000,
                 .expected = Join({kPin13High, ResetPulse("13,23", "13", "13,23"),
                                   VariantDDigitalInit(0x36, 2),
                                   VariantDDigitalRf(501'750'000, 0x99), kSettle150}),
                 .front_end_type = 6},
        TuneCase{.name = "Kind6DigitalType2OnTheChannel",
                 .kind = kind::kVariantD,
                 .mode = mode::kDigital,
                 .standard = 7,
                 .frequency = 500'000'000,
                 .expected = Join({kPin13Low, ResetPulse("13,25", "-", "25"),
                                   VariantDDigitalInit(0x23, 1),
                                   VariantDDigitalRf(500'000'000, 0xAA), kSettle150}),
                 .front_end_type = 2},
        TuneCase{.name = "Kind6DigitalType5Always8MHz",
                 .kind = kind::kVariantD,
                 .mode = mode::kDigital,
                 .standard = 6,
                 .frequency = 500'000'000,
                 .expected = Join({ResetPulse("25", "-", "25"), VariantDDigitalInit(0x21, 1),
                                   VariantDDigitalRf(500'000'000, 0xBF), kSettle150}),
                 .front_end_type = 5},
        TuneCase{.name = "Kind6NtscMBelow333MHz",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kNtscM,
                 .frequency = 331'200'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x14, 0x44, 0xE3), kTvIf,
                                   VariantDAnalogRf(332'950'000, 0x0B, 0x49, VariantDLowBand(0x03),
                                                    0x16, 0xA4),
                                   kSettle150})},
        TuneCase{.name = "Kind6NtscMAt333MHz",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kNtscM,
                 .frequency = 331'250'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x14, 0x44, 0xE3), kTvIf,
                                   VariantDAnalogRf(333'000'000, 0x0B, 0x49, kVariantDHighBand,
                                                    0xD4, 0xA7),
                                   kSettle150})},
        TuneCase{.name = "Kind6NtscMVhfHigh",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kNtscM,
                 .frequency = 198'250'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x14, 0x44, 0xE3), kTvIf,
                                   VariantDAnalogRf(200'000'000, 0x0B, 0x49, VariantDLowBand(0x01),
                                                    0x00, 0xA0),
                                   kSettle150})},
        TuneCase{.name = "Kind6PalB8MHzFilter",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kPalB,
                 .frequency = 62'250'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x14, 0x44, 0xE3), kTvIf,
                                   VariantDAnalogRf(65'000'000, 0x2B, 0x6F, VariantDLowBand(0x03),
                                                    0x8C, 0xA7),
                                   kSettle150})},
        TuneCase{.name = "Kind6SecamDK",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kSecamK,
                 .frequency = 560'000'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x14, 0x4C, 0xE3), kTvIf,
                                   VariantDAnalogRf(562'550'000, 0x4B, 0x6F, kVariantDHighBand,
                                                    0x00, 0xA0),
                                   kSettle150})},
        TuneCase{.name = "Kind6PalH",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kPalH,
                 .frequency = 152'000'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x04, 0x44, 0x23), kTvIf,
                                   VariantDAnalogRf(154'750'000, 0x4B, 0x6F, VariantDLowBand(0x01),
                                                    0xD4, 0xA7),
                                   kSettle150})},
        TuneCase{.name = "Kind6SecamLTunesAsDK",
                 .kind = kind::kVariantD,
                 .mode = mode::kTv,
                 .standard = standard::kSecamL1,
                 .frequency = 152'200'000,
                 .expected = Join({kTvFrontEnd, VariantDAnalogInit(0x14, 0x44, 0xE3), kTvIf,
                                   VariantDAnalogRf(154'750'000, 0x4B, 0x6F, VariantDLowBand(0x01),
                                                    0xD4, 0xA7),
                                   kSettle150})}),
    [](const ::testing::TestParamInfo<TuneCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tvb::testing
