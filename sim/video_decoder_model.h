// The video decoder of the bridge's audio/video core: which input it takes, the status it
// reports for the signal there (lock and detected format) and the output it is set up for.
// The status register is computed at each read from the decoder's registers, the analog
// front end's source select and the signals on the board's connectors; the streaming models
// read the configured format and output size through the queries below.
//
// A/V core registers, as the decoder uses them:
//   0x000 bit 0      decoder run bit (start and stop steps). It does not gate the picture:
//                    the driver clears it at every stream-mode switch and captures from
//                    the newly chosen input with it clear.
//   0x33C bit 31     IF demodulator off (no standard): the decoder takes the baseband source
//                    of front-end channel 1; while the demodulator runs, its video (the tuner)
//   0x400 bits 3..0  format code: 0 detects the signal's format, else forces one (see
//                    analog_standard.h)
//   0x40C            status: bit 16 sync present, bit 18 horizontal lock, bits 20 and 21
//                    vertical and field lock (the line count matches), bit 22 colour lock
//                    (the colour system matches too), bits 11..8 the detected format code
//   0x414            picture controls of the luma: bits 7..0 brightness (signed offset),
//                    bits 15..8 contrast (gain x 128), bits 18..16 sharpness (peaking
//                    setting, 5 or 0 flat); see picture_controls.h. Power-on: 0x00008000.
//   0x420            picture controls of the colour: bits 7..0 U saturation and bits 15..8
//                    V saturation (gain x 128), bits 23..16 hue (signed). Power-on:
//                    0x00008080. The power-on settings leave the picture as it comes.
//   0x418 bits 23..0 horizontal scale: (720 / width - 1) x 2^20
//   0x41C bits 12..0 vertical scale, signed: height = active lines x 512 / (512 - scale)
// Analog front end register 0x28 bits 7..4: channel 1's source number minus 1.
#pragma once

#include <cstdint>
#include <optional>

#include "sim/analog_inputs.h"
#include "sim/analog_standard.h"
#include "sim/picture_controls.h"
#include "sim/register_file.h"

namespace tvb::sim {

class VideoDecoderModel {
 public:
  static constexpr std::uint16_t kControl = 0x000;
  static constexpr std::uint16_t kIfControl = 0x33C;
  static constexpr std::uint16_t kMode = 0x400;
  static constexpr std::uint16_t kStatus = 0x40C;
  static constexpr std::uint16_t kLumaControls = 0x414;
  static constexpr std::uint16_t kChromaControls = 0x420;
  static constexpr std::uint16_t kHorizontalScale = 0x418;
  static constexpr std::uint16_t kVerticalScale = 0x41C;
  static constexpr std::uint16_t kChannel1Source = 0x28;  // analog front end

  static constexpr std::uint32_t kSyncPresent = 1u << 16;
  static constexpr std::uint32_t kHorizontalLock = 1u << 18;
  static constexpr std::uint32_t kVerticalLock = 1u << 20;
  static constexpr std::uint32_t kFieldLock = 1u << 21;
  static constexpr std::uint32_t kColourLock = 1u << 22;

  struct OutputSize {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const OutputSize&, const OutputSize&) = default;
  };

  // Gives the core's status register its behaviour. The status read looks at the front
  // end's file while the core's lock is held, so front-end hooks must not reach the core.
  // The files and `inputs` outlive the model's use.
  VideoDecoderModel(RegisterFile& av_core, const RegisterFile& afe, const AnalogInputs& inputs);
  VideoDecoderModel(const VideoDecoderModel&) = delete;
  VideoDecoderModel& operator=(const VideoDecoderModel&) = delete;

  // The status register as the driver reads it now.
  std::uint32_t Status() const;
  // The signal on the input the decoder takes; nothing when that input carries none.
  std::optional<AnalogStandard> InputSignal() const;
  // The connector the decoder takes; nothing when its source is not connected.
  std::optional<AnalogConnector> SelectedInput() const;
  // The format the decoder runs: the forced one, or while it detects, the signal's. With
  // nothing to follow (detecting without a signal, or an unknown code) it free-runs in the
  // 525-line NTSC format.
  AnalogFormat Format() const;
  // Pixels per line and lines per frame of the decoder's output.
  OutputSize ConfiguredOutputSize() const;
  // The picture controls as the registers set them now.
  PictureControls Controls() const;
  bool Running() const;

 private:
  RegisterFile& av_core_;
  const RegisterFile& afe_;
  const AnalogInputs& inputs_;
};

}  // namespace tvb::sim
