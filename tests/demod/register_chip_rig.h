// The demodulator drivers of 8-bit register chips on a virtual bridge (DemodRig), with a
// RegisterChipStub at the chip's address on port 1. Bus() shows the I2C traffic as the chip
// sees it, by 8-bit address: "W 20 00 01" (a write of the bytes 00 01: sub-address first),
// "R 20 51 -> 58" (a read at sub-address 51 answered 58); other lines (sleeps, GPIO) as traced.
#pragma once

#include <cstdint>
#include <memory>
#include <regex>
#include <string>

#include "tests/demod/demod_rig.h"
#include "tests/demod/register_chip_stub.h"

namespace tvb::testing {

class RegisterChipRig : public DemodRig {
 protected:
  // Attaches the stub at 8-bit address `address`.
  RegisterChipStub& AttachChip(std::uint8_t address, RegisterChipStub::Addressing addressing) {
    chip_ = &bridge_.i2c(1).Attach(static_cast<std::uint8_t>(address >> 1),
                                   std::make_unique<RegisterChipStub>(addressing));
    return *chip_;
  }

  // The object of `front_end_type` on a chip back at power-on; the trace starts empty.
  DemodDriver& MakeOnFreshChip(std::uint32_t front_end_type) {
    chip_->Clear();
    return MakeDemod(front_end_type);
  }

  Lines Bus() {
    static const std::regex kAccess(
        R"(i2c\.(r|w) port=1 addr=0x([0-9A-F]{2}) sub=\[([0-9A-F ]*)\] )"
        R"((?:len=\d+ -> )?\[([0-9A-F ]*)\])");
    Lines view;
    for (const std::string& line : bridge_.trace().Lines()) {
      std::smatch match;
      if (!std::regex_match(line, match, kAccess)) {
        if (line.rfind("i2c.", 0) != 0) view.push_back(line);
        continue;
      }
      char address[4];
      std::snprintf(address, sizeof address, "%02X",
                    static_cast<unsigned>(std::stoi(match[2].str(), nullptr, 16) << 1));
      const std::string sub = match[3].str();
      const std::string data = match[4].str();
      if (match[1] == "r") {
        view.push_back("R " + std::string(address) + " " + sub + " -> " + data);
      } else {
        view.push_back("W " + std::string(address) + " " + sub + (data.empty() ? "" : " " + data));
      }
    }
    return view;
  }

  // The lines of `lines` that start with `prefix`.
  static Lines Starting(const Lines& lines, const std::string& prefix) {
    Lines found;
    for (const std::string& line : lines) {
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    }
    return found;
  }

  RegisterChipStub* chip_ = nullptr;
};

}  // namespace tvb::testing
