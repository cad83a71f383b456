// The demodulator interface's shared part: the I2C reference and the operations every class
// answers alike.
#include "demod/demod_driver.h"

namespace tvb {

DemodDriver::DemodDriver(const DemodParts& parts)
    : i2c_(parts.I2c),
      gpio_(parts.Gpio),
      board_(parts.Board),
      wiring_(parts.Wiring),
      alt_route_(parts.DemodAltRoute) {
  if (i2c_ != nullptr) i2c_->AddRef();
}

DemodDriver::~DemodDriver() {
  if (i2c_ != nullptr) i2c_->Release();
}

std::uint32_t DemodDriver::Open() {
  return 1;
}

std::uint32_t DemodDriver::FilterStateChanged() {
  return 1;
}

std::uint32_t DemodDriver::Reserved() {
  return 1;
}

}  // namespace tvb
