// Lock, format detection and output set-up of the A/V core's video decoder.
#include "sim/video_decoder_model.h"

namespace tvb::sim {

namespace {

// When bit 31 of the IF control register is clear, the demodulator is running and the decoder
// takes the tuner.
constexpr std::uint32_t kIfDemodulatorOff = 1u << 31;
constexpr std::uint32_t kFormatCodeMask = 0xF;
constexpr std::uint32_t kDetectedShift = 8;
constexpr std::uint32_t kDetectedMask = 0xF00;
// These are the status bits the decoder computes; the read hook replaces them, together with the
// detected-format field, on every read.
constexpr std::uint32_t kLockBits = VideoDecoderModel::kSyncPresent |
                                    VideoDecoderModel::kHorizontalLock |
                                    VideoDecoderModel::kVerticalLock |
                                    VideoDecoderModel::kFieldLock | VideoDecoderModel::kColourLock;
constexpr std::uint32_t kFullWidth = 720;
// The horizontal scale is a fixed-point fraction with 20 fractional bits.
constexpr std::uint64_t kHorizontalUnit = 1u << 20;
constexpr std::uint32_t kHorizontalScaleMask = 0xFFFFFF;
constexpr std::int32_t kVerticalUnit = 512;
constexpr std::uint32_t kVerticalScaleMask = 0x1FFF;
// This is bit 12 of the 13-bit vertical scale; when it is set, the value is negative.
constexpr std::uint32_t kVerticalSignBit = 0x1000;
constexpr std::uint32_t kLumaControlsAtPowerOn = 0x00008000;
constexpr std::uint32_t kChromaControlsAtPowerOn = 0x00008080;

std::uint8_t ByteOf(std::uint32_t value, unsigned lane) {
  return static_cast<std::uint8_t>(value >> (8 * lane));
}

}  // namespace

// The luma and chroma registers are given their power-on values first, so that Controls reads
// neutral settings before the driver writes any.
VideoDecoderModel::VideoDecoderModel(RegisterFile& av_core, const RegisterFile& afe,
                                     const AnalogInputs& inputs)
    : av_core_(av_core), afe_(afe), inputs_(inputs) {
  av_core_.Poke(kLumaControls, kLumaControlsAtPowerOn);
  av_core_.Poke(kChromaControls, kChromaControlsAtPowerOn);
  av_core_.SetReadHook(kStatus, [this](std::uint32_t stored) {
    // Stored bits outside the lock and detected-format fields survive; those fields always come
    // from Status(). Without a signal, Status() returns 0 and the fields read as zero.
    return (stored & ~(kLockBits | kDetectedMask)) | Status();
  });
}

std::optional<AnalogConnector> VideoDecoderModel::SelectedInput() const {
  if ((av_core_.Peek(kIfControl) & kIfDemodulatorOff) == 0) return AnalogConnector::kTuner;
  // Front-end bits 7..4 hold the source number minus 1: with register 0x28 at 0x20 the decoder
  // takes baseband source 3.
  return AnalogInputs::BasebandAt(((afe_.Peek(kChannel1Source) >> 4) & 0xF) + 1);
}

std::optional<AnalogStandard> VideoDecoderModel::InputSignal() const {
  const std::optional<AnalogConnector> input = SelectedInput();
  if (!input) return std::nullopt;
  return inputs_.Signal(*input);
}

std::uint32_t VideoDecoderModel::Status() const {
  const std::optional<AnalogStandard> signal = InputSignal();
  if (!signal) return 0;
  const AnalogFormat sent = FormatOf(*signal);
  // With any signal present, sync and horizontal lock are always reported, and bits 11..8 carry
  // the format code of what is actually sent.
  std::uint32_t status =
      kSyncPresent | kHorizontalLock | (static_cast<std::uint32_t>(sent.code) << kDetectedShift);
  const auto code = static_cast<std::uint8_t>(av_core_.Peek(kMode) & kFormatCodeMask);
  bool lines_match = true;
  bool colour_matches = true;
  // Code 0 means the decoder is detecting, so it matches any signal. A forced code must match the
  // signal's line count for vertical and field lock, and also its colour system for colour lock.
  // An unknown forced code matches nothing.
  if (code != 0) {
    const std::optional<AnalogFormat> forced = FormatOfCode(code);
    lines_match = forced && forced->lines == sent.lines;
    colour_matches = lines_match && forced->colour == sent.colour;
  }
  if (lines_match) status |= kVerticalLock | kFieldLock;
  if (colour_matches) status |= kColourLock;
  return status;
}

AnalogFormat VideoDecoderModel::Format() const {
  constexpr AnalogFormat kFreeRunning = {0x1, 525, ColourSystem::kNtsc};
  const auto code = static_cast<std::uint8_t>(av_core_.Peek(kMode) & kFormatCodeMask);
  // A forced code wins even when no signal is present. A code that FormatOfCode does not know
  // falls back to free-running NTSC.
  if (code != 0) return FormatOfCode(code).value_or(kFreeRunning);
  const std::optional<AnalogStandard> signal = InputSignal();
  return signal ? FormatOf(*signal) : kFreeRunning;
}

VideoDecoderModel::OutputSize VideoDecoderModel::ConfiguredOutputSize() const {
  const std::uint64_t horizontal = av_core_.Peek(kHorizontalScale) & kHorizontalScaleMask;
  const std::uint64_t divisor = kHorizontalUnit + horizontal;
  // width = 720 × 2^20 / (2^20 + scale), rounded to the nearest integer. A scale of 0 gives 720. A
  // scale of 2^20 gives 721 × 2^20 / 2^21 = 360.5, which truncates to 360.
  const auto width =
      static_cast<std::uint32_t>((kFullWidth * kHorizontalUnit + divisor / 2) / divisor);

  // A 13-bit two's complement scale; a shrinking scale is negative.
  const std::uint32_t raw = av_core_.Peek(kVerticalScale) & kVerticalScaleMask;
  // Example: raw 0x1E00 (7680) has the sign bit set, so the scale is 7680 − 8192 = −512.
  const std::int32_t scale = (raw & kVerticalSignBit) != 0
                                 ? static_cast<std::int32_t>(raw) - (1 << 13)
                                 : static_cast<std::int32_t>(raw);
  const std::int32_t active = Format().ActiveLines();
  const std::int32_t denominator = kVerticalUnit - scale;
  // The decoder cannot make more lines than a frame has.
  const std::int32_t height = denominator <= kVerticalUnit
                                  ? active
                                  : (active * kVerticalUnit + denominator / 2) / denominator;
  return {width, static_cast<std::uint32_t>(height)};
}

PictureControls VideoDecoderModel::Controls() const {
  const std::uint32_t luma = av_core_.Peek(kLumaControls);
  const std::uint32_t chroma = av_core_.Peek(kChromaControls);
  PictureControls controls;
  // Brightness and hue are signed bytes. At power-on every control reads 0 except contrast and the
  // two saturations, which read 128.
  controls.brightness = static_cast<std::int8_t>(ByteOf(luma, 0));
  controls.contrast = ByteOf(luma, 1);
  controls.sharpness = ByteOf(luma, 2) & 7;
  controls.saturation_u = ByteOf(chroma, 0);
  controls.saturation_v = ByteOf(chroma, 1);
  controls.hue = static_cast<std::int8_t>(ByteOf(chroma, 2));
  return controls;
}

bool VideoDecoderModel::Running() const {
  // Only the run bit is reported. As the header notes, it does not gate the picture.
  return (av_core_.Peek(kControl) & 1u) != 0;
}

}  // namespace tvb::sim
