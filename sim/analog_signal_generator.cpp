// The bridge's analog fields: picture, raw VBI and ancillary data in BT.656 framing.
#include "sim/analog_signal_generator.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "sim/bt656_timing.h"
#include "sim/caption_waveform.h"
#include "sim/test_pattern_source.h"
#include "sim/y4m_picture_source.h"

namespace tvb::sim {
namespace {

// Virtual time counts 100-ns ticks, so a 625-line field lasts 10,000,000 / 50 = 200,000 ticks.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::uint8_t kBlackLuma = 16;
constexpr std::uint8_t kNeutralChroma = 128;
// Each BT.656 timing code takes four bytes; used only to size the reservations.
constexpr std::size_t kCodeBytes = 4;

// Line 1 of a 525-line frame starts the first field (263 lines: 1-263), the second has
// lines 264-525; 625-line frames: 313 lines (1-313) and 312 (314-625). VBI and picture
// lines as the decoder's VBI task and scaler take them.
constexpr AnalogSignalGenerator::FieldPlan k525Plans[2] = {
    {263, 9, 12, 22, 240, 20},  // VBI 10-21, picture 23-262, captions on 21
    {262, 9, 12, 22, 240, 20},  // VBI 273-284, picture 286-525, captions on 284
};
// 625-line fields have no caption line, so neither the VBI nor the ancillary stream ever places
// captions there.
constexpr AnalogSignalGenerator::FieldPlan k625Plans[2] = {
    {313, 5, 18, 23, 288, std::nullopt},  // VBI 6-23, picture 24-311
    {312, 5, 18, 23, 288, std::nullopt},  // VBI 319-336, picture 337-624
};

// The name in the captions of the baseband inputs' camera.
constexpr std::string_view kCameraName = "KESTREL CAMERA";

// The caption encoder of `station`, or the camera's on a baseband input (none).
CaptionEncoder CaptionsOf(const AnalogStation* station) {
  // A baseband input always has the camera's pop-on captions; a station without a style also falls
  // back to pop-on here, but BuildField only asks for stations whose captions are set.
  if (station == nullptr) return {kCameraName, CaptionEncoder::Style::kPopOn};
  return {station->name, station->captions.value_or(CaptionEncoder::Style::kPopOn)};
}

// Caption channel 1 lies in the first field; the second carries nulls.
CaptionEncoder::Pair FieldCaption(const CaptionEncoder& captions, std::uint64_t field) {
  // Fields 0, 2, 4 take pairs 0, 1, 2, so the caption text advances one pair per frame.
  return (field & 1) == 0 ? captions.PairOf(field / 2) : CaptionEncoder::kNull;
}

// Two's complement, big-endian: -2 (0xFFFE) is appended as 0xFF then 0xFE.
void AppendSample(std::vector<std::uint8_t>& out, std::int16_t sample) {
  const auto bits = static_cast<std::uint16_t>(sample);
  out.push_back(static_cast<std::uint8_t>(bits >> 8));  // most significant byte first
  out.push_back(static_cast<std::uint8_t>(bits & 0xFF));
}

}  // namespace

AnalogSignalGenerator::FieldClock AnalogSignalGenerator::FieldClock::For(std::uint16_t lines) {
  // Any line count other than 625 gets the 525-line clock.
  if (lines == 625) return {625, kTicksPerSecond / 50, 1};
  // 10,000,000 x 1001 / 60000 is 166,833.33 ticks, kept exact as 500500 / 3 so field starts never
  // drift.
  return {525, 500500, 3};  // 1001/60000 s in lowest terms
}

std::uint64_t AnalogSignalGenerator::FieldClock::FieldAt(std::int64_t time) const {
  // Zero and negative times both map to field 0.
  if (time <= 0) return 0;
  // Floors time x den / num: at 525 lines, tick 166,834 gives 500,502 / 500,500 = field 1.
  return static_cast<std::uint64_t>(time * period_den / period_num);
}

// Field 1 at 525 lines starts at (500,500 + 2) / 3 = 166,834 ticks, which FieldAt maps back to 1.
std::int64_t AnalogSignalGenerator::FieldClock::FieldStart(std::uint64_t field) const {
  // Rounded up, so that FieldAt(FieldStart(k)) is k.
  return (static_cast<std::int64_t>(field) * period_num + period_den - 1) / period_den;
}

AnalogSignalGenerator::FieldPlan AnalogSignalGenerator::PlanOf(std::uint16_t frame_lines,
                                                               unsigned parity) {
  // Only bit 0 of parity picks the first or second field's plan.
  return frame_lines == 625 ? k625Plans[parity & 1u] : k525Plans[parity & 1u];
}

std::uint64_t AnalogSignalGenerator::AudioPacketsBy(std::int64_t time) {
  // Multiplying before dividing keeps the count exact over long runs; consecutive field starts
  // then split the packets between fields with no gap or overlap.
  if (time <= 0) return 0;
  return static_cast<std::uint64_t>(time) * (SoundSource::kSampleRate / kSamplesPerPacket) /
         kTicksPerSecond;
}

CaptionEncoder::Pair AnalogSignalGenerator::CaptionBytes(const AnalogStation* station,
                                                         std::uint64_t field) {
  // A fresh encoder is made for each call.
  return FieldCaption(CaptionsOf(station), field);
}

AnalogSignalGenerator::AnalogSignalGenerator(const VideoDecoderModel& decoder,
                                             const AudioProcessorModel& audio)
    : decoder_(decoder), audio_(audio), picture_(std::make_unique<TestPatternSource>()) {}

void AnalogSignalGenerator::SetPictureSource(std::unique_ptr<PictureSource> source) {
  std::lock_guard guard(mutex_);
  // Only a real source overrides stations' pictures; nullptr restores the pattern and gives
  // stations theirs back.
  picture_chosen_ = source != nullptr;
  picture_ = source ? std::move(source) : std::make_unique<TestPatternSource>();
  // Clearing the frame number forces PrepareFrame to render again even if the new source lands at
  // the old source's address.
  frame_number_.reset();
}

void AnalogSignalGenerator::SetStationFeed(StationFeed feed) {
  std::lock_guard guard(mutex_);
  station_feed_ = std::move(feed);
}

void AnalogSignalGenerator::SetRadioFeed(RadioFeed feed) {
  std::lock_guard guard(mutex_);
  radio_feed_ = std::move(feed);
}

std::optional<AnalogSignalGenerator::Feeds> AnalogSignalGenerator::TunerFeeds() {
  // On a baseband input no feed is consulted at all.
  if (decoder_.SelectedInput() != AnalogConnector::kTuner) return std::nullopt;
  std::lock_guard guard(mutex_);
  // Copies of the functions, so they can be called after the lock is released.
  return Feeds{station_feed_, radio_feed_};
}

// The feeds are asked without the lock: they read the tuner and the core's registers.
const SoundSource* AnalogSignalGenerator::TunerSound(const Feeds& feeds,
                                                     const std::optional<AnalogStation>& station) {
  // A received TV station wins, mixed through the layout the audio processor gives its carrier;
  // then an FM station on the radio path; then the tone when the decoder sees a signal fed in
  // directly; else nullptr for silence.
  if (station) {
    return &station_sounds_.Mixed(*station, station->sound, audio_.LayoutFor(station->audio));
  }
  const std::optional<FmStation> radio = feeds.radio ? feeds.radio() : std::nullopt;
  if (radio) return &station_sounds_.Mixed(*radio, radio->sound, audio_.LayoutFor(radio->audio));
  return decoder_.InputSignal() ? &tone_ : nullptr;
}

const SoundSource* AnalogSignalGenerator::Sound() {
  const std::optional<Feeds> feeds = TunerFeeds();
  // Baseband inputs always carry the tone, with or without a signal.
  if (!feeds) return &tone_;
  return TunerSound(*feeds, feeds->station ? feeds->station() : std::nullopt);
}

PictureSource& AnalogSignalGenerator::PictureFor(const std::optional<AnalogStation>& station) {
  // No station, or a picture chosen for every input, means the shared picture.
  if (!station || picture_chosen_) return *picture_;
  // operator[] adds an empty entry on first reception; the key includes the frequency, so one name
  // on two frequencies gets two pictures.
  std::unique_ptr<PictureSource>& picture = stations_[{station->name, station->frequency}];
  // An entry is filled once: if the file fails to open, the test pattern below takes its place and
  // the file is not tried again.
  if (!picture && !station->picture.empty()) {
    std::string ignored;  // the air file was checked; a file gone since shows the pattern
    picture = Y4mPictureSource::Open(station->picture.string(), &ignored);
  }
  if (!picture) picture = std::make_unique<TestPatternSource>(station->channel, station->name);
  return *picture;
}

bool AnalogSignalGenerator::SetPictureFile(const std::string& path, std::string* error) {
  // An empty path also clears picture_chosen_ through SetPictureSource.
  if (path.empty()) {
    SetPictureSource(nullptr);
    return true;
  }
  std::unique_ptr<Y4mPictureSource> file = Y4mPictureSource::Open(path, error);
  // On failure SetPictureSource is not called, so the current picture and its cache stay as they
  // were.
  if (!file) return false;
  SetPictureSource(std::move(file));
  return true;
}

AnalogSignalGenerator::FieldClock AnalogSignalGenerator::Clock() const {
  // The clock follows the decoder's configured format, so changing the format changes field
  // timing.
  return FieldClock::For(decoder_.Format().lines);
}

void AnalogSignalGenerator::BuildField(Stream stream, std::uint64_t field, const FieldClock& clock,
                                       std::vector<std::uint8_t>& out) {
  const FieldPlan plan = PlanOf(clock.lines, static_cast<unsigned>(field & 1));
  const std::optional<AnalogStandard> signal = decoder_.InputSignal();
  // Locks only when the signal's line count matches the clock's: PAL-B/G (625 lines) into a
  // 525-line clock gives a black, unlocked field.
  const bool locked = signal && FormatOf(*signal).lines == clock.lines;
  const std::optional<Feeds> feeds = TunerFeeds();
  // Asked without the lock: the feed reads the tuner and the core's registers.
  const std::optional<AnalogStation> station =
      feeds && feeds->station ? feeds->station() : std::nullopt;
  std::optional<CaptionEncoder> captions;
  // Captions need a locked picture; a station without a caption style carries none, while baseband
  // inputs always carry the camera's.
  if (locked && (!station || station->captions))
    captions = CaptionsOf(station ? &*station : nullptr);
  const SoundSource* sound = nullptr;
  // Only the ancillary stream needs sound; baseband inputs get the tone.
  if (stream == Stream::kAncillary) sound = feeds ? TunerSound(*feeds, station) : &tone_;
  // From here the lock covers the picture sources, the frame cache and the caption scratch line
  // used by the builders.
  std::lock_guard guard(mutex_);
  switch (stream) {
    case Stream::kVideo:
      BuildVideo(PictureFor(station), field, plan, locked, out);
      break;
    case Stream::kVbi:
      BuildVbi(field, plan, captions ? &*captions : nullptr, out);
      break;
    case Stream::kAncillary:
      BuildAncillary(field, plan, clock, captions ? &*captions : nullptr, sound, out);
      break;
  }
}

// Unlike BuildField, this takes the decoder's clock as it is now.
void AnalogSignalGenerator::RenderFrame(std::uint64_t frame, std::uint32_t width,
                                        std::uint32_t height, std::vector<std::uint8_t>& uyvy) {
  const FieldClock clock = Clock();
  const std::optional<AnalogStandard> signal = decoder_.InputSignal();
  const bool locked = signal && FormatOf(*signal).lines == clock.lines;
  const std::optional<Feeds> feeds = TunerFeeds();
  const std::optional<AnalogStation> station =
      feeds && feeds->station ? feeds->station() : std::nullopt;
  std::lock_guard guard(mutex_);
  PrepareFrame(PictureFor(station), frame, width, height, locked, decoder_.Controls());
  // The frame is rendered into the shared cache and then copied, so a field of the same frame,
  // size and controls reuses it.
  uyvy = frame_;
}

void AnalogSignalGenerator::PrepareFrame(PictureSource& source, std::uint64_t frame,
                                         std::uint32_t width, std::uint32_t height, bool locked,
                                         const PictureControls& controls) {
  // Both fields of a frame ask for the same frame number (fields 4 and 5 both ask for frame 2), so
  // the second reuses the render; any change of the six keys renders again.
  if (frame_number_ == frame && frame_width_ == width && frame_height_ == height &&
      frame_locked_ == locked && frame_source_ == &source && frame_controls_ == controls) {
    return;
  }
  frame_source_ = &source;
  // UYVY takes two bytes per pixel: 720 x 480 needs 691,200 bytes.
  frame_.resize(std::size_t{width} * 2 * height);
  if (locked) {
    source.Render(frame, width, height, frame_);
    controls.Apply(width, height, frame_);
  } else {
    // Each pixel pair as U 128, Y 16, V 128, Y 16, which is black.
    for (std::size_t i = 0; i < frame_.size(); i += 2) {
      frame_[i] = kNeutralChroma;
      frame_[i + 1] = kBlackLuma;
    }
  }
  frame_number_ = frame;
  frame_width_ = width;
  frame_height_ = height;
  frame_locked_ = locked;
  frame_controls_ = controls;
}

void AnalogSignalGenerator::BuildVideo(PictureSource& source, std::uint64_t field,
                                       const FieldPlan& plan, bool locked,
                                       std::vector<std::uint8_t>& out) {
  const auto parity = static_cast<unsigned>(field & 1);
  const VideoDecoderModel::OutputSize size = decoder_.ConfiguredOutputSize();
  // At least one pixel pair wide and one line high, whatever the decoder's registers say.
  const std::uint32_t width = std::max<std::uint32_t>(size.width, 2);
  const std::uint32_t height = std::max<std::uint32_t>(size.height, 1);
  // An odd width renders one pixel wider (719 becomes 720); each line still sends only width x 2
  // bytes, but rows are stepped by the rendered stride.
  const std::uint32_t rendered_width = (width + 1) & ~1u;  // whole UYVY pixel pairs
  PrepareFrame(source, field / 2, rendered_width, height, locked, decoder_.Controls());

  // The scaled picture's lines of this field: even frame lines in the first, odd in the
  // second; the scaler leaves the rest of the picture area blank.
  const std::uint32_t picture_lines =
      std::min<std::uint32_t>(plan.active_lines, (height + 1 - parity) / 2);
  const std::size_t line_bytes = std::size_t{width} * 2;
  const std::size_t stride = std::size_t{rendered_width} * 2;
  out.reserve(out.size() + picture_lines * (line_bytes + 2 * kCodeBytes) +
              (plan.lines - picture_lines) * 2 * kCodeBytes);
  for (std::uint32_t line = 0; line < plan.lines; ++line) {
    // The subtraction wraps for lines before the active area; the line >= active_first test below
    // keeps those out.
    const std::uint32_t picture_line = line - plan.active_first;
    if (line >= plan.active_first && picture_line < picture_lines) {
      bt656::AppendCode(out, bt656::CodeByte(parity, false, false));
      const std::uint8_t* row = frame_.data() + stride * (2 * picture_line + parity);
      out.insert(out.end(), row, row + line_bytes);
      bt656::AppendCode(out, bt656::CodeByte(parity, false, true));
    } else {
      // Lines outside the scaled picture send the two codes with no samples between them.
      bt656::AppendCode(out, bt656::CodeByte(parity, true, false));
      bt656::AppendCode(out, bt656::CodeByte(parity, true, true));
    }
  }
}

void AnalogSignalGenerator::BuildVbi(std::uint64_t field, const FieldPlan& plan,
                                     const CaptionEncoder* captions,
                                     std::vector<std::uint8_t>& out) {
  const auto parity = static_cast<unsigned>(field & 1);
  out.reserve(out.size() + plan.vbi_lines * (CaptionWaveform::kSamples + 2 * kCodeBytes));
  for (std::uint32_t line = plan.vbi_first; line < plan.vbi_first + plan.vbi_lines; ++line) {
    bt656::AppendCode(out, bt656::VbiCodeByte(parity, false));
    // A plan with no caption line never matches, so 625-line fields carry only blank VBI lines.
    if (captions != nullptr && plan.caption_line == line) {
      caption_line_.resize(CaptionWaveform::kSamples);
      const CaptionEncoder::Pair bytes = FieldCaption(*captions, field);
      CaptionWaveform::Render(bytes[0], bytes[1], caption_line_);
      out.insert(out.end(), caption_line_.begin(), caption_line_.end());
    } else {
      // Lines without captions carry blank-level samples of the same length.
      out.insert(out.end(), CaptionWaveform::kSamples, CaptionWaveform::kBlankLevel);
    }
    bt656::AppendCode(out, bt656::VbiCodeByte(parity, true));
  }
}

void AnalogSignalGenerator::BuildAncillary(std::uint64_t field, const FieldPlan& plan,
                                           const FieldClock& clock, const CaptionEncoder* captions,
                                           const SoundSource* sound,
                                           std::vector<std::uint8_t>& out) {
  const auto parity = static_cast<unsigned>(field & 1);
  // The packets due between this field's start and the next field's start belong to this field.
  std::uint64_t packet = AudioPacketsBy(clock.FieldStart(field));
  const std::uint64_t end = AudioPacketsBy(clock.FieldStart(field + 1));
  std::vector<std::uint8_t> user;
  for (std::uint32_t line = 0; line < plan.lines; ++line) {
    const bool caption = captions != nullptr && plan.caption_line == line;
    // Once the field's audio is all sent, a line without captions gets no bytes at all.
    if (!caption && packet == end) continue;
    const bool vbi = line >= plan.vbi_first && line < plan.vbi_first + plan.vbi_lines;
    const bool picture = line >= plan.active_first && line < plan.active_first + plan.active_lines;
    // VBI lines end with the VBI code; other lines with EAV, marked as blanking outside the
    // picture area.
    bt656::AppendCode(
        out, vbi ? bt656::VbiCodeByte(parity, true) : bt656::CodeByte(parity, !picture, true));
    if (caption) {
      const CaptionEncoder::Pair bytes = FieldCaption(*captions, field);
      // The caption packet's data is 0x80 with the field parity in bit 0, the 1-based line in the
      // field (index 20 gives 21) and the two caption bytes.
      const std::uint8_t data[] = {static_cast<std::uint8_t>(0x80 | parity),
                                   static_cast<std::uint8_t>(line + 1), bytes[0], bytes[1]};
      bt656::AppendPacket(out, bt656::kCaptionDid, bt656::kCaptionSdid, data);
    }
    // At most one packet per line: channel 0's four samples, then channel 1's, 16 bytes in all.
    if (packet < end) {
      user.clear();
      const std::uint64_t first = packet * kSamplesPerPacket;
      for (unsigned channel = 0; channel < 2; ++channel) {
        for (std::uint32_t i = 0; i < kSamplesPerPacket; ++i) {
          // Without a sound source the packet still goes out, filled with zeros.
          AppendSample(user, sound != nullptr ? sound->Sample(channel, first + i) : 0);
        }
      }
      bt656::AppendPacket(out, bt656::kAudioDid, bt656::kAudioBothChannels, user);
      ++packet;
    }
    // Each line that carries data ends with the blanking fill.
    out.insert(out.end(), std::begin(bt656::kBlankingFill), std::end(bt656::kBlankingFill));
  }
}

}  // namespace tvb::sim
