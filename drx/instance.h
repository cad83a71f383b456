// What every operation of a DRX library is called with: pointers to the user's copies of the
// library's records. The tuner is never driven by the libraries here.
#pragma once

#include "drx/drx_types.h"
#include "drx/register_access.h"

namespace tvb::drx {

template <typename FunctionRecord, typename CommonAttributes, typename ExtendedAttributes>
struct Instance {
  const FunctionRecord* functions = nullptr;
  RegisterAccess* access = nullptr;
  const void* tuner = nullptr;
  const I2cDeviceAddress* i2c = nullptr;
  CommonAttributes* common = nullptr;
  ExtendedAttributes* extended = nullptr;
};

}  // namespace tvb::drx
