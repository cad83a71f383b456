// The board profile in force: every value the driver knows, with the value it uses and whether
// that came from the profile under the device's driver key or is the default.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "profile/board_profile.h"
#include "profile/profile_values.h"

namespace tvb::cli {

class ProfileReport {
 public:
  struct Row {
    const ProfileValue* value = nullptr;
    std::uint32_t in_force = 0;
    bool from_profile = false;
    // Why the default holds, or what the profile stored beyond the bits the driver keeps.
    std::string note;
  };

  // Reads the values as the driver's start does, with the driver's own reader.
  ProfileReport(const BoardProfile& profile, std::string driver_key);

  const std::vector<Row>& rows() const { return rows_; }
  void Write(std::ostream& out) const;

 private:
  std::string driver_key_;
  std::vector<Row> rows_;
};

}  // namespace tvb::cli
