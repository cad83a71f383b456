// The records a DRX-J library instance is made of, with the library's defaults. The user keeps
// its own copies (filled from the defaults), points an Instance at them and passes the
// Instance to every operation; the library keeps its state in them and nowhere else.
#pragma once

#include <cstdint>
#include <span>

#include "drx/instance.h"
#include "drxj/drxj_types.h"

namespace tvb::drxj {

using drx::I2cDeviceAddress;

// What kind of demodulator the instance drives.
struct FunctionRecord {
  std::uint32_t type_id = 0x3946000D;
};

// Settings and results shared by every demodulator of the library's family.
struct CommonAttributes {
  std::span<const std::uint8_t> microcode;       // the microcode blob; empty: none
  bool verify_microcode = false;                 // read every block back after the upload
  std::uint32_t intermediate_frequency = 44000;  // kHz
  std::uint32_t system_clock = 151875;           // kHz
  bool has_version = false;
  VersionRecord version;  // of the uploaded microcode
  bool opened = false;
};

// The DRX-J's own state.
struct ExtendedAttributes {
  std::uint32_t identity = 0;                 // the chip's identity word, read at open
  std::uint32_t standard = kStandardUnknown;  // the standard last set
  std::uint32_t power_mode = kPowerDown;      // down until opened
  ChannelRecord channel;                      // the channel last set
  MpegOutputConfiguration output;             // the transport-stream output last configured
};

using Instance = drx::Instance<FunctionRecord, CommonAttributes, ExtendedAttributes>;

}  // namespace tvb::drxj
