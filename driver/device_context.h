// The per-device state that every handler reaches: the board's facts, the USB side, the I2C
// fabric, the analog core, the streams, the device-wide locks and the driver's own state
// values. Lives from DeviceAdd to DeviceRemove; the objects its parts own live from the start
// sequence to the teardown. Each object of the parts receives at construction what it uses.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "bridge/board_facts.h"
#include "bridge/i2c_fabric.h"
#include "controls/crossbar.h"
#include "decoders/analog_core.h"
#include "demod/demod_factory.h"
#include "driver/device_stream_hooks.h"
#include "driver/power_up_worker.h"
#include "driver/tuner_reset_pins.h"
#include "platform/kernel/event.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/pool.h"
#include "platform/ks/device_descriptor.h"
#include "streaming/stream_control.h"
#include "streaming/stream_engines.h"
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
  // The crossbar routes through the stream control.
  Pool::Ptr<tvb::Crossbar> Crossbar;
  Pool::Ptr<tvb::TunerResetPins> TunerResetPins;  // "BoardType" 3, 6 and 7 only
  // The primary and the second receiver's demodulators; calls into them under DeviceMutex.
  tvb::Demodulators Demodulators;

  ks::Device* KsDevice = nullptr;  // not owned
  // The capture filter factory (not owned: the framework frees it when the device stops).
  ks::FilterFactory* CaptureFilterFactory = nullptr;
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

  // Demodulator reset pins, chosen when the tuner is made.
  TunerWiring Wiring{.SecondReceiverActive = SecondReceiverActive};
  // The analog tuning control, then the digital TV filter's state.
  std::uint32_t SecondReceiverActive = 0;
  std::uint32_t DigitalTunerActive = 0;
  std::uint32_t TunerInterfaceCounter = 0;
  std::uint8_t TuneStateStale = 1;
  std::uint8_t DigitalFilterOpened = 1;
};

}  // namespace tvb
