// The digital TV receiver filters: a transport input joined by its medium to a tuner filter's
// output, and the transport-stream capture pin that delivers the demodulated stream. The
// medium Id of the input is set per filter instance at its create.
#pragma once

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"

namespace tvb {

inline constexpr ks::Guid kReceiver1ReferenceGuid{"{452660BD-3B39-4E34-9B97-3D3BC054AF5D}"};
inline constexpr ks::Guid kReceiver2ReferenceGuid{"{452660BD-3B39-4E34-9B97-3D3BC054AD5D}"};
inline constexpr ks::Guid kReceiver3ReferenceGuid{"{452660BD-3B39-4E34-9B97-3D3BC054AB5D}"};

// Receivers 1 and 2 deliver TS1 (the primary receiver), receiver 3 TS2 (the second one).
extern const ks::FilterDescriptor ReceiverDescriptor1;
extern const ks::FilterDescriptor ReceiverDescriptor2;
extern const ks::FilterDescriptor ReceiverDescriptor3;

// Gives this instance's transport input the medium Id of its tuner filter's pair; a failed
// edit leaves the medium as it was and the create still succeeds.
NTSTATUS ReceiverFilterCreate(ks::Filter& filter);

}  // namespace tvb
