// The virtual board's firmware directory: the synthetic firmware images that the build writes
// (the audio processor's program, "tamberD.rom").
#pragma once

#include <filesystem>

namespace tvb::sim {

std::filesystem::path VirtualFirmwareDirectory();

}  // namespace tvb::sim
