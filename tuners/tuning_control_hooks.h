// What the analog tuning control asks of the device above it: the bridge's stream mode, the
// device-wide video standard, the digital tuning state, the crossbar's audio route, the
// hardware encoder around a channel change and the tuner-programming bit of the power register.
// The driver implements them. Every operation except SetTunerProgrammingBit and StartRunning
// runs with the device's PowerMutex held by the caller (the tuning control's callers hold it,
// except the device start, which nothing else can reach yet), and none of them takes it again.
#pragma once

#include <cstdint>

namespace tvb {

class TuningControlHooks {
 public:
  // The bridge's stream mode (16 transport stream, 32 analog tuner, 48 baseband, 0 none).
  virtual std::uint32_t StreamMode() const = 0;
  virtual void SetStreamMode(std::uint32_t mode) = 0;
  // `standard` is a KS analog video standard bit: the decoder, the capture pins' sizes and the
  // IF path follow it.
  virtual void SetVideoStandard(std::uint32_t standard) = 0;
  // The digital TV filter's last tune is no longer on the tuner: it tunes again before its
  // next use.
  virtual void InvalidateDigitalTune() = 0;
  // Routes the crossbar's tuner audio input to its audio output when the audio output is
  // switched off, so that a channel change is heard.
  virtual void RouteTunerAudioWhenOff() = 0;
  // The hardware encoder's mute around a channel change; nothing without the encoder.
  virtual void MuteForTuning() = 0;
  virtual void UnmuteAfterTuning() = 0;
  // Bit 0 of the power register, which opens the tuner's I2C path behind port 1. Needs no
  // lock of the tuning control's.
  virtual void SetTunerProgrammingBit(bool on) = 0;
  // True while the device start runs: its filters cannot be opened yet, its streams not run,
  // and the power callbacks wait for it, so the tuning state is the start's alone.
  virtual bool StartRunning() const = 0;

 protected:
  ~TuningControlHooks() = default;
};

}  // namespace tvb
