// The encoder chip's parallel host port, driven by writing and reading the bridge's GPIO value
// register: one bus cycle per GPIO access pair, on top of which the encoder's registers and its
// memory are read and written. Every access ends with a wait for the encoder's ready line.
#pragma once

#include <cstdint>

#include "bridge/gpio_pins.h"

namespace tvb {

class EncoderHostPort {
 public:
  // Re-reads of the ready line, 10 us apart, before an access goes on without it.
  static constexpr std::uint32_t kReadyPolls = 102;
  static constexpr std::uint32_t kReadyPollUs = 10;

  explicit EncoderHostPort(GpioPins& gpio) : gpio_(gpio) {}
  EncoderHostPort(const EncoderHostPort&) = delete;
  EncoderHostPort& operator=(const EncoderHostPort&) = delete;

  // Encoder registers (16-bit addresses) and memory words (22-bit word addresses). GPIO
  // transfer errors are not reported: a failed read gives whatever bytes came back, 0 when
  // none did.
  void RegisterWrite(std::uint16_t address, std::uint32_t value);
  std::uint32_t RegisterRead(std::uint16_t address);
  void MemoryWrite(std::uint32_t address, std::uint32_t value);
  std::uint32_t MemoryRead(std::uint32_t address);
  // Polls the ready line; an encoder that never raises it costs about 1 ms and the access
  // goes on regardless.
  void WaitReady();
  // All bus pins high with the host driving them: the idle bus.
  void WriteIdle();

 private:
  // One write cycle: set-up word, then strobe word.
  void WriteCycle(std::uint32_t index, bool register_space, std::uint8_t data);
  void WriteData(bool register_space, std::uint32_t value);
  // One read cycle of data byte `index`.
  std::uint8_t ReadByte(std::uint32_t index, bool register_space);
  void StartMemoryAccess(std::uint32_t address, bool write);

  GpioPins& gpio_;
};

}  // namespace tvb
