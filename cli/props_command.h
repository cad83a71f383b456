// `tvbridge props`: the property sets of every filter with their current values; `props set`
// changes one by a name of the listing; `props reg`, `props i2c` and `props gpio` give
// maintainers the bridge's registers, I2C ports and GPIO pins through the capture filter's
// device-access set.
//
//   tvbridge props                                   the listing
//   tvbridge props set proc-amp.brightness 80        80 % of the brightness range
//   tvbridge props reg read 0x74                     host register 0x74 (--size bytes, default 4)
//   tvbridge props reg write 0x74 0x1
//   tvbridge props i2c read 2 0x60 1                 one byte from 0x60 on port 2
//   tvbridge props i2c read 2 0x60 0x05 2            two bytes after sub-address 0x05
//   tvbridge props gpio read                         the 32 pin levels
//   tvbridge props gpio write 0x00000100 0x00000100  pin 8 an output, high
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/device_command.h"

namespace tvb::cli {

class PropsCommand : public DeviceCommand {
 public:
  PropsCommand();

 private:
  enum class Action { kList, kSet, kRegRead, kRegWrite, kI2cRead, kGpioRead, kGpioWrite };

  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;
  // Reads the words after `props`; throws CLI::ValidationError naming what is wrong.
  void ParseWords();
  std::optional<Failure> Set(Session& session, std::ostream& data);
  std::optional<Failure> Access(Session& session, std::ostream& data);

  std::vector<std::string> words_;
  std::uint32_t size_ = 4;
  std::uint32_t mask_ = 0;
  bool bank_ = false;

  Action action_ = Action::kList;
  std::string name_;                    // props set: the property
  std::string value_;                   // props set: its new value, as typed
  std::vector<std::uint32_t> numbers_;  // reg, i2c, gpio: the numbers after the verb
};

}  // namespace tvb::cli
