// The pin descriptors the capture filters are built from: the two analog inputs that carry the
// crossbar's connections, the video, audio, VBI and caption capture pins, and the encoder link.
// The inputs' mediums get the device's instance number before a factory is made from them.
#pragma once

#include <cstdint>

#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"
#include "streaming/medium_sets.h"

namespace tvb {

inline constexpr ks::Guid PINNAME_VIDEO_ANALOGVIDEOIN{"{FB6C4287-0353-11D1-905F-0000C0CC16BA}"};
inline constexpr ks::Guid PINNAME_VIDEO_CAPTURE{"{FB6C4281-0353-11D1-905F-0000C0CC16BA}"};
inline constexpr ks::Guid PINNAME_VIDEO_CC{"{1AAD8061-012D-11D2-B4B1-00A0D102CFBE}"};
// Category and name of the analog audio input; name of the audio capture pin.
inline constexpr ks::Guid kAnalogAudioInPinCategory{"{3E2D189F-B15C-4447-96F1-BD1D64FB99BA}"};
inline constexpr ks::Guid kAudioCapturePinName{"{13FFFECC-3C46-4E52-8B07-4ED850E5FB49}"};
// The capture filter's link to the MPEG encoder. The inputs take the crossbar's output mediums.
inline constexpr ks::Guid kEncoderLinkMediumSet{"{0F8ED065-F820-4A1F-9822-EAAE043A19AB}"};

class CapturePinDescriptors {
 public:
  static const ks::PinDescriptor kAnalogVideoIn;
  static const ks::PinDescriptor kAnalogAudioIn;
  static const ks::PinDescriptor kVideoCapture;
  static const ks::PinDescriptor kAudioCapture;
  static const ks::PinDescriptor kVbi;
  static const ks::PinDescriptor kCaption;
  static const ks::PinDescriptor kEncoderLink;

  // The medium Ids of the analog inputs and the encoder link in the static descriptors.
  static void SetMediumInstance(std::uint32_t device_instance_number);
};

}  // namespace tvb
