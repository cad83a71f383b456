// The TV audio filter: a KS filter without streaming whose one property set chooses the sound
// mode of the audio decoder's TV sound.
#pragma once

#include "platform/kernel/nt_status.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"
#include "streaming/stream_control.h"

namespace tvb {

// The reference string of the TV audio's device interface.
inline constexpr ks::Guid kTvAudioReferenceGuid{"{D8D86791-A570-4A10-8457-08C957E90ECD}"};

extern const ks::FilterDescriptor kTvAudioFilterDescriptor;

// Creates the device's TV audio filter factory (freed at the device's stop). Its filters find
// the audio decoder through `streams`, while the device has its context.
NTSTATUS CreateTvAudioFilterFactory(ks::Device& device, StreamControl& streams);

}  // namespace tvb
