// An I2C slave wired to two GPIO pins of the virtual bridge: it watches the pins' direction and
// level writes, decodes them into START, address, data, acknowledge and STOP, and answers
// through an ordinary I2C slave model. The lines are open drain: a pin that is an input, or
// that the bridge drives high, floats high unless the slave pulls it low. The slave can hold
// the clock low after each byte for a while (clock stretching) or refuse to acknowledge.
//
//   GpioI2cSlave tuner(bridge.gpio(), 3, 4, 0x61, std::make_unique<MemoryI2cSlave>(1));
//   tuner.StretchClock(12 * kTicksPerMs);
//   EXPECT_EQ(tuner.Events(), (std::vector<std::string>{"start", "addr 0x61 w ack", ...}));
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/gpio_block.h"
#include "sim/i2c_slave.h"

namespace tvb::sim {

class GpioI2cSlave {
 public:
  // `address` is 7-bit. The slave hooks into `gpio` and must live as long as it.
  GpioI2cSlave(GpioBlock& gpio, std::uint8_t clock_pin, std::uint8_t data_pin, std::uint8_t address,
               std::unique_ptr<I2cSlave> device);
  GpioI2cSlave(const GpioI2cSlave&) = delete;
  GpioI2cSlave& operator=(const GpioI2cSlave&) = delete;

  // Every acknowledge clock from now on is held low for `ticks` (100-ns units) after the
  // byte's last clock; 0 stretches nothing.
  void StretchClock(std::int64_t ticks);
  // Neither the address nor data bytes are acknowledged while set.
  void RefuseAcknowledge(bool refuse);

  // What the slave saw, in order: "start", "addr 0x61 w ack", "write 0x12 ack",
  // "read 0x34 ack" (the master's answer), "stop".
  std::vector<std::string> Events() const;
  void ClearEvents();
  I2cSlave& device() { return *device_; }

 private:
  enum class State {
    kIdle,         // waiting for a START
    kReceive,      // address or data bits from the master
    kAcknowledge,  // the slave's acknowledge clock
    kTransmit,     // data bits to the master
    kMasterReply,  // the master's acknowledge clock after a byte read
    kIgnore,       // not addressed, or not acknowledged: waiting for START or STOP
  };

  void OnWrite(std::uint32_t directions, std::uint32_t outputs);
  void OnRead();
  // Applies new line levels: clock falls before data moves, and rises after.
  void Update();
  void OnStart();
  void OnStop();
  void OnClockRise(bool data);
  void OnClockFall();
  // The eighth clock of a byte has ended: acknowledge it (or not) and maybe stretch.
  void ByteReceived();
  // The next byte from the device, its first bit on the data line.
  void NextByte();
  void PresentBit();
  void Drive(bool clock_low, bool data_low);
  bool ClockLine() const;
  bool DataLine() const;

  GpioBlock& gpio_;
  const std::uint32_t clock_mask_;
  const std::uint32_t data_mask_;
  const std::uint8_t address_;
  std::unique_ptr<I2cSlave> device_;

  mutable std::mutex mutex_;
  // The bridge's side: lines it pulls low.
  bool master_clock_low_ = false;
  bool master_data_low_ = false;
  // The slave's side.
  bool slave_clock_low_ = false;
  bool slave_data_low_ = false;
  std::int64_t clock_release_at_ = 0;
  // The line levels last seen.
  bool clock_ = true;
  bool data_ = true;

  State state_ = State::kIdle;
  bool addressed_ = false;  // the device acknowledged its address since the last STOP
  bool expect_address_ = false;
  bool reading_ = false;
  bool acknowledged_ = false;  // the last acknowledge clock, from either side
  int bits_ = 0;
  std::uint8_t shift_ = 0;
  std::int64_t stretch_ticks_ = 0;
  bool refuse_ = false;
  std::vector<std::string> events_;
};

}  // namespace tvb::sim
