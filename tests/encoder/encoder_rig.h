// The encoder's host port objects on a virtual bridge with the virtual encoder fitted, wired as
// the device start wires them: transport, control channel, GPIO pins, I2C port 0.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bridge/gpio_pins.h"
#include "bridge/i2c_port.h"
#include "bridge/usb_i2c_bus.h"
#include "encoder/encoder_firmware_image.h"
#include "encoder/encoder_host.h"
#include "platform/kernel/clock.h"
#include "sim/encoder_rom_image.h"
#include "sim/gpio_replay_sink.h"
#include "sim/virtual_bridge.h"
#include "usb/control_channel.h"
#include "usb/usb_transport.h"

namespace tvb::testing {

using Lines = std::vector<std::string>;

class EncoderRig : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(transport_.Start(), STATUS_SUCCESS);
    ASSERT_NE(bus_, nullptr);
    port0_.emplace(*bus_, 0, i2c_lock_);
    host_.emplace(pins_, *port0_);
    bridge_.trace().Clear();
  }
  void TearDown() override {
    host_.reset();
    port0_.reset();
    if (bus_ != nullptr) bus_->Release();
  }

  // Puts `words` into encoder memory from address 0 as the bridge replays a download, and
  // starts the encoder's processor on them.
  void LoadFirmware(const std::vector<std::uint32_t>& words) {
    sim::GpioReplaySink replay(bridge_.gpio());
    std::vector<std::uint8_t> bus_words(EncoderFirmwareImage::kBusWordBytes);
    for (std::uint32_t address = 0; address < words.size(); ++address) {
      EncoderFirmwareImage::BusWordsOf(
          words[address], address,
          std::span(bus_words).first<EncoderFirmwareImage::kBusWordBytes>());
      replay.Consume(0, bus_words);
    }
    host_->port().RegisterWrite(0x9058, 0xFFFFFFED);
    host_->port().RegisterWrite(0x9058, 0xFFFFFFE8);
    bridge_.trace().Clear();
  }
  void LoadBuiltFirmware() {
    LoadFirmware(sim::EncoderRomImage::Make(sim::EncoderRomImage::kBuiltVersion,
                                            sim::EncoderRomImage::kBuiltSignatureAddress));
  }

  Lines Requests() { return bridge_.trace().LinesExcept({"sleep"}); }

  bool joined_ = (Clock::Delay(Timeout{0}), true);
  sim::VirtualBridge bridge_;
  sim::EncoderChip& chip_ = *bridge_.FitEncoder();
  UsbTransport transport_{bridge_, 0};
  ControlChannel channel_{transport_};
  GpioPins pins_{channel_, GpioPins::PinNumbers{}};
  RecursiveMutex i2c_lock_{LockClass::kI2cLock};
  UsbI2cBus* bus_ = UsbI2cBus::Create(channel_);
  std::optional<I2cPort> port0_;
  std::optional<EncoderHost> host_;
};

}  // namespace tvb::testing
