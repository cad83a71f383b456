// The driver's I2C and GPIO objects on a virtual bridge, wired as the device start code wires
// them: transport, control channel, GPIO pins with the bit-banged bus on pins 3 (clock) and 4
// (data), the USB I2C bus and its three ports. Devices are made by the tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/board_facts.h"
#include "bridge/gpio_i2c_bus.h"
#include "bridge/gpio_pins.h"
#include "bridge/i2c_device.h"
#include "bridge/i2c_fabric.h"
#include "bridge/i2c_port.h"
#include "bridge/usb_i2c_bus.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/pool.h"
#include "sim/board_layouts.h"
#include "sim/gpio_i2c_slave.h"
#include "sim/memory_i2c_slave.h"
#include "sim/virtual_bridge.h"
#include "usb/control_channel.h"
#include "usb/usb_transport.h"

namespace tvb::testing {

using Lines = std::vector<std::string>;

// A board like the default one, on a revision-0 bridge.
inline sim::BoardDescription Revision0Board() {
  sim::BoardDescription board = sim::DefaultBoard();
  board.identity.bcd_device = 0;
  constexpr sim::InterfaceRole kRoles[] = {sim::InterfaceRole::kInterrupt};
  board.configurations = {sim::MakeConfiguration(1, kRoles, 0, board.speed)};
  return board;
}

// The virtual clock counts a thread as taking part from its first wait. The bridge's bus
// thread waits without a time-out while idle; if the test thread has never waited, the clock
// takes that for a deadlock. A wait that ends at once makes the test thread take part.
inline bool JoinVirtualTime() {
  Clock::Delay(Timeout{0});
  return true;
}

// Notes whether the device-wide I2C lock was held by the caller while the slave was reached.
class LockWitness : public sim::MemoryI2cSlave {
 public:
  explicit LockWitness(const RecursiveMutex& lock) : sim::MemoryI2cSlave(1), lock_(lock) {}
  bool Start(bool read) override {
    held_.push_back(lock_.HeldByCaller());
    return sim::MemoryI2cSlave::Start(read);
  }
  const std::vector<bool>& held() const { return held_; }

 private:
  const RecursiveMutex& lock_;
  std::vector<bool> held_;
};

class I2cRig : public ::testing::Test {
 protected:
  static constexpr std::uint8_t kClockPin = 3;
  static constexpr std::uint8_t kDataPin = 4;

  explicit I2cRig(sim::BoardDescription board = sim::DefaultBoard()) : bridge_(std::move(board)) {}

  void SetUp() override {
    ASSERT_EQ(transport_.Start(), STATUS_SUCCESS);
    ASSERT_NE(bus_, nullptr);
    for (std::uint32_t port = 0; port < ports_.size(); ++port) {
      ports_[port].emplace(*bus_, port, fabric_.I2cLock);
    }
    bridge_.trace().Clear();
  }

  void TearDown() override {
    device_.reset();
    for (auto& port : ports_) port.reset();
    if (bus_ != nullptr) bus_->Release();
  }

  // A device as the start code makes it: chunk 16 on port 1, 4 on port 2.
  I2cDevice& MakeDevice(std::uint32_t port) {
    device_.emplace(*ports_[port], channel_, gpio_bus_, fabric_.I2cLock, board_,
                    fabric_.DemodAltRoute, transport_.RevisionWord(),
                    port == 1 ? I2cDevice::kPort1ChunkSize : I2cDevice::kPort2ChunkSize);
    return *device_;
  }

  // The slave on the bit-banged bus (7-bit address); one per test.
  sim::GpioI2cSlave& AttachGpioSlave(std::uint8_t address, std::unique_ptr<sim::I2cSlave> device) {
    return gpio_slave_.emplace(bridge_.gpio(), kClockPin, kDataPin, address, std::move(device));
  }

  I2cPort& port(std::uint32_t number) { return *ports_[number]; }
  Lines I2c() { return bridge_.trace().LinesStartingWith("i2c."); }
  Lines Gpio() { return bridge_.trace().LinesStartingWith("gpio."); }
  Lines Requests() { return bridge_.trace().LinesExcept({"sleep"}); }

  bool joined_ = JoinVirtualTime();
  sim::VirtualBridge bridge_;
  UsbTransport transport_{bridge_, 0};
  ControlChannel channel_{transport_};
  // The parts of the device context that the I2C objects and the decoders are given.
  I2cFabric fabric_;
  BoardFacts board_;
  Mutex device_mutex_{LockClass::kDeviceMutex};
  GpioPins pins_{channel_, GpioPins::PinNumbers{.i2c_clock = kClockPin, .i2c_data = kDataPin}};
  GpioI2cBus gpio_bus_{pins_, fabric_.I2cLock};
  UsbI2cBus* bus_ = UsbI2cBus::Create(channel_);
  std::array<std::optional<I2cPort>, 3> ports_;
  std::optional<I2cDevice> device_;
  // After the bridge: it hooks into the bridge's GPIO pins.
  std::optional<sim::GpioI2cSlave> gpio_slave_;
};

}  // namespace tvb::testing
