// The demodulator drivers on a virtual bridge, wired as the device start wires them: the
// demodulator's I2C device on port 1 (chunk size 16) with the type-1 chip's two banks at
// 8-bit addresses 0x32 and 0x34, the GPIO pins, the board's facts and the run-time wiring.
// Chip() shows the chip's traffic decoded (`32 F3=0000`, `32 F2 -> 8000`) with the sleeps.
#pragma once

#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>

#include "demod/demod_driver.h"
#include "demod/demod_factory.h"
#include "demod/demod_parts.h"
#include "tests/bridge/i2c_test_rig.h"
#include "tests/demod/word_chip_stub.h"
#include "tuners/tuner_wiring.h"

namespace tvb::testing {

// "32 F3=0000": a write of register F3 of the bank at 8-bit address 0x32.
inline std::string WordWrite(int bank, int reg, int value) {
  char text[24];
  std::snprintf(text, sizeof text, "%02X %02X=%04X", bank, reg, value);
  return text;
}

// "32 F2 -> 8000": a read of register F2 (always from the main bank).
inline std::string WordRead(int reg, int value) {
  char text[24];
  std::snprintf(text, sizeof text, "32 %02X -> %04X", reg, value);
  return text;
}

class DemodRig : public I2cRig {
 protected:
  static constexpr std::uint8_t kMainBank7Bit = 0x19;
  static constexpr std::uint8_t kProgrammingBank7Bit = 0x1A;

  void SetUp() override {
    I2cRig::SetUp();
    main_ = &bridge_.i2c(1).Attach(kMainBank7Bit, std::make_unique<WordChipStub>());
    programming_ = &bridge_.i2c(1).Attach(kProgrammingBank7Bit, std::make_unique<WordChipStub>());
    demod_device_ = &MakeDevice(1);
  }

  void TearDown() override {
    demod_.reset();
    I2cRig::TearDown();
  }

  DemodParts Parts(I2cDevice* device) {
    return {.I2c = device,
            .Gpio = &pins_,
            .Board = board_,
            .Wiring = wiring_,
            .DemodAltRoute = fabric_.DemodAltRoute};
  }

  // The object of `front_end_type` made by the factory; the trace starts empty.
  DemodDriver& MakeDemod(std::uint32_t front_end_type) {
    demod_ = CreateDemodulator(front_end_type, Parts(demod_device_));
    EXPECT_NE(demod_, nullptr);
    bridge_.trace().Clear();
    return *demod_;
  }

  Lines Chip() {
    static const std::regex kAccess(
        R"(i2c\.(r|w) port=1 addr=0x(19|1A) sub=\[([0-9A-F]{2})\] (?:len=2 -> )?)"
        R"(\[([0-9A-F]{2}) ([0-9A-F]{2})\])");
    Lines view;
    for (const std::string& line : bridge_.trace().Lines()) {
      std::smatch match;
      if (!std::regex_match(line, match, kAccess)) {
        view.push_back(line);
        continue;
      }
      const int reg = std::stoi(match[3].str(), nullptr, 16);
      const int value = std::stoi(match[4].str() + match[5].str(), nullptr, 16);
      if (match[1] == "r") {
        view.push_back(WordRead(reg, value));
      } else {
        view.push_back(WordWrite(match[2] == "19" ? 0x32 : 0x34, reg, value));
      }
    }
    return view;
  }

  WordChipStub* main_ = nullptr;
  WordChipStub* programming_ = nullptr;
  I2cDevice* demod_device_ = nullptr;
  std::uint32_t second_receiver_active_ = 0;
  TunerWiring wiring_{.SecondReceiverActive = second_receiver_active_};
  Pool::Ptr<DemodDriver> demod_;
};

}  // namespace tvb::testing
