// The board profile's value names under "DriverData" with their defaults and the bits of each
// value that the driver uses.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tvb {

struct ProfileValue {
  std::string_view name;
  std::uint32_t default_value;
  // The low bits kept: 8 for pin numbers and codes, 16 for the board type, else 32.
  std::uint8_t bits;

  // The same value read with another default (a few readers have their own).
  constexpr ProfileValue WithDefault(std::uint32_t value) const { return {name, value, bits}; }
  // The stored number cut to the bits the driver uses.
  constexpr std::uint32_t Keep(std::uint32_t value) const {
    return bits >= 32 ? value : value & ((std::uint32_t{1} << bits) - 1);
  }
};

// One row per value, as the installation writes them. Defaults hold whenever a value is
// absent, unreadable or longer than 4 bytes.
inline constexpr std::array kProfileValues = {
    ProfileValue{"BoardType", 13, 16},
    ProfileValue{"Enable_SW_Encoder", 0, 32},  // non-zero: no hardware MPEG encoder
    ProfileValue{"Audio_Volume", 36, 32},
    ProfileValue{"NoOfTuners", 1, 32},
    ProfileValue{"I2CSpeed", 1, 8},        // I2C speed code 0..3
    ProfileValue{"TunerI2CMaster", 2, 8},  // 3: the tuner on port 1, else port 2
    ProfileValue{"DemodI2CMaster", 3, 8},  // 2: the demodulator on port 2, else port 1
    ProfileValue{"TunerType", 0, 32},      // 26: vendor requests get a single attempt
    ProfileValue{"VideoStandard", 1, 32},  // one KS_AnalogVideoStandard bit; 1 = NTSC-M
    ProfileValue{"DisableAudioOutPin", 0, 32},
    ProfileValue{"EnableHANCAudioOut", 0, 32},  // audio from the ancillary packets
    ProfileValue{"EnableSliceCC", 0, 32},
    ProfileValue{"TS1_Source", 16, 32},  // 255: the board has no TS1 stream
    ProfileValue{"TunerCategory", 0, 32},
    ProfileValue{"demod_reset_gpio_bit", 255, 8},  // GPIO pin numbers: 255 = not fitted
    ProfileValue{"if_select_gpio_bit", 255, 8},
    ProfileValue{"tuner_i2c_enable_gpio_bit", 255, 8},
    ProfileValue{"gpio_pin_status_mask", 0xFFFFFFFF, 32},  // a 0 bit: the pin starts low
    ProfileValue{"ctrl_pin_status_mask", 0xFFFFFFFF, 32},
    ProfileValue{"XC_GPIO_I2C_SCL", 0, 8},
    ProfileValue{"XC_GPIO_I2C_SDA", 0, 8},
    ProfileValue{"tuner_reset_gpio_bit", 255, 8},
    ProfileValue{"tuner_sif_fm_gpio_bit", 255, 8},
    ProfileValue{"QUIKSNAPGPIOPin", 255, 8},  // 255: no snapshot button
    ProfileValue{"QUIKSNAPHotKeyCombination", 0, 32},
    ProfileValue{"QUIKSNAPHotKeyCode", 0, 32},
    ProfileValue{"VideoInputPin", 0, 32},
    ProfileValue{"AudioInputPin", 0, 32},
    ProfileValue{"ForceAudioWithVideoPin", 0, 32},
    ProfileValue{"TunerCountryCode", 0xFFFFFFFF, 32},  // none
    ProfileValue{"TunerUsePllTuningStrategy", 0, 8},
    ProfileValue{"BDA_Demod_GPIO_PIN", 30, 32},
};

namespace profile_detail {
// Reached only for a name that is not in the table: not constexpr, so compilation stops.
void UnknownProfileValue();
}  // namespace profile_detail

// The row of a value, looked up at compile time: Profile("BoardType").
consteval ProfileValue Profile(std::string_view name) {
  for (const ProfileValue& row : kProfileValues) {
    if (row.name == name) return row;
  }
  profile_detail::UnknownProfileValue();
  return {};
}

}  // namespace tvb
