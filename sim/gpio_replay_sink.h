// The bridge's encoder-firmware path: a bulk OUT stream of 32-bit little-endian GPIO words
// that the bridge replays, one after the other, on its GPIO pins with pins 10 to 25 driven as
// the encoder's host port needs them (all but the ready line, pin 17).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/gpio_block.h"
#include "sim/stream_sink.h"

namespace tvb::sim {

class GpioReplaySink : public StreamSink {
 public:
  explicit GpioReplaySink(GpioBlock& gpio) : gpio_(gpio) {}

  void Consume(std::int64_t time, std::span<const std::uint8_t> data) override;

  std::size_t WordsReplayed() const { return words_.load(); }

 private:
  GpioBlock& gpio_;
  // A word split across two transfers waits here for its other bytes.
  std::array<std::uint8_t, 4> partial_{};
  std::size_t partial_bytes_ = 0;
  std::atomic<std::size_t> words_{0};
};

}  // namespace tvb::sim
