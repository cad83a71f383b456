// The capture filter's analog video input: it carries the crossbar connection and, in its
// buffers, the TV tuner's channel-change notices (KS_TVTUNER_CHANGE_INFO) for the VBI pin.
#pragma once

#include "platform/kernel/nt_status.h"
#include "platform/ks/pin.h"
#include "platform/ks/pin_dispatch.h"

namespace tvb {

class AnalogVideoInPin {
 public:
  // Hands one tuner change buffer to the filter's VBI pin.
  static NTSTATUS Process(ks::Pin& pin);
};

extern const ks::PinDispatch kAnalogVideoInPinDispatch;

}  // namespace tvb
