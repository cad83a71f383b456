// The three register blocks behind the bridge's internal I2C port.
#include "sim/bridge_blocks.h"

#include <memory>

namespace tvb::sim {

BridgeBlocks::BridgeBlocks(I2cMaster& port0)
    : av_core_(port0.Attach(kAvCoreAddress, std::make_unique<RegisterFile>(2, 4))),
      afe_(port0.Attach(kAfeAddress, std::make_unique<RegisterFile>(2, 1))),
      i2s_(port0.Attach(kI2sAddress, std::make_unique<RegisterFile>(1, 1))),
      encoder_link_(port0.Attach(kEncoderLinkAddress, std::make_unique<RegisterFile>(1, 1))) {}

}  // namespace tvb::sim
