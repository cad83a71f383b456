// The device's stream engines, one per stream its strap record has, and which pin slot each
// one serves.
#pragma once

#include <cstdint>

#include "platform/kernel/pool.h"
#include "streaming/stream_engine.h"

namespace tvb {

struct StreamEngines {
  // Video, audio (kind 1, or 0x81 with the audio embedded in the video stream), VBI, ancillary,
  // TS1, TS2 and the encoder firmware path.
  Pool::Ptr<StreamEngine> VideoEngine;
  Pool::Ptr<StreamEngine> AudioEngine;
  Pool::Ptr<StreamEngine> VbiEngine;
  Pool::Ptr<StreamEngine> AncillaryEngine;
  Pool::Ptr<StreamEngine> Ts1Engine;
  Pool::Ptr<StreamEngine> Ts2Engine;
  Pool::Ptr<StreamEngine> EncoderFirmwareEngine;

  // The engine of pin slot `slot` (the pin kind), or nullptr when the slot has no stream or
  // the board no such engine.
  StreamEngine* ForSlot(std::uint32_t slot) const;

  // Each engine stops (ending its worker and freeing its transfers) as it goes.
  void Reset();
};

}  // namespace tvb
