// The audio processor's program load: the program file streamed into the A/V core's firmware
// data port, the start-up writes, the version read-back and the audio set-up that follows.
#pragma once

#include <cstdint>
#include <string_view>

#include "bridge/audio_program_client.h"
#include "bridge/bridge_registers.h"
#include "platform/kernel/nt_status.h"
#include "usb/revision_word.h"

namespace tvb {

// The program file supplied with the device.
inline constexpr std::string_view kAudioProgramPath =
    "\\systemroot\\system32\\drivers\\tamberD.rom";

// Loads the program (each call reads the file again) and leaves the processor halted with a
// program (run state 2) until the decoder's set-up releases it. On parts with a non-zero
// revision the whole file travels as one chained I2C write; revision-0 parts get one write per
// 4-byte group. A missing file skips the download; the start-up writes and the set-up still
// run. Returns the status of the last start-up write or, when those succeeded, the download's
// failure.
NTSTATUS LoadAudioFirmware(BridgeRegisters& registers, RevisionWord revision,
                           AudioProgramClient& decoder);

}  // namespace tvb
