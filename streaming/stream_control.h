// Which pin owns which of the bridge's streams, and the hardware steps around them: the stream
// mode and audio output when a pin claims its stream, the USB configuration and alternate
// settings, and the start, stop, suspension and resumption of the stream engines.
#pragma once

#include <cstdint>

#include "driver/device_context.h"
#include "platform/kernel/nt_status.h"
#include "streaming/frame_pin.h"
#include "streaming/stream_pin.h"

namespace tvb {

// Bits of RunningStreams, one per stream.
inline constexpr std::uint32_t kRunningVideo = 0x01;
inline constexpr std::uint32_t kRunningAudio = 0x02;
inline constexpr std::uint32_t kRunningTs1 = 0x04;
inline constexpr std::uint32_t kRunningVbi = 0x08;
inline constexpr std::uint32_t kRunningClosedCaption = 0x10;
inline constexpr std::uint32_t kRunningTs2 = 0x20;

// The pin claims the stream of its kind (pin going to acquire). Waits for a pending power-up,
// prepares the stream mode (video) or the audio output (audio), then takes the pin's slot
// unless another pin holds it or the exclusion rule forbids it: on strap records that cannot
// carry analog and transport streams together, a transport-stream-1 pin excludes the analog
// pins and the other way round. False when the stream is not the pin's.
bool AcquireStream(DeviceContext& context, StreamPin& pin);

// Starts the pin's stream (pin going to run): selects the stream's alternate setting and
// starts its engine with the pin attached. A stream that runs already is not started again.
// STATUS_UNSUCCESSFUL when the power-up does not finish, without a strap record or when the
// pin does not own its slot; an engine's start failure is returned with the pin detached.
NTSTATUS StartStream(DeviceContext& context, StreamPin& pin);

// Stops the pin's stream (pin leaving run, surprise removal): stops the engine and gives the
// stream's bandwidth back. STATUS_UNSUCCESSFUL when the pin does not own its slot.
NTSTATUS StopStream(DeviceContext& context, StreamPin& pin);

// The pin gives its stream up (pin going to stop, pin close): parks the front ends the stream
// needed and frees the slot. False when the slot was not the pin's.
bool ReleaseStream(DeviceContext& context, StreamPin& pin);

bool IsStreamRunning(DeviceContext& context, PinKind kind);

// Surprise removal, with PowerMutex held by the caller: stops every stream that runs, as
// StopStream does for its pin.
void StopRunningStreams(DeviceContext& context);

// Around an input change that needs another USB configuration: the running streams are
// detached and stopped, their pins' buffers returned and marked discontinuous; the resume
// selects their alternate settings in the new configuration and starts them again. Both take
// PowerMutex once per slot. `input_type` is the crossbar's pin type of the new input.
void SuspendStreams(DeviceContext& context, std::int32_t input_type);
void ResumeStreams(DeviceContext& context);

// Selects the USB configuration for the input type (external, tuner or digital). Every
// alternate setting is then 0 again. STATUS_UNSUCCESSFUL, with nothing changed, for an input
// type without a configuration or when that configuration is selected already.
NTSTATUS SelectConfigurationForInput(DeviceContext& context, std::int32_t input_type);

// The alternate-setting steps of the streams, under PowerMutex. Each needs the strap record
// and a selected configuration (else STATUS_UNSUCCESSFUL); a stream without an interface in
// the configuration succeeds without action. A selection's failure is returned.
// Video: from the decoder's output width when on (or nothing selected yet), else setting 0.
NTSTATUS SelectVideoAlternateSetting(DeviceContext& context, bool on);
NTSTATUS SelectAudioAlternateSetting(DeviceContext& context, bool on);
// Toggles between the transport-stream setting and 0.
NTSTATUS SelectTs1AlternateSetting(DeviceContext& context);
NTSTATUS SelectTs2AlternateSetting(DeviceContext& context, bool on);
// High speed only: VBI and the ancillary stream always use setting 0.
NTSTATUS SelectVbiAlternateSetting(DeviceContext& context);
NTSTATUS SelectAncillaryAlternateSetting(DeviceContext& context);

}  // namespace tvb
