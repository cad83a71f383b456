// The audio processor of the bridge's audio/video core: it takes a program through its
// firmware data port while the core is in load mode, runs it when told to, then shows the
// program's version and, once it has settled on the TV sound carrier, the sound it detects.
// The processor demodulates the tuner's sound IF, so the sound is that of the signal on the
// tuner connector. Only a program of the virtual board's format (audio_program_image.h) that
// arrived intact runs; anything else leaves the processor silent.
//
// A/V core registers, as the processor uses them:
//   0x000 bit 5      load mode: bytes at the data port go into the program memory; setting it
//                    clears the memory, clearing it ends the load
//   0x800 bits 31..24  0x13 runs the processor, any other value halts it
//   0x802            firmware data port (bytes in bus order, not stored)
//   0x804 bits 15..8 processor state: 0 while it settles after a start, 14 settled on a
//                    carrier, 0xFF no carrier; bits 7..0 detection: bit 0 stereo, bit 1 a
//                    second language (dual sound), bit 2 a second audio program (SAP); bytes
//                    0x806 (high) and 0x807 (low) the running program's version. While halted
//                    the register holds what it showed last.
//   0x808 bits 11..8 (byte 0x809 bits 3..0) the output mode of a running program: 0 mono
//                    (the main programme), 4 stereo (the main programme's pair; dual sound
//                    as main and second language), 1 and 7 the second language, 2 the
//                    second audio program; 1, 2 and 7 give the carrier's second programme,
//                    whichever it has, and the main in mono when it has none; any other
//                    mode is mono. A carrier
//                    that brings one programme gives it in mono whatever the mode, and
//                    without a running program the carrier's sound passes as it comes (the
//                    main programme, the pair of dual sound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "sim/analog_inputs.h"
#include "sim/programme_mix.h"
#include "sim/register_file.h"

namespace tvb::sim {

class AudioProcessorModel {
 public:
  static constexpr std::uint16_t kCoreControl = 0x000;
  static constexpr std::uint32_t kLoadMode = 1u << 5;
  static constexpr std::uint16_t kControl = 0x800;
  static constexpr std::uint8_t kRunCode = 0x13;
  static constexpr std::uint16_t kDataPort = 0x802;
  static constexpr std::uint16_t kStatus = 0x804;

  static constexpr std::uint32_t kStateSettling = 0x00;
  static constexpr std::uint32_t kStateSettled = 14;
  static constexpr std::uint32_t kStateNoCarrier = 0xFF;
  static constexpr std::uint16_t kOutputModeRegister = 0x808;
  static constexpr std::uint32_t kOutputModeShift = 8;
  static constexpr std::uint32_t kOutputMono = 0;
  static constexpr std::uint32_t kOutputStereo = 4;
  static constexpr std::uint32_t kOutputLanguageB = 1;
  static constexpr std::uint32_t kOutputSap = 2;
  static constexpr std::uint32_t kOutputLanguageC = 7;
  static constexpr std::uint32_t kDetectedStereo = 0x01;
  static constexpr std::uint32_t kDetectedBilingual = 0x02;
  static constexpr std::uint32_t kDetectedSap = 0x04;
  // Time from a start to the settled state.
  static constexpr std::int64_t kSettleMs = 150;

  // The file and `inputs` outlive the model.
  AudioProcessorModel(RegisterFile& av_core, const AnalogInputs& inputs);
  AudioProcessorModel(const AudioProcessorModel&) = delete;
  AudioProcessorModel& operator=(const AudioProcessorModel&) = delete;

  // What the data port took in the last (or the current) load.
  std::vector<std::uint8_t> ReceivedProgram() const;
  // Bytes that reached the data port outside load mode or while running; they are lost.
  std::size_t StrayBytes() const;
  // The version of the loaded program; nothing when none is loaded or it arrived damaged.
  std::optional<std::uint16_t> ProgramVersion() const;
  bool Running() const;
  // Bits 15..0 of the status register as a read sees them now, while running a program.
  std::uint32_t LiveStatus() const;
  // How the processor puts out a carrier that brings `sound`, as it is set now.
  ProgrammeMix::Layout LayoutFor(SoundMode sound) const;

 private:
  std::uint32_t OnCoreControl(std::uint32_t written);
  std::uint32_t OnControl(std::uint32_t written);
  void OnData(std::span<const std::uint8_t> bytes);
  std::uint32_t OnStatusRead(std::uint32_t stored) const;
  std::uint32_t StatusSince(std::int64_t started_at) const;

  RegisterFile& av_core_;
  const AnalogInputs& inputs_;
  mutable std::mutex mutex_;  // taken inside the file's lock, never around its calls
  bool loading_ = false;
  bool running_ = false;
  std::int64_t started_at_ = 0;
  std::vector<std::uint8_t> received_;
  std::optional<std::uint16_t> version_;
  std::size_t stray_bytes_ = 0;
};

}  // namespace tvb::sim
