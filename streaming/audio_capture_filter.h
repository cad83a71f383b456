// The stand-alone audio capture filter that the framework makes for every device: an analog
// input without a transport, the audio capture pin with its fixed format, and one
// analog-to-digital converter node between them.
#pragma once

#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"

namespace tvb {

inline constexpr ks::Guid KSNODETYPE_ADC{"{4D837FE0-C555-11D0-8A2B-00A0C9255AC1}"};
inline constexpr ks::Guid kAudioCaptureFilterReference{"{5EAF914D-2212-4034-8C4C-02CAFD15D68A}"};

class AudioCaptureFilter {
 public:
  static const ks::FilterDescriptor kDescriptor;
};

}  // namespace tvb
