// What one build of the install helper is fixed to: the package it records and the device it
// marks as not removable.
#pragma once

#include <string_view>

namespace regsetup {

struct BuildSettings {
  // The key names under which the driver-package installer lists the x86 and the x64 package
  // in the Uninstall list (40 hexadecimal digits each).
  std::string_view x86_package_key;
  std::string_view x64_package_key;
  // The board's USB hardware id, "VID_vvvv&PID_pppp".
  std::string_view usb_hardware_id;
  // What the list of installed software shows.
  std::string_view display_name;
  std::string_view display_version;  // the driver's file version
  std::string_view publisher;
};

}  // namespace regsetup
