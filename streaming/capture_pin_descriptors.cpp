// The capture filters' pin descriptors.
#include "streaming/capture_pin_descriptors.h"

#include "streaming/analog_video_in_pin.h"
#include "streaming/audio_capture_pin.h"
#include "streaming/caption_pin.h"
#include "streaming/capture_data_ranges.h"
#include "streaming/capture_format_layout.h"
#include "streaming/capture_pin.h"
#include "streaming/vbi_pin.h"
#include "streaming/video_capture_pin.h"

namespace tvb {

namespace {

// Written once per device start, before the factory copies them into its cache data.
ks::Medium g_video_in_medium[] = {{kCrossbarVideoOutMediumSet, 0, 0}};
// These medium arrays are not const because SetMediumInstance writes their Id in place.
ks::Medium g_audio_in_medium[] = {{kCrossbarAudioOutMediumSet, 0, 0}};
ks::Medium g_encoder_link_medium[] = {{kEncoderLinkMediumSet, 0, 0}};

// Each analog input accepts only its single analog range.
const ks::DataRange kAnalogVideoRanges[] = {kAnalogVideoRange};
const ks::DataRange kAnalogAudioRanges[] = {kAnalogAudioRange};
// NTSC first; the filter puts its standard's ranges first when it is opened.
const ks::DataRange kVideoRanges[] = {kVideoNtscUyvyRange, kVideoNtscY8Range, kVideoPalUyvyRange,
                                      kVideoPalY8Range};
const ks::DataRange kAudioRanges[] = {kAudioRange};
const ks::DataRange kVbiRanges[] = {kVbiNtscRange};
const ks::DataRange kCaptionRanges[] = {kCaptionRange};

// Every pin of these filters allows one instance.
constexpr std::uint32_t kOneInstance = 1;

}  // namespace

// The only pin with a necessary instance: the filter needs its crossbar video connection.
const ks::PinDescriptor CapturePinDescriptors::kAnalogVideoIn = {
    .mediums = g_video_in_medium,
    .data_ranges = kAnalogVideoRanges,
    .data_flow = ks::DataFlow::kIn,
    .communication = ks::Communication::kBoth,
    .category = PINNAME_VIDEO_ANALOGVIDEOIN,
    .name = PINNAME_VIDEO_ANALOGVIDEOIN,
    .flags = ks::KSPIN_FLAG_USE_STANDARD_TRANSPORT,
    .instances_possible = kOneInstance,
    .instances_necessary = 1,
    .dispatch = &kAnalogVideoInPinDispatch,
};

// There is no dispatch, intersect handler or automation, only the medium and the one range that
// carry the crossbar's audio connection.
const ks::PinDescriptor CapturePinDescriptors::kAnalogAudioIn = {
    .mediums = g_audio_in_medium,
    .data_ranges = kAnalogAudioRanges,
    .data_flow = ks::DataFlow::kIn,
    .communication = ks::Communication::kBoth,
    .category = kAnalogAudioInPinCategory,
    .name = kAnalogAudioInPinCategory,
    .instances_possible = kOneInstance,
};

// The intersect handler chooses among the four video ranges, and processing is never started by
// arriving frames, which matches Process returning pending.
const ks::PinDescriptor CapturePinDescriptors::kVideoCapture = {
    .data_ranges = kVideoRanges,
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kBoth,
    .category = PINNAME_VIDEO_CAPTURE,
    .name = PINNAME_VIDEO_CAPTURE,
    .flags = ks::KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING,
    .instances_possible = kOneInstance,
    .dispatch = &kVideoCapturePinDispatch,
    .automation = &kDroppedFramesAutomation,
    .allocator_framing = &kCapturePinFraming,
    .intersect = VideoCapturePin::Intersect,
};

// This pin uses the video capture category but has its own name, and it has no dropped-frames
// property.
const ks::PinDescriptor CapturePinDescriptors::kAudioCapture = {
    .data_ranges = kAudioRanges,
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kBoth,
    .category = PINNAME_VIDEO_CAPTURE,
    .name = kAudioCapturePinName,
    .flags = ks::KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING,
    .instances_possible = kOneInstance,
    .dispatch = &kAudioCapturePinDispatch,
    .allocator_framing = &kCapturePinFraming,
    .intersect = AudioCapturePin::Intersect,
};

// The VBI pin starts with the NTSC range only.
const ks::PinDescriptor CapturePinDescriptors::kVbi = {
    .data_ranges = kVbiRanges,
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kBoth,
    .category = capture_layout::PINNAME_VIDEO_VBI,
    .name = capture_layout::PINNAME_VIDEO_VBI,
    .flags = ks::KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING,
    .instances_possible = kOneInstance,
    .dispatch = &kVbiPinDispatch,
    .automation = &kDroppedFramesAutomation,
    .allocator_framing = &kCapturePinFraming,
    .intersect = VbiPin::Intersect,
};

const ks::PinDescriptor CapturePinDescriptors::kCaption = {
    .data_ranges = kCaptionRanges,
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kBoth,
    .category = PINNAME_VIDEO_CC,
    .name = PINNAME_VIDEO_CC,
    .flags = ks::KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING,
    .instances_possible = kOneInstance,
    .dispatch = &kCaptionPinDispatch,
    .automation = &kDroppedFramesAutomation,
    .allocator_framing = &kCapturePinFraming,
    .intersect = CaptionPin::Intersect,
};

// Joins the MPEG encoder filter's input by its medium; its data ranges are the encoder's.
const ks::PinDescriptor CapturePinDescriptors::kEncoderLink = {
    .mediums = g_encoder_link_medium,
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kBoth,
    .instances_possible = kOneInstance,
};

// The same number goes to all three mediums. Because they are shared static data, this must run at
// each device start, before the factory copies the descriptors.
void CapturePinDescriptors::SetMediumInstance(std::uint32_t device_instance_number) {
  g_video_in_medium[0].id = device_instance_number;
  g_audio_in_medium[0].id = device_instance_number;
  g_encoder_link_medium[0].id = device_instance_number;
}

}  // namespace tvb
