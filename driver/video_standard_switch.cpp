// Switching the device's analog video standard.
#include "driver/video_standard_switch.h"

#include <mutex>

#include "driver/device_context.h"
#include "platform/ks/device.h"
#include "profile/board_profile.h"
#include "streaming/capture_filter.h"

namespace tvb {

namespace {

// The KS standard bits of the 525-line standards: NTSC-M, NTSC-M-J and PAL-M.
constexpr std::uint32_t k525LineStandards = 0x203;

// Heights of the half and full frame sizes move between the two line counts; others stay.
std::uint32_t HeightFor(std::uint32_t height, bool line525) {
  if (line525) {
    if (height == 576) return 480;
    if (height == 288) return 240;
  } else {
    if (height == 480) return 576;
    if (height == 240) return 288;
  }
  return height;
}

}  // namespace

bool VideoStandardSwitch::SetVideoStandard(std::uint32_t standard) {
  VideoDecoder* decoder = context_.Analog.VideoDecoder.get();
  if (decoder == nullptr) return true;
  const std::uint32_t old_format_type = decoder->FormatType();
  const bool to_525_line = (standard & k525LineStandards) != 0;
  // Only PAL or 525-line on entry counts as the same line count: a move between two 625-line
  // types other than PAL takes the long way, which is merely slower.
  const bool same_line_count = to_525_line ? old_format_type == VideoDecoder::kFormat525Line
                                           : old_format_type == VideoDecoder::kFormatPal;
  if (same_line_count) {
    SaveStandard(standard);
    ProgramDecoder(standard);
    return true;
  }

  std::lock_guard guard(context_.PowerMutex);
  ProgramDecoder(standard);
  SaveStandard(standard);
  FollowLineCount(VideoDecoder::FormatTypeForStandard(standard));
  CaptureFilter::ApplyStandardRangesToAll(context_.KsDevice, context_.CaptureFilterFactory);
  return true;
}

void VideoStandardSwitch::ProgramDecoder(std::uint32_t standard) {
  VideoDecoder& decoder = *context_.Analog.VideoDecoder;
  decoder.StoreStandard(standard);
  decoder.SetFormatType(VideoDecoder::FormatTypeForStandard(standard));
  if (!context_.Analog.DifDemodulator) return;
  context_.Analog.DifDemodulator->SetStandard(standard);
  decoder.SelectInput(decoder.InputType(), decoder.Channels());
}

void VideoStandardSwitch::SaveStandard(std::uint32_t standard) {
  if (context_.KsDevice == nullptr) return;
  BoardProfile(context_.KsDevice->driver_key()).WriteProfileValue("VideoStandard", standard);
}

void VideoStandardSwitch::FollowLineCount(std::uint32_t format_type) {
  const bool line525 = format_type == VideoDecoder::kFormat525Line;
  EncoderSettings& encoder = context_.EncoderSettings;
  if (context_.Board.SoftwareEncoder == 0) {
    encoder.FrameRateCode = line525 ? EncoderSettings::kFrameRate30 : EncoderSettings::kFrameRate25;
  }
  const FrameSize size = EncoderSettings::FrameSizeFromIndex(encoder.FrameSizeIndex);
  const std::uint32_t height = HeightFor(size.height, line525);
  if (const auto index = EncoderSettings::IndexFromFrameSize(size.width, height)) {
    encoder.FrameSizeIndex = *index;
  }
  context_.Analog.VideoDecoder->SetOutputSize(size.width, height);
}

}  // namespace tvb
