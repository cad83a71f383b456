// The build's firmware output folder.
#include "sim/virtual_firmware.h"

namespace tvb::sim {

std::filesystem::path VirtualFirmwareDirectory() {
  return TVB_VIRTUAL_FIRMWARE_DIR;
}

}  // namespace tvb::sim
