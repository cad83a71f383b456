// The MPEG encoder filter: an input joined by its medium to the analog capture filter's
// encoder link, and the output that delivers the encoder's MPEG-2 transport stream, which
// comes back through the bridge's transport stream 1.
#pragma once

#include "platform/kernel/nt_status.h"
#include "platform/ks/automation_table.h"
#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/guid.h"
#include "streaming/stream_control.h"

namespace tvb {

inline constexpr ks::Guid kEncoderFilterReferenceGuid{"{A287811A-4C4B-4176-9750-039B0C580390}"};
inline constexpr ks::Guid kEncoderOutputPinName{"{26D7D93D-B850-41A6-8ECF-1011641B3143}"};
inline constexpr ks::Guid kEncoderInputPin{"{E415267B-9F3A-46EF-8108-0CB96124D7FD}"};

class EncoderFilter {
 public:
  static constexpr std::uint32_t kOutputPin = 0;
  static constexpr std::uint32_t kInputPin = 1;

  // Creates the factory of `descriptor`, which the caller keeps for the factory's lifetime,
  // with `automation` as the filter's property sets.
  static NTSTATUS CreateFactory(ks::Device& device, StreamControl& streams,
                                const ks::AutomationTable* automation,
                                ks::FilterDescriptor& descriptor);
  // Gives this instance's input the device's instance number as its medium Id.
  static NTSTATUS Create(ks::Filter& filter);
};

}  // namespace tvb
