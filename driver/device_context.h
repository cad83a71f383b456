// The per-device state that every handler reaches: board identity, board-profile values, the
// device-wide locks and every object the device start builds. Lives from DeviceAdd to
// DeviceRemove; the objects it owns live from the start sequence to the teardown.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/bridge_registers.h"
#include "bridge/gpio_i2c_bus.h"
#include "bridge/gpio_pins.h"
#include "bridge/i2c_device.h"
#include "bridge/i2c_port.h"
#include "bridge/i2s_registers.h"
#include "bridge/usb_i2c_bus.h"
#include "decoders/analog_front_end.h"
#include "decoders/audio_decoder.h"
#include "decoders/dif_demodulator.h"
#include "decoders/video_decoder.h"
#include "driver/power_up_worker.h"
#include "driver/tuner_reset_pins.h"
#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/pool.h"
#include "platform/ks/device_descriptor.h"
#include "streaming/stream_engine.h"
#include "usb/control_channel.h"
#include "usb/strap_configuration.h"
#include "usb/usb_transport.h"

namespace tvb {

namespace ks {
class Device;
class FilterFactory;
}  // namespace ks

class StreamPin;
class Crossbar;

// The crossbar lives in the controls library, which builds on this context: its maker hands
// over how to destroy it, so that users of the context need not link that library.
struct CrossbarDeleter {
  void (*destroy)(Crossbar* crossbar) = nullptr;
  void operator()(Crossbar* crossbar) const { destroy(crossbar); }
};
using CrossbarPtr = std::unique_ptr<Crossbar, CrossbarDeleter>;

// The I2C bus counts its references and frees itself at the last release.
struct UsbI2cBusRelease {
  void operator()(UsbI2cBus* bus) const { bus->Release(); }
};
using UsbI2cBusReference = std::unique_ptr<UsbI2cBus, UsbI2cBusRelease>;

// Fields in the driver's order. Objects of subsystems that join later (tuning,
// demodulators, stream engines, crossbar, encoder, monitor) take their places where the
// comments say.
struct DeviceContext {
  static constexpr std::size_t kI2cPorts = 3;
  static constexpr std::uint32_t kNoInterfaceSet = 255;
  static constexpr std::uint32_t kPinSlots = 8;

  Pool::Ptr<tvb::DifDemodulator> DifDemodulator;
  Pool::Ptr<tvb::AnalogFrontEnd> AnalogFrontEnd;

  // Board identity (from the USB device descriptor).
  std::uint32_t DigitalFrontEndType = 0;
  std::uint32_t DualDemodMode = 0;
  std::uint32_t IdVendor = 0;
  std::uint32_t IdProduct = 0;
  // Demodulator reset pins, chosen when the tuner is made.
  std::uint32_t DemodResetPinA = 25;
  std::uint32_t DemodResetPinB = 25;
  std::uint32_t TunerKind = 0;
  std::uint32_t AnalogFrontEndType = 0;

  // The analog tuning control, then the digital TV filter's state.
  std::uint32_t SecondReceiverActive = 0;
  Pool::Ptr<tvb::VideoDecoder> VideoDecoder;

  // Capture pins that carry the standard-dependent data ranges.
  std::uint32_t VbiDataRangePin = 4;
  std::uint32_t VideoDataRangePin = 2;
  std::uint32_t AudioVolume = 36;  // "Audio_Volume"

  ks::Device* KsDevice = nullptr;  // not owned
  // The strap configuration holder with its copy of the chosen record.
  Pool::Ptr<StrapConfiguration> StrapHolder;
  Pool::Ptr<tvb::GpioPins> GpioPins;
  Pool::Ptr<tvb::TunerResetPins> TunerResetPins;  // "BoardType" 3, 6 and 7 only
  // Published and destroyed under PowerMutex: a surprise removal may use them meanwhile.
  Pool::Ptr<tvb::UsbTransport> UsbTransport;
  Pool::Ptr<tvb::ControlChannel> ControlChannel;

  // One bit per running stream; changed under PowerMutex, read without it.
  std::atomic<std::uint32_t> RunningStreams{0};
  std::uint32_t DisableAudioOutPin = 0;
  std::uint32_t EnableHANCAudioOut = 0;
  Pool::Ptr<tvb::AudioDecoder> AudioDecoder;
  // The signal monitor and the crossbar.
  CrossbarPtr Crossbar;

  std::array<Pool::Ptr<I2cPort>, kI2cPorts> I2cPorts;
  Pool::Ptr<I2cDevice> DemodI2cDevice;
  Pool::Ptr<I2cDevice> TunerI2cDevice;
  Pool::Ptr<tvb::I2sRegisters> I2sRegisters;
  // The seven stream engines, each present when the strap record has its stream: video,
  // audio (kind 1, or 0x81 with audio embedded in the video stream), VBI, ancillary, TS1,
  // TS2, encoder firmware.
  Pool::Ptr<StreamEngine> VideoEngine;
  Pool::Ptr<StreamEngine> AudioEngine;
  Pool::Ptr<StreamEngine> VbiEngine;
  Pool::Ptr<StreamEngine> AncillaryEngine;
  Pool::Ptr<StreamEngine> Ts1Engine;
  Pool::Ptr<StreamEngine> Ts2Engine;
  Pool::Ptr<StreamEngine> EncoderFirmwareEngine;

  std::atomic<bool> Started{false};
  // Read by the stream starts without a lock; changed under PowerMutex.
  std::atomic<ks::DevicePowerState> PowerState{ks::DevicePowerState::kD0};
  // Power transitions and stream control; outermost lock of the driver.
  Mutex PowerMutex{LockClass::kPowerMutex};
  // The capture filter factory (not owned: the framework frees it when the device stops).
  ks::FilterFactory* CaptureFilterFactory = nullptr;
  std::uint32_t DeviceInstanceNumber = 0;  // also the Id of every medium of the device
  // Finishes a power-up of a revision-0 bridge.
  tvb::PowerUpWorker PowerUpWorker;
  Pool::Ptr<tvb::BridgeRegisters> BridgeRegisters;
  // The register writer of the bridge block at I2C address 0x20.
  // The pin that owns each stream, by pin kind (not owned); under PowerMutex.
  std::array<StreamPin*, kPinSlots> PinSlots{};
  UsbI2cBusReference UsbI2cBus;
  std::uint8_t StrapSpeed = 0;  // 1: high speed
  std::uint32_t CurrentInterfaceSet = kNoInterfaceSet;
  std::atomic<bool> DeviceStopping{false};
  // Held around every tuner and demodulator call.
  Mutex DeviceMutex{LockClass::kDeviceMutex};
  std::uint32_t DigitalTunerActive = 0;
  // The demodulators.
  std::atomic<bool> SurpriseRemoved{false};
  // Signalled when a power-up has finished; clear from the start on.
  Event PowerUpEvent{Event::Type::kNotification};
  std::uint32_t TunerInterfaceCounter = 0;
  std::uint8_t TuneStateStale = 1;
  std::uint8_t DigitalFilterOpened = 1;
  // I2C speed code 0..3 of the bridge's I2C masters ("I2CSpeed").
  std::uint8_t I2cSpeed = 1;
  std::uint8_t SoftwareEncoder = 0;  // 1: no hardware MPEG encoder
  // The encoder's settings and its host port.

  // Board model code ("BoardType", low 16 bits); 3, 6 and 7 route the tuner's I2C specially.
  std::uint16_t BoardType = 0;
  // The board-profile value "TunerType"; 40 reads the tuner without a sub-address.
  std::uint32_t TunerType = 0;
  // The private device interface.
  std::string SymbolicLink;
  // The alternate setting last selected for each stream; 0 again after a configuration
  // change. Under PowerMutex, as the two values that follow.
  std::uint8_t VideoAlternateSetting = 0;
  std::uint8_t AudioAlternateSetting = 0;
  std::uint8_t Ts1AlternateSetting = 0;
  std::uint8_t Ts2AlternateSetting = 0;
  // RunningStreams bits of the streams suspended around a configuration change.
  std::uint16_t PendingReattach = 0;
  std::uint8_t DigitalConfiguration = 0;  // 1: the digital configuration is selected
  std::uint8_t StrapPowerType = 1;        // byte 1 of the strap record
  std::uint32_t StreamMode = 0;
  std::uint32_t SavedStreamMode = 0;
  std::uint32_t GpioPinStatusMask = 0xFFFFFFFF;
  std::uint32_t CtrlPinStatusMask = 0xFFFFFFFF;
  // Serializes all I2C traffic on every port and on the GPIO-driven bus.
  RecursiveMutex I2cLock{LockClass::kI2cLock};
  // 8-bit I2C address of the analog tuner: 0xC0 on the products that say so, else 0.
  std::uint32_t BoardTunerAddress = 0;
  std::uint32_t SecondTunerAddress = 0;
  Pool::Ptr<tvb::GpioI2cBus> GpioI2cBus;
  // 3: the tuner sits on I2C port 1, otherwise on port 2.
  std::uint8_t TunerI2CMaster = 2;
  // 2: the demodulator sits on I2C port 2, otherwise on port 1.
  std::uint8_t DemodI2CMaster = 3;
  std::int32_t SelectedInputType = -1;
  std::int32_t SelectedAudioInput = -1;
  std::uint32_t EnableSliceCC = 0;
  std::uint32_t NoOfTuners = 1;
  std::uint32_t QuikSnapHotKeyCombination = 0;
  std::uint32_t QuikSnapHotKeyCode = 0;
  std::uint32_t AudioStarted = 0;
  // Set by the demodulator drivers around one retry: address 0x54 then goes over the GPIO bus.
  bool DemodAltRoute = false;
};

}  // namespace tvb
