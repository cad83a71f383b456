// One analog interface of the bridge (video, VBI or ancillary) as the source of its
// endpoint. It sends the fields of AnalogSignalGenerator in real time: a field's bytes
// become due evenly over its field period, so a packet carries only what the decoder has
// produced by the packet's time. The stream flows while its gate (the interface's enable
// bit in host register 0x18) is open and the decoder runs; it starts with the next field
// after that and starts over when the line standard changes. A host that falls more than a
// field behind loses whole fields, as the bridge's FIFO overflows.
//
// For isochronous endpoints a seeded sequence makes some packets short or empty, as a real
// bridge's do; the data held back goes out in the next packets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sim/analog_signal_generator.h"
#include "sim/stream_source.h"

namespace tvb::sim {

class AnalogStreamSource : public StreamSource {
 public:
  using Gate = std::function<bool()>;

  // `shaping_seed`: short and empty packets from this seed; nothing: every packet carries
  // all that is due, up to its room.
  AnalogStreamSource(AnalogSignalGenerator& signal, AnalogSignalGenerator::Stream stream, Gate gate,
                     std::optional<std::uint32_t> shaping_seed = std::nullopt);

  std::size_t Produce(std::int64_t time, std::span<std::uint8_t> buffer) override;

 private:
  // The room this packet offers: the whole room, or less when shaping says so.
  std::size_t Shape(std::size_t room);
  // Moves to the next field once its time has come; false while it has not.
  bool NextField(std::int64_t time);

  AnalogSignalGenerator& signal_;
  const AnalogSignalGenerator::Stream stream_;
  const Gate gate_;
  const bool shaping_;
  std::uint32_t random_;
  std::optional<AnalogSignalGenerator::FieldClock> clock_;  // set while streaming
  std::uint64_t next_field_ = 0;
  std::uint64_t field_ = 0;          // the field in `bytes_`
  std::vector<std::uint8_t> bytes_;  // its bytes
  std::size_t sent_ = 0;
};

}  // namespace tvb::sim
