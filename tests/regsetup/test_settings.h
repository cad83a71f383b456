// Build settings of the tests: package keys and a hardware id unlike the shipped ones, so that a
// path built from the shipped settings cannot pass.
#pragma once

#include "regsetup/core/build_settings.h"

namespace regsetup {

inline constexpr BuildSettings kTestSettings{
    .x86_package_key = "0123456789ABCDEF0123456789ABCDEF01234567",
    .x64_package_key = "FEDCBA9876543210FEDCBA9876543210FEDCBA98",
    .usb_hardware_id = "VID_1234&PID_ABCD",
    .display_name = "QX310_QX320",
    .display_version = "6.0.111.16",
    .publisher = "Vantrel",
};

}  // namespace regsetup
