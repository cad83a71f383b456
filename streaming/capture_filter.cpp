// The analog capture filter's variants, factory and standard-dependent ranges.
#include "streaming/capture_filter.h"

#include <algorithm>
#include <mutex>
#include <span>

#include "platform/ks/device.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/capture_data_ranges.h"
#include "streaming/capture_format_layout.h"
#include "streaming/capture_pin_descriptors.h"
#include "streaming/device_filter_factory.h"
#include "streaming/stream_control.h"

namespace tvb {

namespace {

using Pins = CapturePinDescriptors;

constexpr std::uint8_t kHighSpeedStrap = 1;
constexpr std::uint32_t kNoTunerPathFrontEnd = 4;
constexpr std::uint16_t kBoardWithEncoderLinkMedium = 11;
// Index of Pins::kEncoderLink in kPinsA, its seventh entry; the other variants list at most five
// pins, so the index only exists in variant A.
constexpr std::uint32_t kEncoderLinkPin = 6;

// Runs when a filter is created, with at_creation true so that the medium instances are set as
// well as the ranges; a filter without StreamControl fails.
NTSTATUS CreateCaptureFilter(ks::Filter& filter) {
  const StreamControl* streams = StreamControl::Of(filter);
  if (streams == nullptr) return STATUS_UNSUCCESSFUL;
  return CaptureFilter::ApplyStandardRanges(*streams, filter, true);
}

constexpr ks::FilterDispatch kCaptureFilterDispatch = {.create = CreateCaptureFilter};

const ks::Guid kCategories[] = {ks::KSCATEGORY_VIDEO, ks::KSCATEGORY_CAPTURE};

// A lists all seven pins; B keeps the analog inputs and the video and audio capture pins; C adds
// VBI to B; D drops both audio pins and keeps VBI.
const ks::PinDescriptor kPinsA[] = {Pins::kAnalogVideoIn, Pins::kAnalogAudioIn, Pins::kVideoCapture,
                                    Pins::kAudioCapture,  Pins::kVbi,           Pins::kCaption,
                                    Pins::kEncoderLink};
const ks::PinDescriptor kPinsB[] = {Pins::kAnalogVideoIn, Pins::kAnalogAudioIn, Pins::kVideoCapture,
                                    Pins::kAudioCapture};
const ks::PinDescriptor kPinsC[] = {Pins::kAnalogVideoIn, Pins::kAnalogAudioIn, Pins::kVideoCapture,
                                    Pins::kAudioCapture, Pins::kVbi};
const ks::PinDescriptor kPinsD[] = {Pins::kAnalogVideoIn, Pins::kVideoCapture, Pins::kVbi};

constexpr ks::FilterDescriptor Descriptor(std::span<const ks::PinDescriptor> pins) {
  return {.dispatch = &kCaptureFilterDispatch,
          .reference_guid = ks::KSNAME_Filter,
          .pins = pins,
          .categories = kCategories};
}

// The bounds check comes first, so a pin index from the board facts past the end of the list gives
// false rather than a read beyond it.
bool IsPin(std::span<const ks::PinDescriptor> pins, std::uint32_t index, const ks::Guid& name) {
  return index < pins.size() && pins[index].name == name;
}

NTSTATUS SetMediumInstance(ks::ObjectBag& bag, ks::PinDescriptor& pin, std::uint32_t instance) {
  std::span<ks::Medium> mediums;
  const NTSTATUS status = bag.EditArray(pin.mediums, &mediums);
  if (!NT_SUCCESS(status)) return status;
  for (ks::Medium& medium : mediums) medium.id = instance;
  return STATUS_SUCCESS;
}

// The pin's first ranges replaced by `first`, in order; the others stay.
NTSTATUS SetLeadingRanges(ks::ObjectBag& bag, ks::PinDescriptor& pin,
                          std::span<const ks::DataRange> first) {
  std::span<ks::DataRange> ranges;
  const NTSTATUS status = bag.EditArray(pin.data_ranges, &ranges);
  if (!NT_SUCCESS(status)) return status;
  // Only min(first, ranges) entries are replaced: a pin with a single range takes only the first
  // of two, and a pin with three keeps its third.
  std::copy_n(first.begin(), std::min(first.size(), ranges.size()), ranges.begin());
  return STATUS_SUCCESS;
}

}  // namespace

const ks::FilterDescriptor CaptureFilter::kVariantA = Descriptor(kPinsA);
const ks::FilterDescriptor CaptureFilter::kVariantB = Descriptor(kPinsB);
const ks::FilterDescriptor CaptureFilter::kVariantC = Descriptor(kPinsC);
const ks::FilterDescriptor CaptureFilter::kVariantD = Descriptor(kPinsD);

// No software encoder gives A whatever else holds; otherwise a strap speed other than
// kHighSpeedStrap gives B, and at high speed front end type 4 gives D, any other C.
CaptureFilter::Variant CaptureFilter::ChooseVariant(const BoardFacts& board) {
  if (board.SoftwareEncoder == 0) return Variant::kA;
  if (board.StrapSpeed != kHighSpeedStrap) return Variant::kB;
  return board.AnalogFrontEndType == kNoTunerPathFrontEnd ? Variant::kD : Variant::kC;
}

const ks::FilterDescriptor& CaptureFilter::DescriptorOf(Variant variant) {
  switch (variant) {
    case Variant::kA:
      return kVariantA;
    case Variant::kB:
      return kVariantB;
    case Variant::kC:
      return kVariantC;
    case Variant::kD:
      break;
  }
  // Any value outside the four named variants also gets D.
  return kVariantD;
}

NTSTATUS CaptureFilter::CreateFactory(ks::Device& device, StreamControl& streams,
                                      const ks::AutomationTable* automation,
                                      ks::FilterDescriptor& descriptor, ks::FilterFactory** made) {
  const BoardFacts& board = streams.board();
  // The shared static pin descriptors take this device's instance number; each filter rewrites the
  // mediums of its own input and link pins at creation in ApplyStandardRanges.
  CapturePinDescriptors::SetMediumInstance(board.DeviceInstanceNumber);
  // The variant is copied into the caller's descriptor before automation is set, so the static
  // variants stay unchanged.
  descriptor = DescriptorOf(ChooseVariant(board));
  descriptor.automation = automation;
  const NTSTATUS status = CreateDeviceFilterFactory(device, descriptor, &streams, made);
  if (!NT_SUCCESS(status)) return status;
  return (*made)->UpdateCacheData();
}

NTSTATUS CaptureFilter::ApplyStandardRanges(const StreamControl& streams, ks::Filter& filter,
                                            bool at_creation) {
  const BoardFacts& board = streams.board();
  ks::FilterDescriptor* descriptor = nullptr;
  // A failure of either edit returns before any pin is changed.
  NTSTATUS status = filter.EditDescriptor(&descriptor);
  if (!NT_SUCCESS(status)) return status;
  std::span<ks::PinDescriptor> pins;
  status = filter.bag().EditArray(descriptor->pins, &pins);
  if (!NT_SUCCESS(status)) return status;

  // Each filter carries its own device's number, whatever device last set the static ones.
  if (at_creation) {
    for (std::uint32_t index = 0; index < pins.size(); ++index) {
      const bool input = pins[index].data_flow == ks::DataFlow::kIn;
      // Pins with inflowing data and, on board type kBoardWithEncoderLinkMedium, the pin at index
      // 6 take the instance; in variant A on that board that adds the encoder link pin.
      const bool link = index == kEncoderLinkPin && board.BoardType == kBoardWithEncoderLinkMedium;
      if (!input && !link) continue;
      status = SetMediumInstance(filter.bag(), pins[index], board.DeviceInstanceNumber);
      if (!NT_SUCCESS(status)) return status;
    }
  }

  const VideoDecoder* decoder = streams.analog().VideoDecoder.get();
  // Without a video decoder the 525-line ranges are used.
  const bool line525 = !decoder || decoder->FormatType() == VideoDecoder::kFormat525Line;
  const bool low_speed = board.StrapSpeed != kHighSpeedStrap;
  const std::uint32_t video_pin = board.VideoDataRangePin;
  if (IsPin(pins, video_pin, PINNAME_VIDEO_CAPTURE)) {
    // The detected standard's UYVY range comes first; the second is its Y8 range at low speed and
    // the other standard's UYVY range at high speed, e.g. 625 lines at high speed gives PAL UYVY
    // then NTSC UYVY.
    const ks::DataRange first[] = {line525 ? kVideoNtscUyvyRange : kVideoPalUyvyRange,
                                   line525 ? (low_speed ? kVideoNtscY8Range : kVideoPalUyvyRange)
                                           : (low_speed ? kVideoPalY8Range : kVideoNtscUyvyRange)};
    status = SetLeadingRanges(filter.bag(), pins[video_pin], first);
    if (!NT_SUCCESS(status)) return status;
  }
  // The range goes only to a VBI pin: the index may name the audio pin, or no pin at all.
  const std::uint32_t vbi_pin = board.VbiDataRangePin;
  // A VBI range is set only at high strap speed.
  if (!low_speed && IsPin(pins, vbi_pin, capture_layout::PINNAME_VIDEO_VBI)) {
    const ks::DataRange only[] = {line525 ? kVbiNtscRange : kVbiPalRange};
    status = SetLeadingRanges(filter.bag(), pins[vbi_pin], only);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

NTSTATUS CaptureFilter::ApplyStandardRangesToAll(ks::Device* device, ks::FilterFactory* factory) {
  // A missing device or factory is not an error: nothing is done.
  if (device == nullptr || factory == nullptr) return STATUS_SUCCESS;
  std::lock_guard guard(device->mutex());
  // The factory went away with a stop of the device.
  const std::vector<ks::FilterFactory*> factories = device->FilterFactories();
  if (std::find(factories.begin(), factories.end(), factory) == factories.end()) {
    return STATUS_SUCCESS;
  }
  const auto* streams = static_cast<const StreamControl*>(factory->context());
  if (streams == nullptr) return STATUS_SUCCESS;
  NTSTATUS result = STATUS_SUCCESS;
  // Every filter is updated even after one fails; the status returned is the last failure, or
  // success.
  for (ks::Filter* filter : factory->Filters()) {
    const NTSTATUS status = ApplyStandardRanges(*streams, *filter, false);
    if (!NT_SUCCESS(status)) result = status;
  }
  return result;
}

}  // namespace tvb
