// The shadow-register tuner: register image, standard map, calibration, tuning and gain loop.
#include "tuners/shadow_register_tuner.h"

#include <algorithm>
#include <bit>

#include "bridge/sleep_ms.h"
#include "decoders/analog_video_standard.h"
#include "tuners/tuner_mode.h"

namespace tvb {

namespace {

namespace standard = analog_video;

// Pin 13 follows the IF path select pin: both high for digital reception.
constexpr std::uint32_t kDigitalPathPin = 13;

// Status register 8: bit 5 says the chip came out of its power-on calibration, bit 7 that the
// operation started last is done; bits 0-4 count its progress.
constexpr std::uint8_t kStatus = 8;
constexpr std::uint8_t kPowerOnReady = 0x20;
constexpr std::uint8_t kDone = 0x80;
constexpr std::uint8_t kProgressMask = 0x1F;
// Up to 19 reads 5 ms apart (18 sleeps, 90 ms) before Calibrate reports the power-on calibration
// as unfinished.
constexpr std::uint32_t kPowerOnReadyReads = 19;
constexpr std::uint32_t kPowerOnReadyStepMs = 5;
// Register 2 holds the chip revision; revision 0x10 loses its calibration when it tunes.
constexpr std::uint8_t kRevision = 2;
constexpr std::uint8_t kRevisionNeedingRecalibration = 0x10;
// The gain loop's measurement register.
constexpr std::uint8_t kAgcReport = 49;

// Register 6 low nibble by power mode 0-4 (0: fully up, 4: down).
constexpr std::array<std::uint8_t, 5> kPowerNibble = {0x0, 0x8, 0xC, 0xE, 0xF};
// Standby uses mode 4 (nibble 0xF); the idle mode 2 that ReInit leaves gives nibble 0xC.
constexpr std::uint32_t kStandbyPowerMode = 4;
constexpr std::uint32_t kIdlePowerMode = 2;

// The output IF the IF demodulator is told for FM radio, and the radio's LO offset.
constexpr std::uint32_t kFmRadioStandard = 1;
constexpr std::uint32_t kFmIfHz = 8'000'000;
// FM radio sets the LO 600 kHz above the station, so 98.1 MHz is programmed as 98.7 MHz; map entry
// 15 adds no further offset.
constexpr std::uint32_t kFmLoOffsetHz = 600'000;
// Front-end types 4 and 6 take their channel 1.75 MHz above the given frequency.
constexpr std::uint32_t kUpperChannelOffsetHz = 1'750'000;
// The IF demodulator gets the tuner's IF with the spectrum inverted.
constexpr std::uint32_t kInvertedIf = 1;

// Standard map entries chosen by the tuning.
constexpr std::uint32_t kEntryDefault = 1;
constexpr std::uint32_t kEntryDigital6 = 0;
constexpr std::uint32_t kEntryDigital7 = 1;
constexpr std::uint32_t kEntryDigital8 = 2;
constexpr std::uint32_t kEntryDigitalA = 6;
constexpr std::uint32_t kEntryDigitalType3 = 7;
constexpr std::uint32_t kEntryFmRadio = 15;

// Analog standards: the map entry and the IF the IF demodulator is set for.
struct AnalogCase {
  std::uint32_t standards;
  std::uint32_t entry;
  std::uint32_t dif_if_hz;
};
// AnalogCaseOf returns the first case whose mask holds the bit, so the order of the cases decides
// if two masks ever share a bit.
constexpr std::array<AnalogCase, 7> kAnalogCases = {{
    {standard::kNtscM | standard::kNtscMJ | standard::kNtsc433 | standard::kPalM | standard::kPalN |
         standard::kPalNCombination,
     8, 10'200'000},
    {standard::kPalB | standard::kSecamB, 9, 9'100'000},
    {standard::kPalG | standard::kPalH | standard::kSecamH, 10, 4'300'000},
    {standard::kPalI, 11, 9'300'000},
    {standard::kPalD | standard::kSecamD | standard::kSecamK | standard::kSecamK1, 12, 8'900'000},
    {standard::kSecamL, 13, 8'700'000},
    {standard::kSecamL1, 14, 4'300'000},
}};

// Above 120 MHz register 20 bit 6 follows the 16 MHz raster: set when the raster point
// nearest the frequency (the lower one on a tie) has an even index.
constexpr std::uint32_t kRasterHz = 16'000'000;
// Below this RF the low-band value of field 10 applies, else field 11.
constexpr std::uint32_t kLowBandLimitHz = 291'000'000;
// Register 21 holds the output IF less the RF offset, in 50 kHz steps: entry 8 gives (5,400,000 -
// 1,750,000) / 50,000 = 73, and entry 14 gives (1,250,000 + 2,750,000) / 50,000 = 80.
constexpr std::int32_t kIfStepHz = 50'000;

bool BandBit(std::uint32_t frequency) {
  if (frequency < 72'000'000) return true;
  if (frequency < 104'000'000) return false;
  if (frequency <= 120'000'000) return true;
  // Adding half a raster minus 1 Hz before dividing rounds to the nearest point, with a tie going
  // down. 200 MHz gives index 12 (even, bit set). 216 MHz lies halfway between 208 and 224 MHz and
  // gives 13 (odd, bit clear). The 64-bit sum cannot overflow.
  const std::uint64_t index = (std::uint64_t{frequency} + kRasterHz / 2 - 1) / kRasterHz;
  return index % 2 == 0;
}

// The analog case of one standard bit; null for several bits, none, or one outside the map.
const AnalogCase* AnalogCaseOf(std::uint32_t standard) {
  // has_single_bit rejects 0 and combined standards, so Reinitialize sets up no IF for them.
  if (!std::has_single_bit(standard)) return nullptr;
  const auto found =
      std::find_if(kAnalogCases.begin(), kAnalogCases.end(),
                   [&](const AnalogCase& c) { return (c.standards & standard) != 0; });
  return found == kAnalogCases.end() ? nullptr : &*found;
}

// Increments or decrements a nibble in place, wrapping within it.
std::uint8_t StepNibble(std::uint8_t value, int step) {
  // The sum is taken as int and masked, so 0x9F stepped up becomes 0x90 and 0x90 stepped down
  // becomes 0x9F; the high nibble never changes.
  const auto nibble = static_cast<std::uint8_t>((value + step) & 0x0F);
  return static_cast<std::uint8_t>((value & 0xF0) | nibble);
}

}  // namespace

const ShadowRegisterTuner::StandardMap& ShadowRegisterTuner::DefaultStandardMap() {
  // A function-local static, so the pointer the constructor stores stays valid for the life of the
  // program; rows are indexed by the kEntry constants.
  static constexpr StandardMap kMap = {{
      {3'250'000, 0, 0, 0, 6, 1, 1, 1, 0, 15, 3, 4, 11, 11, 0, 0, 2, 1, 2, 1, 2, 0, 0},
      {3'500'000, 0, 1, 2, 6, 1, 0, 1, 0, 15, 3, 4, 11, 11, 0, 0, 2, 1, 2, 1, 2, 0, 0},
      {4'000'000, 0, 2, 0, 6, 1, 0, 1, 0, 15, 3, 4, 11, 11, 0, 0, 2, 1, 2, 1, 2, 0, 0},
      {3'600'000, 0, 0, 2, 2, 0, 0, 1, 0, 15, 3, 3, 11, 11, 0, 1, 0, 0, 2, 0, 2, 1, 1},
      {5'000'000, 0, 3, 2, 2, 0, 2, 1, 0, 15, 3, 3, 11, 11, 0, 1, 0, 0, 2, 0, 2, 1, 1},
      {3'250'000, 0, 0, 0, 6, 1, 1, 1, 0, 15, 3, 4, 11, 11, 0, 0, 2, 1, 2, 1, 2, 0, 0},
      {3'250'000, 0, 0, 0, 6, 1, 1, 1, 10, 15, 5, 5, 14, 14, 0, 0, 3, 1, 2, 1, 2, 0, 0},
      {4'000'000, 0, 2, 0, 2, 1, 0, 1, 0, 15, 3, 4, 11, 11, 0, 0, 2, 1, 2, 1, 2, 0, 0},
      {5'400'000, 1'750'000, 0, 0, 5, 0, 0, 0, 0, 15, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0},
      {6'400'000, 2'250'000, 1, 0, 5, 0, 0, 0, 0, 15, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0},
      {6'750'000, 2'750'000, 2, 0, 5, 0, 0, 0, 0, 15, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0},
      {7'250'000, 2'750'000, 2, 0, 5, 0, 0, 0, 0, 15, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0},
      {6'850'000, 2'750'000, 2, 0, 5, 1, 0, 0, 0, 15, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0},
      {6'750'000, 2'750'000, 2, 0, 5, 1, 0, 0, 0, 15, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 1, 0, 0},
      {1'250'000, -2'750'000, 2, 0, 5, 0, 0, 0, 0, 15, 1, 1, 1, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0},
      {1'250'000, 0, 4, 0, 5, 0, 2, 1, 0, 15, 1, 1, 1, 1, 0, 1, 0, 0, 2, 0, 1, 0, 0},
  }};
  return kMap;
}

ShadowRegisterTuner::ShadowRegisterTuner(const TunerParts& parts)
    : TunerDriver(parts), std_map_(&DefaultStandardMap()) {
  // Only registers 0 and 1 are read here; the rest of the image stays zero until a ReadAll.
  ReadReg(0);
  ReadReg(1);
}

void ShadowRegisterTuner::ReadReg(std::uint8_t reg) {
  // The register index goes out as a one-byte sub-address, and the byte read lands straight in the
  // image.
  i2c().ReadRegister(kChipAddress, 1, &reg, 1, &regs_[reg]);
}

void ShadowRegisterTuner::ReadAll() {
  for (std::uint8_t reg = 0; reg < kRegisters; ++reg) ReadReg(reg);
}

void ShadowRegisterTuner::WriteRun(std::uint8_t start, std::uint8_t count) {
  // A run that would pass register 0x43 is dropped without any bus traffic.
  if (std::size_t{start} + count > kRegisters) return;
  std::array<std::uint8_t, kRegisters + 1> message{};
  // The message is the start register followed by the run's image bytes, so one transfer updates
  // consecutive registers.
  message[0] = start;
  std::copy_n(regs_.begin() + start, count, message.begin() + 1);
  i2c().Write(kChipAddress, count + 1u, message.data());
}

void ShadowRegisterTuner::Write(std::uint8_t reg, int value) {
  regs_[reg] = static_cast<std::uint8_t>(value);
  WriteRun(reg, 1);
}

void ShadowRegisterTuner::WriteField(std::uint8_t reg, int shift, int width, std::int32_t value) {
  const auto mask = static_cast<std::uint8_t>(((1u << width) - 1) << shift);
  const auto field = static_cast<std::uint8_t>((static_cast<std::uint32_t>(value) << shift) & mask);
  Write(reg, static_cast<std::uint8_t>((regs_[reg] & ~mask) | field));
}

bool ShadowRegisterTuner::RevisionNeedsRecalibration() const {
  return regs_[kRevision] == kRevisionNeedingRecalibration;
}

void ShadowRegisterTuner::SetPowerMode(std::uint32_t mode) {
  // The image is refreshed from the chip first, so the read-modify-writes below keep what the chip
  // holds. Bit 6 of register 20 is cleared before powering down and is set again only for mode 0.
  ReadAll();
  if (mode > 0) {
    Write(20, regs_[20] & 0xBF);
    Write(14, (regs_[14] & 0xFE) | 0x02);
  }
  // Modes above 4 get the standby nibble, while power_mode_ keeps the value given.
  Write(6, (regs_[6] & 0xF0) | kPowerNibble[std::min<std::size_t>(mode, 4)]);
  if (mode == 0) Write(20, regs_[20] | 0x40);
  power_mode_ = mode;
}

// The status read that ends the poll is the one whose bit 7 is set, or the one after a read
// whose progress bits reached the target.
bool ShadowRegisterTuner::Poll(std::uint32_t total_ms, std::uint32_t step_ms, std::uint8_t target) {
  // The poll makes at most total/step - 1 reads. Poll(1500, 50, 31) reads up to 29 times (about
  // 1.45 s of sleeps) and Poll(50, 5, 12) up to 9 times. A step longer than the total reads
  // nothing and returns false.
  std::int32_t remaining = static_cast<std::int32_t>(total_ms / step_ms) - 1;
  bool target_seen = false;
  while (remaining > 0) {
    ReadReg(kStatus);
    if ((regs_[kStatus] & kDone) != 0 || target_seen) return true;
    // This is set after the done check, so reaching the target ends the poll one read later.
    target_seen = (regs_[kStatus] & kProgressMask) == target;
    SleepMs(step_ms);
    --remaining;
  }
  return false;
}

std::uint32_t ShadowRegisterTuner::Calibrate() {
  std::uint32_t result = 1;
  if (calibrate_ != 0) {
    bool ready = false;
    // There is no sleep before the first read, so a chip already past its power-on calibration
    // costs no wait.
    for (std::uint32_t read = 0; read < kPowerOnReadyReads && !ready; ++read) {
      if (read > 0) SleepMs(kPowerOnReadyStepMs);
      ReadReg(kStatus);
      ready = (regs_[kStatus] & kPowerOnReady) != 0;
    }
    if (!ready) result = 0;
  }
  // This is set by an earlier Calibrate or SetRf that found revision 0x10.
  if (recal_pending_ != 0) {
    // The revision-0x10 chips restart their calibration engine through register 0x60.
    const std::uint8_t start[] = {0x60, 0x02};
    const std::uint8_t run[] = {0x60, 0x03};
    const std::uint8_t stop[] = {0x60, 0x00};
    // Register 0x60 lies outside the 68-register image, so it is written directly rather than
    // through Write; the same holds for 0x58 below.
    i2c().Write(kChipAddress, sizeof start, start);
    i2c().Write(kChipAddress, sizeof run, run);
    SleepMs(100);
    i2c().Write(kChipAddress, sizeof stop, stop);
    recal_pending_ = 0;
  }
  // The image is reloaded before the read-modify-writes that follow.
  ReadAll();
  Write(54, regs_[54] & 0xFD);
  Write(36, (regs_[36] & 0xDF) | 0x40);
  Write(46, (regs_[46] & 0x3F) | 0x40);
  Write(14, regs_[14] | 0xC0);
  Write(17, (regs_[17] & 0xDF) | 0x40);
  Write(48, (regs_[48] & 0xCD) | 0x4D);
  Write(37, regs_[37] | 0x60);
  Write(14, regs_[14] | 0x20);
  Write(34, regs_[34] | 0x1C);
  Write(30, regs_[30] | 0xC0);
  Write(30, regs_[30] | 0x38);
  // Register 31's bit 7 goes out with the next write of 31.
  regs_[31] &= 0x7F;
  // Register 30 is resent unchanged; register 31 follows in its own write, with bits 7 and 5
  // cleared.
  WriteRun(30, 1);
  Write(31, regs_[31] & 0xDF);
  Write(34, regs_[34] | 0x20);
  Write(55, (regs_[55] & 0x3F) | 0x40);
  Write(44, regs_[44] & 0x7F);
  const std::uint8_t calibration_clock[] = {0x58, 0x65};
  i2c().Write(kChipAddress, sizeof calibration_clock, calibration_clock);
  Write(10, regs_[10] | 0x9F);
  regs_[10] &= 0x60;
  ReadAll();
  Write(6, regs_[6] & 0xF0);
  Write(20, regs_[20] | 0x40);
  power_mode_ = 0;
  // Start the image-rejection calibration.
  regs_[25] = 0x3B;
  regs_[26] = 0x01;
  WriteRun(25, 2);
  regs_[26] = 0;
  // calibrate_ stays 0 until ReInit has run; until then there is no poll or revision check, and
  // the result stays 1 unless the power-on wait failed.
  if (calibrate_ != 0) {
    Poll(1500, 50, 31);
    // On revision 0x10 the result is 0, and the engine restart above runs at the next Calibrate.
    if (RevisionNeedsRecalibration()) {
      recal_pending_ = 1;
      result = 0;
    }
  }
  Write(29, (regs_[29] & 0xCA) | 0x0A);
  return result;
}

void ShadowRegisterTuner::ReInit() {
  // Both values are overwritten later: power_mode_ by the power-up below, and std_index_ by
  // Reinitialize when it finds a case.
  power_mode_ = 3;
  std_index_ = kEntryDefault;
  calibrate_ = 1;
  ReadAll();
  Write(6, regs_[6] & 0xF0);
  Write(20, regs_[20] | 0x40);
  power_mode_ = 0;
  Calibrate();
  ReadReg(kRevision);
  Write(12, regs_[12] & 0x7F);
  // Register 27's new value goes out with the channel set-up.
  regs_[27] = static_cast<std::uint8_t>((regs_[27] & 0x3F) | 0x40);
  WriteRun(12, 1);
  Write(12, regs_[12] & 0xBF);
  // The chip stays in idle mode 2 until SetRf powers it fully up for a tuning.
  SetPowerMode(kIdlePowerMode);
}

std::uint32_t ShadowRegisterTuner::SetRf(std::uint32_t lo) {
  Write(10, regs_[10] | 0x8C);
  regs_[10] &= 0x73;
  ReadAll();
  Write(6, regs_[6] & 0xF0);
  Write(20, regs_[20] | 0x40);
  // The LO's nibble in the image is cleared so the OR below mixes in no old bits; the high nibble
  // of register 22 is kept.
  regs_[22] &= 0xF0;
  power_mode_ = 0;
  // The LO in kHz: bits 16-19 in register 22, then 23 and 24.
  const std::uint32_t khz = lo / 1000;
  regs_[24] = static_cast<std::uint8_t>(khz & 0xFF);
  regs_[23] = static_cast<std::uint8_t>((lo / 256'000) & 0xFF);
  regs_[22] |= static_cast<std::uint8_t>((lo / 65'536'000) & 0x0F);
  WriteRun(22, 3);
  // Start the synthesizer on it.
  regs_[25] = 0x41;
  regs_[26] = 0x01;
  WriteRun(25, 2);
  regs_[26] = 0;
  if (calibrate_ != 0) {
    // At most 9 reads 5 ms apart; progress 12 counts as reached one read later.
    Poll(50, 5, 12);
    if (RevisionNeedsRecalibration()) {
      recal_pending_ = 1;
      return 0;
    }
  }
  return 1;
}

void ShadowRegisterTuner::SetupChannel(std::uint32_t frequency) {
  // This is the entry chosen by the last Reinitialize. Tune skips Reinitialize when the settings
  // are unchanged, so the entry carries over between tunings.
  const StandardEntry& f = (*std_map_)[std_index_];
  last_rf_ = frequency;
  WriteField(19, 0, 3, f[2]);
  WriteField(19, 3, 2, f[3]);
  WriteField(18, 0, 3, f[4]);
  WriteField(19, 5, 1, f[5]);
  WriteField(35, 1, 1, f[6] != 0 ? 1 : 0);
  // This writes field 6 minus one. For field 6 = 0 the -1 fills both bits (mask 0xC0); for field 6
  // = 2 it writes 1.
  WriteField(19, 6, 2, f[6] - 1);
  WriteField(35, 0, 1, f[7]);
  WriteField(12, 0, 4, f[8]);
  WriteField(13, 0, 5, f[9]);

  // The frequency here is the one shifted by ProgramFrequency: 200 MHz takes field 10, 300 MHz
  // takes field 11.
  WriteField(15, 0, 3, last_rf_ < kLowBandLimitHz ? f[10] : f[11]);
  WriteField(16, 0, 4, f[12]);
  WriteField(17, 0, 4, f[13]);

  WriteField(15, 7, 1, f[15]);
  WriteField(15, 5, 2, f[16]);
  WriteField(15, 3, 1, f[17]);
  WriteField(17, 4, 1, f[14]);
  // Bits 0-1 and 2-3 of field 18 land in the same bit positions of register 14, written as two
  // fields.
  WriteField(14, 0, 2, f[18] & 3);
  WriteField(14, 2, 2, (f[18] & 12) >> 2);
  WriteField(27, 5, 1, f[19]);

  Write(21, static_cast<std::uint8_t>((f[0] - f[1]) / kIfStepHz));

  if (f[22] != 0) {
    // Step the RF filter's tracking down from the value the chip reports.
    ReadReg(50);
    // Bits 4-5 of register 50 give 0-3 steps. With 2 the field is written 2, then 1, then 0, with
    // 10 ms after each step down (20 ms in all).
    std::int32_t steps = (regs_[50] >> 4) & 3;
    WriteField(44, 2, 2, steps);
    Write(44, regs_[44] | 0x10);
    for (; steps > 0; --steps) {
      WriteField(44, 2, 2, steps - 1);
      SleepMs(10);
    }
    // Register 15 bit 3 stays set while the LO is loaded. It is cleared, together with register 44
    // bit 4, once SetRf has run.
    Write(15, regs_[15] | 0x08);
  }

  if (RevisionNeedsRecalibration()) {
    // Register 37 changes only on revision 0x10: field 20 = 1 sets bits 7 and 3 and clears bits
    // 0-1, field 20 = 2 clears bits 7 and 3, and any other value leaves the register as it is.
    if (f[20] == 1) {
      Write(37, regs_[37] | 0x80);
      Write(37, regs_[37] | 0x08);
      Write(37, regs_[37] & 0xFC);
    } else if (f[20] == 2) {
      Write(37, regs_[37] & 0x7F);
      Write(37, regs_[37] & 0xF7);
    }
  }

  // The signed sum lets entry 14's negative offset subtract: 100 MHz with -2,750,000 gives an LO
  // of 97.25 MHz.
  const auto lo = static_cast<std::uint32_t>(std::int64_t{frequency} + f[1]);
  SetRf(lo);

  if (f[22] != 0) {
    Write(15, regs_[15] & 0xF7);
    SleepMs(50);
    Write(44, regs_[44] & 0xEF);
  }

  // SetRf has just set recal_pending_ on such a chip, so Calibrate restarts the engine. The LO
  // load and synthesizer start are then repeated, because the image calibration has reused
  // registers 25-26.
  if (calibrate_ != 0 && RevisionNeedsRecalibration()) {
    Calibrate();
    SetRf(lo);
  }

  // This is written after SetRf because SetRf's power-up sets register 20 bit 6, the same bit.
  WriteField(20, 6, 1, BandBit(frequency) ? 1 : 0);

  // When field 21 is 1, register 36 gets bits 7 and 4 set if bit 7 is clear, and the gain loop
  // runs. Otherwise bit 7 is cleared and the gain stays as it is.
  if (f[21] == 1) {
    ReadReg(kStatus);
    if ((regs_[36] & 0x80) == 0) Write(36, regs_[36] | 0x90);
    AgcAdjust();
  } else {
    Write(36, regs_[36] & 0x7F);
  }
}

void ShadowRegisterTuner::AgcAdjust() {
  // Bit 6 of register 12 selects the short range: 4 passes and a gain floor of 6, instead of 10
  // passes and a floor of 0.
  const bool low_gain_range = (regs_[12] & 0x40) != 0;
  const std::uint32_t limit = low_gain_range ? 4 : 10;
  const std::uint8_t floor = low_gain_range ? 6 : 0;
  for (std::uint32_t pass = 0; pass < limit;) {
    std::int32_t sum = 0;
    std::int32_t hits = 0;
    // A pass is 40 reads 10 ms apart, about 400 ms, so 10 passes take up to about 4 s.
    for (int read = 0; read < 40; ++read) {
      ReadReg(kAgcReport);
      SleepMs(10);
      // With this scoring, sum reaches 15 only when bit 1 is set in at least 35 of the 40 reads
      // (35 - 4*5 = 15). hits reaches 10 when bit 0 is set in at least 4 reads (4*14 - 36 = 20,
      // while 3 reads give 5).
      sum += (regs_[kAgcReport] & 0x02) != 0 ? 1 : -4;
      hits += (regs_[kAgcReport] & 0x01) != 0 ? 14 : -1;
    }
    ++pass;
    const std::uint8_t gain = regs_[36] & 0x0F;
    // The gain steps up while sum is high, but never from 9. Otherwise it steps down when hits is
    // high and the gain is not at the floor. The loop ends when neither applies.
    if (sum < 15 || gain == 9) {
      if (hits < 10 || gain == floor) return;
      Write(36, StepNibble(regs_[36], -1));
    } else {
      Write(36, StepNibble(regs_[36], +1));
    }
  }
}

void ShadowRegisterTuner::EnterTune(std::uint32_t standard) {
  // This replaces the base EnterTune: pin 13 is driven alongside the IF path select pin.
  const bool digital = Mode() == tuner_mode::kDigital;
  DrivePin(kIfPathSelectPin, digital);
  DrivePin(kDigitalPathPin, digital);
  if (digital) StoreStandard(standard);
}

void ShadowRegisterTuner::Reinitialize(std::uint32_t standard) {
  // ReInit resets std_index_ to entry 1, and any branch below that returns without choosing an
  // entry leaves it there.
  ReInit();
  switch (Mode()) {
    case tuner_mode::kFmRadio:
      PrepareAnalogPath();
      dif().SetStandard(kFmRadioStandard);
      std_index_ = kEntryFmRadio;
      dif().SetIfFrequency(kFmIfHz, kInvertedIf, Mode());
      return;
    case tuner_mode::kTv: {
      const AnalogCase* found = AnalogCaseOf(standard);
      // Zero, combined or unmapped standards stop here, with the IF demodulator left as it was.
      if (found == nullptr) return;
      PrepareAnalogPath();
      dif().SetStandard(standard);
      std_index_ = found->entry;
      dif().SetIfFrequency(found->dif_if_hz, kInvertedIf, Mode());
      return;
    }
    case tuner_mode::kDigital:
      switch (ActiveFrontEndType()) {
        case 1:
        case 4:
        case 6:
          PulseDemodResetA();
          std_index_ = kEntryDigitalA;
          return;
        case 2:
        case 5:
          PulseDemodResetB();
          // Standards 6 and 7 pick their own entries; any other value, 8 included, picks entry 2.
          std_index_ = standard == 6   ? kEntryDigital6
                       : standard == 7 ? kEntryDigital7
                                       : kEntryDigital8;
          return;
        case 3:
          PulseDemodResetB();
          std_index_ = kEntryDigitalType3;
          return;
        default:
          return;
      }
    default:
      return;
  }
}

void ShadowRegisterTuner::ProgramFrequency(std::uint32_t frequency, std::uint32_t) {
  switch (Mode()) {
    case tuner_mode::kFmRadio:
      return SetupChannel(frequency + kFmLoOffsetHz);
    case tuner_mode::kTv:
      return SetupChannel(frequency);
    case tuner_mode::kDigital:
      switch (ActiveFrontEndType()) {
        case 1:
        case 2:
        case 3:
        case 5:
          return SetupChannel(frequency);
        case 4:
        case 6:
          // Types 4 and 6 share entry 6 with type 1 but add 1.75 MHz, so 474 MHz is tuned at
          // 475.75 MHz.
          return SetupChannel(frequency + kUpperChannelOffsetHz);
        default:
          return;
      }
    default:
      return;
  }
}

void ShadowRegisterTuner::PowerDown() {
  // Mode 4 clears register 20 bit 6 and sets nibble 0xF; the next tuning powers the chip up again
  // through SetRf.
  SetPowerMode(kStandbyPowerMode);
}

}  // namespace tvb
