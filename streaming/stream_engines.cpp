// The stream engines by pin slot.
#include "streaming/stream_engines.h"

namespace tvb {

StreamEngine* StreamEngines::ForSlot(std::uint32_t slot) const {
  // Slot 3 takes part in the exclusion rule without a stream; slot 7 is never used.
  switch (slot) {
    case 0:
      return VideoEngine.get();
    case 1:
      return AudioEngine.get();
    case 2:
      return VbiEngine.get();
    case 4:
      return Ts1Engine.get();
    case 5:
      return AncillaryEngine.get();
    case 6:
      return Ts2Engine.get();
    default:
      return nullptr;
  }
}

void StreamEngines::Reset() {
  VideoEngine.reset();
  AudioEngine.reset();
  VbiEngine.reset();
  AncillaryEngine.reset();
  Ts1Engine.reset();
  Ts2Engine.reset();
  EncoderFirmwareEngine.reset();
}

}  // namespace tvb
