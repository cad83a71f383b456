// The encoder's settings and caption set-up as mailbox commands.
#include "encoder/encoder_commands.h"

namespace tvb {

namespace {

// Stream types of the small-picture programme streams, whose aspect code follows the frame
// size; every other type is coded 4:3.
constexpr std::uint32_t kSmallStreamA = 2;
constexpr std::uint32_t kSmallStreamB = 11;
constexpr std::uint32_t kAspectStandard = 2;
constexpr std::uint32_t kAspect525Small = 12;
constexpr std::uint32_t kAspect625Small = 8;

constexpr std::uint32_t kFilterTypeBoth = 1;

// Caption insertion: the capture is stopped for it, the sliced lines go into the private
// stream 0x1BD00, and lines 19 to 21 of each field carry the captions.
constexpr std::uint32_t kVbiStopMode = 1;
constexpr std::uint32_t kVbiStopEvent = 3;
constexpr std::uint32_t kVbiStopFlags = 4;
constexpr std::uint32_t kVbiStream = 0x1BD00;
constexpr std::uint32_t kVbiFirstLine = 2;
constexpr std::uint32_t kVbiLastLine = 24;
constexpr std::uint32_t kVbiSecondField = 0x80000000;
constexpr std::uint32_t kCaptionFirstLine = 19;
constexpr std::uint32_t kCaptionLastLine = 21;
constexpr std::uint32_t kNtscFormat = 1;
constexpr std::uint32_t kNtscJapanFormat = 3;

}  // namespace

NTSTATUS EncoderCommands::Send(std::uint32_t command, std::initializer_list<std::uint32_t> inputs) {
  MailboxRequest request(command, inputs);
  return host_.SendCommand(request);
}

NTSTATUS EncoderCommands::SendBitRate(const EncoderSettings& settings, std::uint32_t peak) {
  const std::uint32_t variable = settings.RateControl == EncoderSettings::kVariableBitRate ? 1 : 0;
  return Send(kBitRate,
              {settings.RateControl, settings.AverageBitRate, peak / kPeakUnit, 0, variable});
}

NTSTATUS EncoderCommands::ApplySettings(const EncoderSettings& settings) {
  NTSTATUS status = Send(kGop, {settings.GopSize, settings.GopAnchorDistance});
  if (NT_SUCCESS(status)) status = Send(kGopClosure, {settings.ClosedGop != 0 ? 1u : 0u});
  if (NT_SUCCESS(status)) status = SendBitRate(settings, settings.PeakBitRate);
  if (NT_SUCCESS(status)) status = Send(kOptionB1, {settings.FlagB1 != 0 ? 1u : 0u});
  if (NT_SUCCESS(status)) status = Send(kAudio, {settings.AudioProperties});
  if (NT_SUCCESS(status)) status = Send(kStreamType, {settings.StreamType});
  if (!NT_SUCCESS(status)) return status;

  // The aspect code's answer does not stop the sequence. The small-picture streams take the
  // code of their size; at other sizes they keep the standard code, as every other type does.
  const FrameSize size = EncoderSettings::FrameSizeFromIndex(settings.FrameSizeIndex);
  std::uint32_t aspect = kAspectStandard;
  if (settings.StreamType == kSmallStreamA || settings.StreamType == kSmallStreamB) {
    if (size == FrameSize{352, 240}) aspect = kAspect525Small;
    if (size == FrameSize{352, 288}) aspect = kAspect625Small;
  }
  Send(kAspect, {aspect});

  status = Send(kFrameSize, {size.height, size.width});
  if (NT_SUCCESS(status)) status = Send(kFrameRate, {settings.FrameRateCode});
  if (NT_SUCCESS(status)) status = ApplyFilters(settings.Filters);
  return status;
}

NTSTATUS EncoderCommands::ApplyFilters(const EncoderFilters& filters) {
  NTSTATUS status = Send(kFilterType, {kFilterTypeBoth, kFilterTypeBoth});
  if (NT_SUCCESS(status)) status = Send(kFilterMode, {filters.ModeBits(), filters.Mode});
  if (NT_SUCCESS(status)) {
    status = Send(kFilterLevels, {filters.LevelA, filters.LevelB, filters.LevelC, filters.LevelD});
  }
  if (NT_SUCCESS(status))
    status = Send(kFilterParameters, {filters.ParameterA, filters.ParameterB});
  return status;
}

NTSTATUS EncoderCommands::SetUpVbi(VideoDecoder& decoder) {
  const std::uint32_t format = decoder.FormatType();
  if (format != kNtscFormat && format != kNtscJapanFormat) return STATUS_SUCCESS;
  const std::uint32_t geometry_a = decoder.GetVbiGeometryA();
  const std::uint32_t geometry_b = decoder.GetVbiGeometryB();
  NTSTATUS status = Send(kStopCapture, {kVbiStopMode, kVbiStopEvent, kVbiStopFlags});
  if (!NT_SUCCESS(status)) return status;
  MailboxRequest configuration(kVbiConfiguration, {kVbiStream, 1, 4, geometry_a, geometry_b, 6, 64},
                               3);
  status = host_.SendCommand(configuration);
  for (std::uint32_t line = kVbiFirstLine; NT_SUCCESS(status) && line <= kVbiLastLine; ++line) {
    const std::uint32_t captions = line >= kCaptionFirstLine && line <= kCaptionLastLine ? 1 : 0;
    status = Send(kVbiLine, {line, captions, 0, 0, 0});
    if (NT_SUCCESS(status)) status = Send(kVbiLine, {line | kVbiSecondField, captions, 0, 0, 0});
  }
  return status;
}

}  // namespace tvb
