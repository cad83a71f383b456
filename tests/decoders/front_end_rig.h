// The IF demodulator and the analog front end on a virtual bridge, built as the device start
// builds them, with the register accesses of the trace decoded: `core.w 0x33C = 0x0A003F10`,
// `core.r 0x33C -> 0x00200000`, `afe.w 0x08 = 0x18`, `afe.r 0x08 -> 0x18`, `sleep 5ms`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bridge/bridge_registers.h"
#include "decoders/analog_front_end.h"
#include "decoders/dif_demodulator.h"
#include "sim/analog_front_end_model.h"
#include "tests/bridge/i2c_test_rig.h"

namespace tvb::testing {

// "core.w 0x348 = 0x00000002": register accesses written the way the tests expect them.
inline std::string CoreWrite(std::uint16_t address, std::uint32_t value) {
  char text[40];
  std::snprintf(text, sizeof text, "core.w 0x%03X = 0x%08X", address, value);
  return text;
}

inline std::string AfeWrite(std::uint16_t address, std::uint32_t value) {
  char text[40];
  std::snprintf(text, sizeof text, "afe.w 0x%02X = 0x%02X", address, value);
  return text;
}

inline Lines Concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

class FrontEndRig : public I2cRig {
 protected:
  void SetUp() override {
    I2cRig::SetUp();
    registers_.emplace(port(0));
    dif_.emplace(*registers_, board_);
    front_end_.emplace(port(0), board_);
    bridge_.trace().Clear();
  }

  void TearDown() override {
    front_end_.reset();
    dif_.reset();
    registers_.reset();
    I2cRig::TearDown();
  }

  sim::RegisterFile& core() { return bridge_.blocks().av_core(); }
  sim::RegisterFile& afe() { return bridge_.blocks().afe(); }

  // Every access to the A/V core and the front end, and every sleep, decoded; other lines as
  // they are.
  Lines Accesses() { return Decoded(/*with_reads=*/true); }
  // The same without the reads, failed ones included.
  Lines Writes() { return Decoded(/*with_reads=*/false); }

  // The trace lines of one kind of access ("afe.w 0x08 = 0x18") counted.
  std::size_t Count(const std::string& line) {
    const Lines all = Accesses();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }

  // Every attempt at one register access on port 0 stalls, after `skip` accesses that pass.
  void FailAccess(bool read, std::uint16_t address, int skip = 0) {
    constexpr std::uint8_t kPort0Write = 0;
    constexpr std::uint8_t kPort0Read = 4;
    const std::uint8_t request = read ? kPort0Read : kPort0Write;
    bridge_.faults().Add(sim::FaultRule{.match =
                                            [=](const sim::RequestInfo& info) {
                                              return info.kind == sim::RequestKind::kVendor &&
                                                     info.request == request &&
                                                     info.index == address;
                                            },
                                        .skip = skip,
                                        .count = sim::FaultPlan::kForever});
  }

  sim::AnalogFrontEndModel& pll_ = bridge_.blocks().front_end();
  std::optional<BridgeRegisters> registers_;
  std::optional<DifDemodulator> dif_;
  std::optional<AnalogFrontEnd> front_end_;

 private:
  Lines Decoded(bool with_reads) {
    static const std::regex kAccess(
        R"(i2c\.(r|w) port=0 addr=0x(44|30) sub=\[([0-9A-F]{2}) ([0-9A-F]{2})\] )"
        R"((?:len=\d+ -> )?\[([0-9A-F ]+)\])");
    Lines decoded;
    for (const std::string& line : bridge_.trace().Lines()) {
      std::smatch match;
      const bool read = line.starts_with("i2c.r ");
      if (read && !with_reads) continue;
      if (!std::regex_match(line, match, kAccess)) {
        decoded.push_back(line);
        continue;
      }
      const bool core_block = match[2] == "44";
      const auto address =
          static_cast<unsigned>(std::stoul(match[4].str() + match[3].str(), nullptr, 16));
      // Data bytes travel least significant first.
      std::uint32_t value = 0;
      const std::string bytes = match[5];
      for (std::size_t i = 0; i < bytes.size(); i += 3) {
        value |= static_cast<std::uint32_t>(std::stoul(bytes.substr(i, 2), nullptr, 16))
                 << (8 * (i / 3));
      }
      char text[48];
      if (core_block) {
        std::snprintf(text, sizeof text,
                      read ? "core.r 0x%03X -> 0x%08X" : "core.w 0x%03X = 0x%08X", address, value);
      } else {
        std::snprintf(text, sizeof text, read ? "afe.r 0x%02X -> 0x%02X" : "afe.w 0x%02X = 0x%02X",
                      address, value);
      }
      decoded.push_back(text);
    }
    return decoded;
  }
};

}  // namespace tvb::testing
