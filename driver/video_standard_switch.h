// The device's switch of the analog video standard. Within one line count it reprograms the
// decoder and the IF demodulator; across 525 and 625 lines it also changes the decoder's output
// size, the encoder's frame size and rate, and the data ranges of every open capture filter,
// with PowerMutex held so that no stream starts or stops meanwhile.
#pragma once

#include <cstdint>

#include "controls/video_standard_setter.h"

namespace tvb {

struct DeviceContext;

class VideoStandardSwitch final : public VideoStandardSetter {
 public:
  explicit VideoStandardSwitch(DeviceContext& context) : context_(context) {}
  VideoStandardSwitch(const VideoStandardSwitch&) = delete;
  VideoStandardSwitch& operator=(const VideoStandardSwitch&) = delete;

  // Caller must not hold PowerMutex. Without a video decoder (device not started) nothing
  // changes.
  bool SetVideoStandard(std::uint32_t standard) override;

 private:
  // The decoder and the IF demodulator take the standard; the decoder's input is selected again
  // so that the IF path follows.
  void ProgramDecoder(std::uint32_t standard);
  void SaveStandard(std::uint32_t standard);
  // The encoder's frame rate and size and the decoder's output follow the new line count.
  void FollowLineCount(std::uint32_t format_type);

  DeviceContext& context_;
};

}  // namespace tvb
