// Which pin owns which of the bridge's streams, and the hardware steps around them: the stream
// mode and audio output when a pin claims its stream, the USB configuration and alternate
// settings, and the start, stop, suspension and resumption of the stream engines. The capture
// pins and the crossbar reach the device through it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "bridge/board_facts.h"
#include "decoders/analog_core.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/filter.h"
#include "streaming/frame_pin.h"
#include "streaming/stream_control_hooks.h"
#include "streaming/stream_engines.h"
#include "streaming/stream_pin.h"
#include "usb/usb_side.h"

namespace tvb {

// Bits of RunningStreams, one per stream.
inline constexpr std::uint32_t kRunningVideo = 0x01;
inline constexpr std::uint32_t kRunningAudio = 0x02;
inline constexpr std::uint32_t kRunningTs1 = 0x04;
inline constexpr std::uint32_t kRunningVbi = 0x08;
inline constexpr std::uint32_t kRunningClosedCaption = 0x10;
inline constexpr std::uint32_t kRunningTs2 = 0x20;

class StreamControl {
 public:
  static constexpr std::uint32_t kPinSlots = 8;

  // The parts of the device it steps; all outlive it. `power_mutex` is the device's PowerMutex.
  StreamControl(Mutex& power_mutex, const BoardFacts& board, UsbSide& usb, AnalogCore& analog,
                StreamEngines& engines, StreamControlHooks& hooks)
      : power_mutex_(power_mutex),
        board_(board),
        usb_(usb),
        analog_(analog),
        engines_(engines),
        hooks_(hooks) {}
  StreamControl(const StreamControl&) = delete;
  StreamControl& operator=(const StreamControl&) = delete;

  // The stream control of the device whose factory made `filter`; nullptr once the device has
  // been removed or when the factory has none.
  static StreamControl* Of(const ks::Filter& filter);

  // The pin claims the stream of its kind (pin going to acquire). Waits for a pending
  // power-up, prepares the stream mode (video) or the audio output (audio), then takes the
  // pin's slot unless another pin holds it or the exclusion rule forbids it: on strap records
  // that cannot carry analog and transport streams together, a transport-stream-1 pin excludes
  // the analog pins and the other way round. False when the stream is not the pin's.
  bool AcquireStream(StreamPin& pin);

  // Starts the pin's stream (pin going to run): selects the stream's alternate setting and
  // starts its engine with the pin attached. A stream that runs already is not started again.
  // STATUS_UNSUCCESSFUL when the power-up does not finish, without a strap record or when the
  // pin does not own its slot; an engine's start failure is returned with the pin detached.
  NTSTATUS StartStream(StreamPin& pin);

  // Stops the pin's stream (pin leaving run, surprise removal): stops the engine and gives the
  // stream's bandwidth back. STATUS_UNSUCCESSFUL when the pin does not own its slot.
  NTSTATUS StopStream(StreamPin& pin);

  // The pin gives its stream up (pin going to stop, pin close): parks the front ends the
  // stream needed and frees the slot. False when the slot was not the pin's.
  bool ReleaseStream(StreamPin& pin);

  bool IsStreamRunning(PinKind kind) const;
  // Whether the strap record gives the analog and the transport streams interfaces of their
  // own, so that both may run at once.
  bool StreamsAnalogAndDigital() const;

  // Surprise removal, with PowerMutex held by the caller: stops every stream that runs, as
  // StopStream does for its pin.
  void StopRunningStreams();

  // Around an input change that needs another USB configuration: the running streams are
  // detached and stopped, their pins' buffers returned and marked discontinuous; the resume
  // selects their alternate settings in the new configuration and starts them again. Both
  // take PowerMutex once per slot. `input_type` is the crossbar's pin type of the new input.
  void SuspendStreams(std::int32_t input_type);
  void ResumeStreams();

  // Selects the USB configuration for the input type (external, tuner or digital). Every
  // alternate setting is then 0 again. STATUS_UNSUCCESSFUL, with nothing changed, for an
  // input type without a configuration or when that configuration is selected already.
  NTSTATUS SelectConfigurationForInput(std::int32_t input_type);

  // The alternate-setting steps of the streams, under PowerMutex. Each needs the strap record
  // and a selected configuration (else STATUS_UNSUCCESSFUL); a stream without an interface in
  // the configuration succeeds without action. A selection's failure is returned.
  // Video: from the decoder's output width when on (or nothing selected yet), else setting 0.
  NTSTATUS SelectVideoAlternateSetting(bool on);
  NTSTATUS SelectAudioAlternateSetting(bool on);
  // Toggles between the transport-stream setting and 0.
  NTSTATUS SelectTs1AlternateSetting();
  NTSTATUS SelectTs2AlternateSetting(bool on);
  // High speed only: VBI and the ancillary stream always use setting 0.
  NTSTATUS SelectVbiAlternateSetting();
  NTSTATUS SelectAncillaryAlternateSetting();

  // What the pins and the crossbar use of the device.
  Mutex& power_mutex() const { return power_mutex_; }
  const BoardFacts& board() const { return board_; }
  UsbSide& usb() const { return usb_; }
  AnalogCore& analog() const { return analog_; }
  StreamEngines& engines() const { return engines_; }
  StreamControlHooks& hooks() const { return hooks_; }

  // The pin that owns each stream, by pin kind (not owned); under PowerMutex.
  std::array<StreamPin*, kPinSlots> PinSlots{};
  // One bit per running stream; changed under PowerMutex, read without it.
  std::atomic<std::uint32_t> RunningStreams{0};
  // RunningStreams bits of the streams suspended around a configuration change.
  std::uint16_t PendingReattach = 0;
  // The alternate setting last selected for each stream; 0 again after a configuration
  // change. Under PowerMutex, as the values that follow.
  std::uint8_t VideoAlternateSetting = 0;
  std::uint8_t AudioAlternateSetting = 0;
  std::uint8_t Ts1AlternateSetting = 0;
  std::uint8_t Ts2AlternateSetting = 0;
  std::uint8_t DigitalConfiguration = 0;  // 1: the digital configuration is selected
  // 1 once the audio output has been started for an audio stream.
  std::uint32_t AudioStarted = 0;

 private:
  std::uint8_t TsSetting() const;
  bool Excluded(std::uint32_t slot) const;
  bool OwnsSlot(const StreamPin& pin, std::uint32_t slot) const;
  bool IsRunning(std::uint32_t slot) const;
  NTSTATUS SelectSetting(StrapConfiguration::Stream stream, std::uint32_t slot, std::uint8_t* state,
                         std::uint8_t setting, bool skip_when_recorded);
  NTSTATUS SelectSlotSetting(std::uint32_t slot, bool on);
  NTSTATUS SelectConfigurationLocked(std::int32_t input_type);
  void StopLocked(StreamPin& pin, std::uint32_t slot);
  void PrepareStream(std::uint32_t slot);

  Mutex& power_mutex_;
  const BoardFacts& board_;
  UsbSide& usb_;
  AnalogCore& analog_;
  StreamEngines& engines_;
  StreamControlHooks& hooks_;
};

}  // namespace tvb
