// The per-device state that every handler reaches: the board's facts, the USB side, the I2C
// fabric, the analog core, the streams, the device-wide locks and the driver's own state
// values. Lives from DeviceAdd to DeviceRemove; the objects its parts own live from the start
// sequence to the teardown. Each object of the parts receives at construction what it uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "bda/digital_tv.h"
#include "bridge/board_facts.h"
#include "bridge/i2c_fabric.h"
#include "controls/crossbar.h"
#include "decoders/analog_core.h"
#include "demod/demod_factory.h"
#include "driver/device_digital_hooks.h"
#include "driver/device_stream_hooks.h"
#include "driver/device_tuning_hooks.h"
#include "driver/power_up_worker.h"
#include "driver/signal_monitor.h"
#include "driver/tuner_reset_pins.h"
#include "driver/video_standard_switch.h"
#include "encoder/encoder_capture.h"
#include "encoder/encoder_host.h"
#include "encoder/encoder_settings.h"
#include "encoder/encoder_startup.h"
#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/pool.h"
#include "platform/ks/device_descriptor.h"
#include "platform/ks/filter_descriptor.h"
#include "streaming/stream_control.h"
#include "streaming/stream_engines.h"
#include "tuners/analog_tuning_control.h"
#include "tuners/tuner_wiring.h"
#include "usb/usb_side.h"

namespace tvb {

namespace ks {
class Device;
class FilterFactory;
}  // namespace ks

struct DeviceContext {
  // Declared in the order of their dependencies: each part's objects use only the parts above
  // them, and go before them.
  BoardFacts Board;
  UsbSide Usb;
  I2cFabric I2c;
  AnalogCore Analog;
  StreamEngines Engines;

  // Power transitions and stream control; outermost lock of the driver.
  Mutex PowerMutex{LockClass::kPowerMutex};
  // Held around every tuner and demodulator call.
  Mutex DeviceMutex{LockClass::kDeviceMutex};

  DeviceStreamHooks StreamHooks{*this};
  StreamControl Streams{PowerMutex, Board, Usb, Analog, Engines, StreamHooks};
  // Runs with the video stream; under PowerMutex.
  Pool::Ptr<tvb::SignalMonitor> SignalMonitor;
  // The crossbar routes through the stream control.
  Pool::Ptr<tvb::Crossbar> Crossbar;
  // The analog tuner's state and the tuner itself; only on boards with an analog tuner path.
  DeviceTuningHooks TuningHooks{*this};
  Pool::Ptr<AnalogTuningControl> AnalogTuning;
  Pool::Ptr<tvb::TunerResetPins> TunerResetPins;  // "BoardType" 3, 6 and 7 only
  // The hardware encoder's settings; the video standard switch changes the frame size and rate
  // under PowerMutex, the encoder filter's properties the rest under the encoder's mutex.
  tvb::EncoderSettings EncoderSettings;
  // The hardware encoder's host port and its start-up; none with "Enable_SW_Encoder". A
  // surprise removal reaches the host port: it is published under PowerMutex.
  Pool::Ptr<EncoderHost> Encoder;
  Pool::Ptr<tvb::EncoderStartup> EncoderStartup;
  // Its capture, mute and immediate settings; published under PowerMutex with the host port.
  Pool::Ptr<tvb::EncoderCapture> EncoderCapture;
  // The standard property and the tuning control's country change switch the standard here.
  VideoStandardSwitch VideoStandard{*this};
  // The primary and the second receiver's demodulators; calls into them under DeviceMutex.
  tvb::Demodulators Demodulators;

  ks::Device* KsDevice = nullptr;  // not owned
  // The capture filter factory (not owned: the framework frees it when the device stops).
  ks::FilterFactory* CaptureFilterFactory = nullptr;
  // The board's variant of the capture filter with its property sets; the factory uses it.
  ks::FilterDescriptor CaptureFilterDescriptor;
  // The MPEG encoder filter's, with the hardware encoder only.
  ks::FilterDescriptor EncoderFilterDescriptor;
  // The private device interface.
  std::string SymbolicLink;

  std::atomic<bool> Started{false};
  std::atomic<bool> DeviceStopping{false};
  // Read by the stream starts without a lock; changed under PowerMutex.
  std::atomic<ks::DevicePowerState> PowerState{ks::DevicePowerState::kD0};
  // Signalled when a power-up has finished; clear from the start on.
  Event PowerUpEvent{Event::Type::kNotification};
  // Finishes a power-up of a revision-0 bridge.
  tvb::PowerUpWorker PowerUpWorker;

  // The bridge's stream mode, and the one to return to after a power-up; under PowerMutex.
  std::uint32_t StreamMode = 0;
  std::uint32_t SavedStreamMode = 0;

  // The digital TV filter's state.
  std::uint32_t SecondReceiverActive = 0;
  // The demodulator reset pins, chosen when the tuner is made, and the active receiver.
  TunerWiring Wiring{.SecondReceiverActive = SecondReceiverActive};
  std::uint32_t DigitalTunerActive = 0;
  std::uint32_t TunerInterfaceCounter = 0;
  std::uint8_t TuneStateStale = 1;
  std::uint8_t DigitalFilterOpened = 1;

  // What the digital TV tuner filters use of the device.
  DeviceDigitalHooks DigitalHooks{*this};
  DigitalTv Digital{.Board = Board,
                    .Usb = Usb,
                    .I2c = I2c,
                    .Analog = Analog,
                    .Streams = Streams,
                    .PowerMutex = PowerMutex,
                    .DeviceMutex = DeviceMutex,
                    .Demods = Demodulators,
                    .AnalogTuning = AnalogTuning,
                    .StreamHooks = StreamHooks,
                    .TuningHooks = TuningHooks,
                    .Hooks = DigitalHooks,
                    .SecondReceiverActive = SecondReceiverActive,
                    .DigitalTunerActive = DigitalTunerActive,
                    .TuneStateStale = TuneStateStale,
                    .DigitalFilterOpened = DigitalFilterOpened};
};

}  // namespace tvb
