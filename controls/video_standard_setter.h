// The device's switch of the analog video standard, which the video decoder's standard
// property and the tuning control's country change both use. The device implements it: a
// change between 525-line and 625-line output reaches the capture pins' sizes and ranges, so
// it needs more of the device than either caller holds.
#pragma once

#include <cstdint>

namespace tvb {

class VideoStandardSetter {
 public:
  // `standard` is a KS analog video standard bit. Always succeeds.
  virtual bool SetVideoStandard(std::uint32_t standard) = 0;

 protected:
  ~VideoStandardSetter() = default;
};

}  // namespace tvb
