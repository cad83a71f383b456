// Replaying a bulk stream of GPIO words on the bridge's pins.
#include "sim/gpio_replay_sink.h"

namespace tvb::sim {

namespace {

// Pins 10 to 25, the encoder's host port; their direction bits are replaced on every replayed
// word.
constexpr std::uint32_t kBusPins = 0x03FFFC00;
// The same pins without pin 17, so the ready line stays an input while the other host-port pins
// are driven.
constexpr std::uint32_t kDrivenBusPins = 0x03FDFC00;

}  // namespace

void GpioReplaySink::Consume(std::int64_t, std::span<const std::uint8_t> data) {
  for (std::uint8_t byte : data) {
    // Bytes collect across calls, so a word split between two transfers is finished by the next
    // Consume.
    partial_[partial_bytes_++] = byte;
    if (partial_bytes_ < partial_.size()) continue;
    partial_bytes_ = 0;
    const std::uint32_t word = static_cast<std::uint32_t>(partial_[0]) |
                               static_cast<std::uint32_t>(partial_[1]) << 8 |
                               static_cast<std::uint32_t>(partial_[2]) << 16 |
                               static_cast<std::uint32_t>(partial_[3]) << 24;
    // Directions outside the bus pins keep their current setting, and the whole word goes to the
    // outputs. The bytes are little-endian: 01 02 03 04 give 0x04030201.
    gpio_.Write((gpio_.directions() & ~kBusPins) | kDrivenBusPins, word);
    ++words_;
  }
}

}  // namespace tvb::sim
