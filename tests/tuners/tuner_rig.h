// The tuner drivers on a virtual bridge, wired as the device start wires them: the tuner's I2C
// device on port 2 with a chip stub at 7-bit address 0x60, the GPIO pins, the IF demodulator
// and the analog front end on port 0, the board's facts and the run-time wiring. Tune()
// shows what a tuner did, in order: the chip's I2C lines as the bridge traces them, the GPIO
// writes as the pins they leave as outputs and high (`gpio out=12,25 high=25`), each run of
// accesses to the IF demodulator (`dif`) or the analog front end (`afe`) as one line, and the
// sleeps of 50 ms and more (the shorter ones are the decoders' own settle times).
#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "tests/decoders/front_end_rig.h"
#include "tests/tuners/tuner_chip_stub.h"
#include "tuners/tuner_driver.h"
#include "tuners/tuner_factory.h"
#include "tuners/tuner_parts.h"
#include "tuners/tuner_wiring.h"

namespace tvb::testing {

class TunerRig : public FrontEndRig {
 protected:
  void SetUp() override {
    FrontEndRig::SetUp();
    chip_ = &bridge_.i2c(2).Attach(0x60, std::make_unique<TunerChipStub>());
    tuner_device_ = &MakeDevice(2);
  }

  void TearDown() override {
    tuner_.reset();
    FrontEndRig::TearDown();
  }

  TunerParts Parts() { return {*tuner_device_, &pins_, *dif_, *front_end_, board_, wiring_}; }
  // A tuner of `kind`, made the way the driver makes it; the trace starts empty.
  TunerDriver& MakeTuner(std::uint32_t kind) {
    tuner_ = CreateTuner(kind, Parts());
    EXPECT_NE(tuner_, nullptr);
    bridge_.trace().Clear();
    return *tuner_;
  }

  Lines Tuner() {
    Lines view;
    std::string last_block;
    for (const std::string& line : bridge_.trace().Lines()) {
      if (line.starts_with("i2c.") && line.find(" port=0 ") != std::string::npos) {
        const std::string block = line.find("addr=0x44") != std::string::npos ? "dif" : "afe";
        if (block != last_block) view.push_back(block);
        last_block = block;
        continue;
      }
      last_block.clear();
      if (line.starts_with("gpio.w ")) {
        view.push_back(GpioLine(line));
      } else if (line.starts_with("sleep ")) {
        if (std::stoul(line.substr(6)) >= 50 && line.ends_with("ms")) view.push_back(line);
      } else {
        view.push_back(line);
      }
    }
    return view;
  }

  // "gpio.w dir=0x02001000 val=0x02000000" as "gpio out=12,25 high=25".
  static std::string GpioLine(const std::string& line) {
    const std::uint32_t directions = Hex(line, "dir=");
    const std::uint32_t levels = Hex(line, "val=");
    return "gpio out=" + Pins(directions) + " high=" + Pins(levels);
  }

  static std::uint32_t Hex(const std::string& line, const std::string& key) {
    return static_cast<std::uint32_t>(
        std::stoul(line.substr(line.find(key) + key.size() + 2, 8), nullptr, 16));
  }

  static std::string Pins(std::uint32_t mask) {
    if (mask == 0) return "-";
    std::string text;
    for (std::uint32_t pin = 0; pin < 32; ++pin) {
      if ((mask & (1u << pin)) == 0) continue;
      if (!text.empty()) text += ",";
      text += std::to_string(pin);
    }
    return text;
  }

  TunerChipStub* chip_ = nullptr;
  I2cDevice* tuner_device_ = nullptr;
  std::uint32_t second_receiver_active_ = 0;
  TunerWiring wiring_{.SecondReceiverActive = second_receiver_active_};
  Pool::Ptr<TunerDriver> tuner_;
};

}  // namespace tvb::testing
