// The virtual demodulators of front-end types 2, 3 and 6 as the bus sees them: what their
// registers are programmed to decides whether they lock on the multiplex the tuner brings in
// (the bandwidth words and IF of the type-2 chip, the IF of the type-3 chip, the modulation,
// AGC and IF carrier of the type-6 chip), the status they report, and their reset line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "sim/air_file.h"
#include "sim/board_layouts.h"
#include "sim/cofdm_demodulator_chip.h"
#include "sim/fixed_if_cofdm_demodulator_chip.h"
#include "sim/virtual_bridge.h"
#include "sim/vsb_qam_demodulator_chip.h"
#include "tests/sim/tuner_bus.h"

namespace tvb::sim::testing {
namespace {

constexpr char kAir[] =
    "multiplex = 514 MHz\ndelivery = DVB-T\nbandwidth = 8\nstation = EIGHT\nlevel = 60\n"
    "multiplex = 198.5 MHz\ndelivery = DVB-T\nbandwidth = 7\nstation = SEVEN\nlevel = 60\n"
    "multiplex = 183 MHz\ndelivery = 8-VSB\nstation = VSB\nlevel = 60\n"
    "multiplex = 201 MHz\ndelivery = 64-QAM\nstation = QAM\nlevel = 60\n"
    "multiplex = 620 MHz\ndelivery = DVB-T\nbandwidth = 8\nstation = NOISY\nsnr = 12\n";

// Writes {register bytes..., data...} in one message; false when the chip does not answer.
bool WriteMessage(I2cSlave& chip, const std::vector<std::uint8_t>& bytes) {
  if (!chip.Start(false)) return false;
  const bool acknowledged = chip.Write(bytes);
  chip.Stop();
  return acknowledged;
}

std::vector<std::uint8_t> ReadAt(I2cSlave& chip, const std::vector<std::uint8_t>& sub,
                                 std::size_t length) {
  std::vector<std::uint8_t> data(length);
  chip.Start(false);
  chip.Write(sub);
  chip.Start(true);
  chip.Read(data);
  chip.Stop();
  return data;
}

class DemodulatorChipsTest : public ::testing::Test {
 protected:
  DemodulatorChipsTest() {
    std::string error;
    std::optional<Air> air = AirFile::Parse(kAir, ".", &error);
    EXPECT_TRUE(air) << error;
    bridge_.reception().SetAir(std::make_shared<const Air>(air.value_or(Air{})));
  }

  // The tuner of `kind` on `rf` with the filter of `bandwidth_mhz`, set up as the driver
  // leaves it for digital reception.
  void TuneTo(int kind, const std::vector<Pair>& setup, std::uint32_t rf,
              std::uint32_t bandwidth_mhz, std::uint8_t tune_code) {
    PairTableTunerChip* tuner = bridge_.FitTuner(kind, 2);
    ASSERT_NE(tuner, nullptr);
    SoftReset(*tuner);
    WritePairs(*tuner, setup);
    WritePair(*tuner, {0x01, 0x01});
    ProgramRf(*tuner, rf, bandwidth_mhz, tune_code);
  }

  static void WaitMs(std::int64_t ms) { Clock::Delay(Timeout::RelativeMs(ms)); }

  VirtualBridge bridge_{DefaultBoard()};
};

// Type 2: page select {0x00, p}; the bandwidth words most significant byte first.
void ProgramCofdm(I2cSlave& chip, double sample_mhz_ratio, double rate_mhz, double if_hz) {
  const double clock = 28.8e6;
  const auto ratio = static_cast<std::uint32_t>(clock * 7 * 4194304.0 / (8e6 * sample_mhz_ratio));
  const auto rate =
      static_cast<std::uint32_t>(1048576.0 - 8e6 * rate_mhz * 1048576.0 / (clock * 7));
  const auto if_word = static_cast<std::uint32_t>(4194304.0 - if_hz * 4194304.0 / clock);
  const std::uint32_t low = ratio << 2;  // bits 27..2 of 1/159..162
  WriteMessage(chip, {0x00, 0x01});
  WriteMessage(chip, {0x01, 0x00});  // out of soft reset
  WriteMessage(chip, {25, static_cast<std::uint8_t>(if_word >> 16),
                      static_cast<std::uint8_t>(if_word >> 8), static_cast<std::uint8_t>(if_word)});
  // 157..158 and the high nibble of 159: the rate word's bits 23..4; 159's low nibble and
  // 160..162: the ratio's.
  const std::uint32_t rate_bits = rate << 4;
  WriteMessage(chip, {157, static_cast<std::uint8_t>(rate_bits >> 16),
                      static_cast<std::uint8_t>(rate_bits >> 8),
                      static_cast<std::uint8_t>((rate_bits & 0xF0) | ((low >> 24) & 0x0F)),
                      static_cast<std::uint8_t>(low >> 16), static_cast<std::uint8_t>(low >> 8),
                      static_cast<std::uint8_t>(low)});
  WriteMessage(chip, {0x00, 0x00});
  WriteMessage(chip, {0x07, 0x40});  // start
}

std::uint8_t CofdmState(I2cSlave& chip) {
  WriteMessage(chip, {0x00, 0x03});
  return static_cast<std::uint8_t>(ReadAt(chip, {81}, 1)[0] >> 3);
}

// The type-2 chip locks only on a DVB-T multiplex of the bandwidth both its words name, at
// the tuner's IF; the state reads 2 (searching) until the lock time, then 11.
TEST_F(DemodulatorChipsTest, CofdmChipLocksOnTheBandwidthItsWordsName) {
  struct Case {
    const char* what;
    std::uint32_t centre;
    double ratio_mhz, rate_mhz, if_hz;
    bool locks;
  };
  const Case kCases[] = {
      {"8 MHz words, 8 MHz multiplex", 514'000'000, 8, 8, 4.57e6, true},
      {"7 MHz words, 7 MHz multiplex", 198'500'000, 7, 7, 4.57e6, true},
      {"8 MHz words, 7 MHz multiplex", 198'500'000, 8, 8, 4.57e6, false},
      {"7 MHz words, 8 MHz multiplex", 514'000'000, 7, 7, 4.57e6, false},
      {"words disagree", 514'000'000, 8, 7, 4.57e6, false},
      {"IF 5 MHz", 514'000'000, 8, 8, 5.0e6, false},
      {"too noisy", 620'000'000, 8, 8, 4.57e6, false},
      {"no multiplex", 530'000'000, 8, 8, 4.57e6, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TuneTo(4, {{0x02, 0x23}}, c.centre, 8, 0x10);
    CofdmDemodulatorChip chip(bridge_.reception(), bridge_.demodulated_stream(2));
    ProgramCofdm(chip, c.ratio_mhz, c.rate_mhz, c.if_hz);
    EXPECT_EQ(chip.ProgrammedBandwidth().value_or(0),
              c.ratio_mhz == c.rate_mhz ? static_cast<std::uint32_t>(c.ratio_mhz) : 0u);
    EXPECT_EQ(CofdmState(chip), 2);
    WaitMs(CofdmDemodulatorChip::kLockMs);
    EXPECT_EQ(CofdmState(chip), c.locks ? 11 : 2);
    EXPECT_EQ(bridge_.demodulated_stream(2).LockedAt(Clock::Now()).has_value(), c.locks);
    // Soft reset: idle again.
    WriteMessage(chip, {0x00, 0x01});
    WriteMessage(chip, {0x01, 0x04});
    EXPECT_EQ(CofdmState(chip), 0);
    EXPECT_FALSE(bridge_.demodulated_stream(2).LockedAt(Clock::Now()));
  }
}

// The type-3 chip is not told the bandwidth: with its core released and the 4.57 MHz IF it
// locks on any DVB-T multiplex; its figure and status follow, low byte first.
TEST_F(DemodulatorChipsTest, FixedIfChipFindsTheBandwidthItself) {
  struct Case {
    const char* what;
    std::uint32_t centre;
    std::uint16_t if_word;
    bool released;
    bool locks;
  };
  constexpr Case kCases[] = {
      {"8 MHz", 514'000'000, 927, true, true},       {"7 MHz", 198'500'000, 927, true, true},
      {"IF 4.0 MHz", 514'000'000, 939, true, false}, {"core held", 514'000'000, 927, false, false},
      {"too noisy", 620'000'000, 927, true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TuneTo(4, {{0x02, 0x23}}, c.centre, 8, 0x10);
    FixedIfCofdmDemodulatorChip chip(bridge_.reception(), bridge_.demodulated_stream(1));
    WriteMessage(chip, {0x00, 0x00});
    WriteMessage(chip, {0x04, static_cast<std::uint8_t>(c.released ? 1 : 0)});
    WriteMessage(chip, {0x00, 0x01});
    WriteMessage(chip, {50, static_cast<std::uint8_t>(c.if_word & 0xFF),
                        static_cast<std::uint8_t>(c.if_word >> 8)});
    WriteMessage(chip, {0x00, 0x04});
    WriteMessage(chip, {80, 0x80});
    WaitMs(FixedIfCofdmDemodulatorChip::kLockMs);
    WriteMessage(chip, {0x00, 0x09});
    const std::vector<std::uint8_t> status = ReadAt(chip, {45}, 2);
    EXPECT_EQ(status[1] & 0x80, c.locks ? 0 : 0x80);
    WriteMessage(chip, {0x00, 0x08});
    const std::vector<std::uint8_t> figure = ReadAt(chip, {62}, 2);
    // SNR 50 dB (level 60 over the 10 dB floor): 4 x 40, held at 150.
    EXPECT_EQ(figure[0] | figure[1] << 8, c.locks ? 150 : 0);
    // The status pages ignore writes.
    WriteMessage(chip, {62, 0x12});
    EXPECT_EQ(chip.Register(8, 62), 0);
  }
}

// Type 6: {address high, address low, data}. The chip locks after the soft reset on a
// multiplex of the selected modulation when power, output, AGC loop and the IF carrier word
// (with the spectrum inverted, as the tuner delivers it) are right.
TEST_F(DemodulatorChipsTest, VsbQamChipLocksOnTheProgrammedModulation) {
  struct Case {
    const char* what;
    std::uint32_t centre;
    std::uint8_t select;
    std::uint8_t agc;
    std::uint32_t word;  // 0x106..0x109 with the valid bit
    std::uint8_t vsb_spectrum;
    bool locks;
  };
  constexpr Case kCases[] = {
      {"8-VSB", 183'000'000, 3, 0xE1, 0x7E9C08E2, 0xF9, true},
      {"8-VSB not inverted", 183'000'000, 3, 0xE1, 0x7E9C08E2, 0x79, false},
      {"8-VSB with the QAM AGC", 183'000'000, 3, 0xE3, 0x7E9C08E2, 0xF9, false},
      {"8-VSB at 3.25 MHz", 183'000'000, 3, 0xE1, 0x7F0CACB9, 0xF9, false},
      {"64-QAM on 8-VSB", 183'000'000, 0, 0xE3, 0x4F5C28F5, 0xF9, false},
      {"64-QAM", 201'000'000, 0, 0xE3, 0x4F5C28F5, 0xF9, true},
      {"256-QAM on 64-QAM", 201'000'000, 1, 0xE3, 0x4F5C28F5, 0xF9, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    TuneTo(6, {{0x00, 0x11}, {0x02, 0x36}}, c.centre, 6, 2);
    VsbQamDemodulatorChip chip(bridge_.reception(), bridge_.demodulated_stream(1));
    WriteMessage(chip, {0x00, 0x0A, 0x03});
    WriteMessage(chip, {0x05, 0x0E, 0x29});
    WriteMessage(chip, {0x03, 0x14, c.agc});
    WriteMessage(chip, {0x01, 0x26, c.vsb_spectrum});
    WriteMessage(chip, {0x01, 0x06, static_cast<std::uint8_t>(c.word >> 24),
                        static_cast<std::uint8_t>(c.word >> 16),
                        static_cast<std::uint8_t>(c.word >> 8), static_cast<std::uint8_t>(c.word)});
    WriteMessage(chip, {0x00, 0x00, c.select});
    WriteMessage(chip, {0x00, 0x02, 0x00});
    WriteMessage(chip, {0x00, 0x02, 0x01});
    EXPECT_EQ(ReadAt(chip, {0x04, 0x15}, 1)[0], 0xFF);
    WaitMs(VsbQamDemodulatorChip::kQamLockMs);
    const bool vsb = c.select == 3;
    EXPECT_EQ(ReadAt(chip, {0x00, 0x03}, 1)[0] & 0x08, vsb && c.locks ? 0 : 0x08);
    EXPECT_EQ(ReadAt(chip, {0x05, 0x0A}, 1)[0], !vsb && c.locks ? 0x0D : 0x00);
    if (c.locks && vsb) {
      // 25,600 / SNR as a power ratio: 50 dB gives 0.256, held at 1.
      const std::vector<std::uint8_t> m = ReadAt(chip, {0x04, 0x17}, 3);
      EXPECT_EQ((m[0] & 0x0F) << 16 | m[1] << 8 | m[2], 1);
    }
    if (c.locks && !vsb) {
      const std::vector<std::uint8_t> m = ReadAt(chip, {0x01, 0x1B}, 2);
      EXPECT_EQ(m[0] << 8 | m[1], 7);  // 688,128 / 100,000, rounded
    }
    WriteMessage(chip, {0x00, 0x02, 0x06});  // parked
    EXPECT_FALSE(bridge_.demodulated_stream(1).LockedAt(Clock::Now()));
  }
}

// A chip fitted with its reset line on a GPIO pin: while the pin is an output driven low it
// answers nothing and drops its lock; released, it starts from power-on registers.
TEST_F(DemodulatorChipsTest, ResetLineHoldsTheFittedChips) {
  struct Case {
    int front_end_type;
    std::uint8_t address;
    std::vector<std::uint8_t> write;
  };
  const Case kCases[] = {{2, CofdmDemodulatorChip::kAddress, {0x00, 0x01}},
                         {3, FixedIfCofdmDemodulatorChip::kAddress, {0x00, 0x01}},
                         {6, VsbQamDemodulatorChip::kAddress, {0x00, 0x0A, 0x03}}};
  std::uint8_t pin = 20;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.front_end_type);
    ++pin;
    ASSERT_TRUE(bridge_.FitDemodulator(c.front_end_type, 1, 1, pin));
    I2cMaster& port = bridge_.i2c(1);
    const std::span<const std::uint8_t> sub(c.write.data(), 1);
    const std::span<const std::uint8_t> data(c.write.data() + 1, c.write.size() - 1);
    EXPECT_TRUE(port.Write(c.address, sub, data, {}));
    const std::uint32_t mask = 1u << pin;
    bridge_.gpio().Write(mask, 0);  // output, low
    EXPECT_FALSE(port.Write(c.address, sub, data, {}));
    bridge_.gpio().Write(mask, mask);  // high again
    EXPECT_TRUE(port.Write(c.address, sub, data, {}));
    bridge_.gpio().Write(0, 0);  // an input: pulled up
    EXPECT_TRUE(port.Write(c.address, sub, data, {}));
  }
}

}  // namespace
}  // namespace tvb::sim::testing
