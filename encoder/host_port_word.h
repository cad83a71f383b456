// The words that drive the encoder chip's parallel host port through the bridge's GPIO value
// register. Pins 10 to 12 carry the cycle code, 13 to 15 the host-port register index, 16 the
// space (register or memory), 17 the encoder's ready line and 18 to 25 the data byte; the
// other pins are not part of the bus.
#pragma once

#include <cstdint>

namespace tvb {

struct HostPortWord {
  // Cycle codes on pins 10 to 12.
  static constexpr std::uint32_t kSelect = 0x0800;      // address and data set up
  static constexpr std::uint32_t kEndCycle = 0x1C00;    // write strobe, or the end of a read
  static constexpr std::uint32_t kReadStrobe = 0x0400;  // the encoder drives the data pins
  static constexpr std::uint32_t kCycleMask = 0x1C00;
  static constexpr std::uint32_t kRegisterSpace = 0x10000;
  // The ready line is an input; every word the host writes carries it as 1.
  static constexpr std::uint32_t kReady = 0x20000;
  static constexpr std::uint32_t kIndexShift = 13;
  static constexpr std::uint32_t kDataShift = 18;
  // All pins high: the bus is idle.
  static constexpr std::uint32_t kIdle = 0xFFFFFFFF;

  // Directions of pins 10 to 25 sent with each access: the host drives everything but the
  // ready line on writes, only the control pins on reads, and nothing while it polls.
  static constexpr std::uint32_t kWriteDirections = 0x03FDFC00;
  static constexpr std::uint32_t kReadDirections = 0x0001FC00;
  static constexpr std::uint32_t kPollDirections = 0;

  // Host-port register indexes: data bytes 0 (least significant) to 3, then three address or
  // command bytes whose meaning depends on the space. Writing index 6 starts the access.
  static constexpr std::uint32_t kAddressLow = 4;
  static constexpr std::uint32_t kAddressHigh = 5;
  static constexpr std::uint32_t kStart = 6;
  // Register space, index 6: the access to start.
  static constexpr std::uint8_t kRegisterRead = 0x00;
  static constexpr std::uint8_t kRegisterWrite = 0x01;
  // Memory space, index 4: address bits 16 to 21, and this bit for a write.
  static constexpr std::uint8_t kMemoryWriteBit = 0x40;
  static constexpr std::uint32_t kMemoryTopMask = 0x3F;

  // The first word of a write cycle: index, space and data set up.
  static constexpr std::uint32_t Select(std::uint32_t index, bool register_space,
                                        std::uint8_t data) {
    return static_cast<std::uint32_t>(data) << kDataShift | kSelect | index << kIndexShift |
           (register_space ? kRegisterSpace : 0) | kReady;
  }
  // The second word: the same with the write strobe.
  static constexpr std::uint32_t Strobe(std::uint32_t index, bool register_space,
                                        std::uint8_t data) {
    return Select(index, register_space, data) | kEndCycle;
  }
  // The read strobe of data byte `index`.
  static constexpr std::uint32_t ReadStrobe(std::uint32_t index, bool register_space) {
    return (Select(index, register_space, 0) & ~kCycleMask) | kReadStrobe;
  }
  // The word that ends a read cycle.
  static constexpr std::uint32_t EndRead() { return kReady | kEndCycle; }
  static constexpr std::uint8_t DataOf(std::uint32_t word) {
    return static_cast<std::uint8_t>(word >> kDataShift);
  }
  static constexpr bool IsReady(std::uint32_t levels) { return (levels & kReady) != 0; }
};

static_assert(HostPortWord::Select(0, true, 0) == 0x30800);
static_assert(HostPortWord::Strobe(0, true, 0) == 0x31C00);
static_assert(HostPortWord::Strobe(6, false, 0) == 0x2DC00);
static_assert(HostPortWord::ReadStrobe(1, true) == 0x32400);
static_assert(HostPortWord::EndRead() == 0x21C00);

}  // namespace tvb
