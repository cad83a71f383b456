// Bit-level I2C decoding on two open-drain GPIO lines.
#include "sim/gpio_i2c_slave.h"

#include <cstdio>
#include <span>

#include "platform/kernel/clock.h"

namespace tvb::sim {

namespace {

std::string Describe(const char* what, std::uint8_t byte, bool acknowledged) {
  char text[32];
  std::snprintf(text, sizeof(text), "%s 0x%02X %s", what, byte, acknowledged ? "ack" : "nak");
  return text;
}

}  // namespace

GpioI2cSlave::GpioI2cSlave(GpioBlock& gpio, std::uint8_t clock_pin, std::uint8_t data_pin,
                           std::uint8_t address, std::unique_ptr<I2cSlave> device)
    : gpio_(gpio),
      clock_mask_(std::uint32_t{1} << clock_pin),
      data_mask_(std::uint32_t{1} << data_pin),
      address_(address),
      device_(std::move(device)) {
  gpio_.AddWriteHook(
      [this](std::uint32_t directions, std::uint32_t outputs) { OnWrite(directions, outputs); });
  gpio_.AddReadHook([this] { OnRead(); });
  // Both lines start released high, the idle state of an open-drain bus.
  gpio_.SetInputLevels(clock_mask_ | data_mask_, clock_mask_ | data_mask_);
}

void GpioI2cSlave::StretchClock(std::int64_t ticks) {
  std::lock_guard guard(mutex_);
  stretch_ticks_ = ticks;
}

void GpioI2cSlave::RefuseAcknowledge(bool refuse) {
  std::lock_guard guard(mutex_);
  refuse_ = refuse;
}

std::vector<std::string> GpioI2cSlave::Events() const {
  std::lock_guard guard(mutex_);
  return events_;
}

void GpioI2cSlave::ClearEvents() {
  std::lock_guard guard(mutex_);
  events_.clear();
}

void GpioI2cSlave::OnWrite(std::uint32_t directions, std::uint32_t outputs) {
  std::lock_guard guard(mutex_);
  // The master pulls a line low only while its pin is an output latched at 0. An input pin, or an
  // output latched at 1, leaves the line released.
  master_clock_low_ = (directions & clock_mask_) != 0 && (outputs & clock_mask_) == 0;
  master_data_low_ = (directions & data_mask_) != 0 && (outputs & data_mask_) == 0;
  Update();
}

void GpioI2cSlave::OnRead() {
  std::lock_guard guard(mutex_);
  // A stretched clock is let go only by a level read made at or after clock_release_at_, so the
  // master sees it released by polling.
  if (!slave_clock_low_ || Clock::Now() < clock_release_at_) return;
  slave_clock_low_ = false;
  Drive(slave_clock_low_, slave_data_low_);
  Update();
}

// The lines are a wired AND: each is high only while neither side pulls it low.
bool GpioI2cSlave::ClockLine() const {
  return !(master_clock_low_ || slave_clock_low_);
}

bool GpioI2cSlave::DataLine() const {
  return !(master_data_low_ || slave_data_low_);
}

void GpioI2cSlave::Update() {
  // One write may move both lines: a falling clock comes first and a rising clock last, so
  // that data changes of a write land while the clock is low.
  if (clock_ && !ClockLine()) {
    clock_ = false;
    OnClockFall();
  }
  if (DataLine() != data_) {
    data_ = DataLine();
    // Data changing while the clock is high is a start when it falls or a stop when it rises.
    // Changes made while the clock is low are ordinary bit changes.
    if (clock_) data_ ? OnStop() : OnStart();
  }
  if (!clock_ && ClockLine()) {
    clock_ = true;
    OnClockRise(data_);
  }
}

void GpioI2cSlave::OnStart() {
  events_.push_back("start");
  state_ = State::kReceive;
  expect_address_ = true;
  bits_ = 0;
  shift_ = 0;
}

void GpioI2cSlave::OnStop() {
  events_.push_back("stop");
  if (addressed_) device_->Stop();
  addressed_ = false;
  state_ = State::kIdle;
  Drive(slave_clock_low_, false);
}

void GpioI2cSlave::OnClockRise(bool data) {
  switch (state_) {
    case State::kReceive:
      // Bits shift in most significant bit first, so after eight rising edges shift_ holds the
      // whole byte.
      shift_ = static_cast<std::uint8_t>(shift_ << 1 | (data ? 1 : 0));
      ++bits_;
      return;
    case State::kTransmit:
      ++bits_;
      return;
    case State::kMasterReply:
      // On the ninth clock after a transmitted byte, data held low by the master means it
      // acknowledged.
      acknowledged_ = !data;
      events_.push_back(Describe("read", shift_, acknowledged_));
      return;
    case State::kIdle:
    case State::kAcknowledge:
    case State::kIgnore:
      return;
  }
}

void GpioI2cSlave::OnClockFall() {
  switch (state_) {
    case State::kReceive:
      // The falling edge after the eighth bit is when the slave answers, so its acknowledge is on
      // the line for the ninth clock.
      if (bits_ == 8) ByteReceived();
      return;
    case State::kAcknowledge:
      // After the acknowledge clock the slave releases data and any clock stretch.
      Drive(slave_clock_low_, false);
      if (!acknowledged_) {
        state_ = State::kIgnore;
      } else if (reading_) {
        NextByte();
      } else {
        state_ = State::kReceive;
        bits_ = 0;
        shift_ = 0;
      }
      return;
    case State::kTransmit:
      // Each falling edge presents the next bit. After the eighth, data is released so the master
      // can answer.
      if (bits_ < 8) {
        PresentBit();
        return;
      }
      state_ = State::kMasterReply;
      Drive(slave_clock_low_, false);
      return;
    case State::kMasterReply:
      if (acknowledged_) {
        NextByte();
      } else {
        // A master NAK ends the read; nothing more is sent until the next start.
        state_ = State::kIgnore;
      }
      return;
    case State::kIdle:
    case State::kIgnore:
      return;
  }
}

void GpioI2cSlave::ByteReceived() {
  bool acknowledged = false;
  if (expect_address_) {
    expect_address_ = false;
    // The low bit of the address byte is the read/write flag, and the upper seven bits are
    // compared with address_.
    reading_ = (shift_ & 1) != 0;
    const bool mine = (shift_ >> 1) == address_;
    acknowledged = mine && !refuse_ && device_->Start(reading_);
    // addressed_ stays set across a repeated start, so the device gets one Stop at the final stop
    // condition.
    addressed_ = addressed_ || acknowledged;
    char text[32];
    std::snprintf(text, sizeof(text), "addr 0x%02X %c %s", shift_ >> 1, reading_ ? 'r' : 'w',
                  acknowledged ? "ack" : "nak");
    events_.push_back(text);
  } else {
    const std::uint8_t byte = shift_;
    acknowledged = !refuse_ && device_->Write(std::span(&byte, 1));
    events_.push_back(Describe("write", byte, acknowledged));
  }
  acknowledged_ = acknowledged;
  state_ = State::kAcknowledge;
  const bool stretch = stretch_ticks_ > 0;
  // With stretching on, the clock is held low from the acknowledge until the first level read
  // after the deadline.
  if (stretch) clock_release_at_ = Clock::Now() + stretch_ticks_;
  Drive(stretch, acknowledged);
}

void GpioI2cSlave::NextByte() {
  std::uint8_t byte = 0;
  // The device is asked for one byte at each byte boundary of a read.
  device_->Read(std::span(&byte, 1));
  shift_ = byte;
  bits_ = 0;
  state_ = State::kTransmit;
  PresentBit();
}

void GpioI2cSlave::PresentBit() {
  // bits_ 0 presents bit 7. A 0 bit pulls data low, and a 1 bit releases it.
  Drive(slave_clock_low_, ((shift_ >> (7 - bits_)) & 1) == 0);
}

void GpioI2cSlave::Drive(bool clock_low, bool data_low) {
  slave_clock_low_ = clock_low;
  slave_data_low_ = data_low;
  // Pins this side does not pull low are set to 1, the released level.
  gpio_.SetInputLevels(clock_mask_ | data_mask_,
                       (clock_low ? 0 : clock_mask_) | (data_low ? 0 : data_mask_));
}

}  // namespace tvb::sim
