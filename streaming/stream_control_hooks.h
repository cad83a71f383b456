// What the stream control asks of the device around its stream steps: the power state, the
// bridge's stream mode, and the steps of the subsystems above it when a stream stops or gives
// its front ends up. The driver implements them; the stream control only calls them at its
// fixed points, so that a subsystem joins the stream steps by its hook.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "streaming/frame_pin.h"

namespace tvb {

class StreamControlHooks {
 public:
  // Whether the device is in D2 or D3.
  virtual bool PoweredDown() const = 0;
  // Whether the background part of a power-up still runs.
  virtual bool PowerUpRunning() const = 0;
  // Waits for a finished power-up; STATUS_UNSUCCESSFUL when it does not come in time.
  virtual NTSTATUS WaitPowerUp() = 0;

  // The bridge's stream mode, read and switched under PowerMutex.
  virtual std::uint32_t StreamMode() const = 0;
  virtual void SetStreamMode(std::uint32_t mode) = 0;

  // A stream of `kind` that needed the front ends was released: the tuner goes to standby, the
  // front ends are parked (with the demodulator of a transport stream's receiver), and the
  // mode is kept for the next power-up. Under PowerMutex.
  virtual void ParkFrontEnds(PinKind kind) = 0;
  // A stream is about to take its bandwidth and start its engine: the source behind it (the
  // hardware encoder behind transport stream 1) starts first. A source that fails to start
  // fails the stream's start, before anything is taken. Under PowerMutex.
  virtual NTSTATUS StreamStarting(PinKind kind) = 0;
  // A stream's engine started and its bit is set. Under PowerMutex.
  virtual void StreamStarted(PinKind kind) = 0;
  // The USB configuration for `input_type` was selected (successfully or not) in place of
  // interface set `previous_set`. Under PowerMutex.
  virtual void ConfigurationSelected(std::int32_t input_type, std::uint32_t previous_set) = 0;
  // A stream's engine stopped; its bandwidth is about to go back, and the source behind it
  // stops first. Under PowerMutex.
  virtual void StreamStopping(PinKind kind) = 0;
  // A stream's engine stopped and its bandwidth went back. Under PowerMutex.
  virtual void StreamStopped(PinKind kind) = 0;

  // The analog tuner, on boards that have one (nothing otherwise); all under PowerMutex.
  // Powers the tuner down.
  virtual void TunerStandby() = 0;
  // Applies the stored country, mode and channel to the tuner again.
  virtual void ReapplyTuning() = 0;
  // Tunes the stored channel again (the tuner input's video stream is about to start).
  virtual void RetuneChannel() = 0;
  // Whether the tuner is in FM radio mode, whose sound comes through I2S.
  virtual bool TunerInFmMode() const = 0;

 protected:
  ~StreamControlHooks() = default;
};

}  // namespace tvb
