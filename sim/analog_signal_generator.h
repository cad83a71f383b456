// The analog picture as the bridge sends it: for the video decoder's format and output size
// and the signal on its input, each field as the byte streams of the bridge's three analog
// interfaces, framed in BT.656 (bt656_timing.h):
//   video      every line of the field as a timing-code pair: active lines SAV (0x80/0xC0),
//              2 x width bytes of UYVY, EAV (0x90/0xD0); every other line an empty blanking
//              pair (0xA0/0xE0 then 0xB0/0xF0);
//   VBI        the raw VBI lines (lines 10-21 / 273-284 at 525 lines, 6-23 / 319-336 at 625):
//              VBI codes with the top bit clear (0x20/0x60 ... 0x30/0x70) around 1440 8-bit
//              samples; line 21 and 284 carry the caption waveform;
//   ancillary  for each line that carries ancillary data, its end-of-line code, the packets
//              (a caption packet DID 0x91 on lines 21/284, one embedded-audio packet DID 0xBF
//              with 4 stereo samples per line until the field's samples are sent) and
//              blanking fill.
// Field k of virtual time (k even: the first field of frame k / 2) starts at k field periods
// (1001/60000 s at 525 lines, 1/50 s at 625). Without a signal on the input the decoder free-
// runs and sends black; a signal whose line count differs from the decoder's format does
// not lock and is black too. While the decoder takes the tuner, the received station (a feed)
// chooses the picture: its Y4M file, or the test pattern with its channel number, unless a
// picture was chosen for every input; a station without captions sends none.
// The embedded audio (and the PCM audio interface, through Sound) carries the test tone on
// the baseband inputs. On the tuner it carries the received TV station's sound, else the
// received FM station's (radio), each as the audio processor puts out what the station's
// carrier brings (mono, stereo, second programme; audio_processor_model.h), else the test
// tone for a signal fed into the tuner connector directly; with nothing received it is
// silent. The picture passes the decoder's picture
// controls (picture_controls.h) as its registers set them. Thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/air.h"
#include "sim/audio_processor_model.h"
#include "sim/caption_encoder.h"
#include "sim/picture_source.h"
#include "sim/sound_source.h"
#include "sim/station_sounds.h"
#include "sim/tone_generator.h"
#include "sim/video_decoder_model.h"

namespace tvb::sim {

class AnalogSignalGenerator {
 public:
  enum class Stream : std::uint8_t { kVideo, kVbi, kAncillary };

  // The field timing of a line standard, in 100-ns ticks.
  struct FieldClock {
    std::uint16_t lines = 525;         // per frame
    std::int64_t period_num = 500500;  // one field lasts period_num / period_den ticks
    std::int64_t period_den = 3;

    static FieldClock For(std::uint16_t lines);
    // The field that is being sent at `time`, and the time field `field` starts.
    std::uint64_t FieldAt(std::int64_t time) const;
    std::int64_t FieldStart(std::uint64_t field) const;
    friend bool operator==(const FieldClock&, const FieldClock&) = default;
  };

  // Where the lines of a field lie (indexes from the field's first line).
  struct FieldPlan {
    std::uint16_t lines;
    std::uint16_t vbi_first;
    std::uint16_t vbi_lines;
    std::uint16_t active_first;
    std::uint16_t active_lines;  // at full height
    std::optional<std::uint16_t> caption_line;
  };
  static FieldPlan PlanOf(std::uint16_t frame_lines, unsigned parity);

  // Embedded audio: samples per channel in one packet, and the packets due by `time`.
  static constexpr std::uint32_t kSamplesPerPacket = 4;
  static std::uint64_t AudioPacketsBy(std::int64_t time);

  // The caption bytes (odd parity) that field `field` carries when it carries captions:
  // the first field sends caption channel 1 of `station`, or of the baseband inputs' camera
  // when it is none (CaptionEncoder); the second field sends nulls.
  static CaptionEncoder::Pair CaptionBytes(const AnalogStation* station, std::uint64_t field);

  // Both models outlive the generator.
  AnalogSignalGenerator(const VideoDecoderModel& decoder, const AudioProcessorModel& audio);
  AnalogSignalGenerator(const AnalogSignalGenerator&) = delete;
  AnalogSignalGenerator& operator=(const AnalogSignalGenerator&) = delete;

  // The picture the input's signal carries; nothing restores the built-in test pattern.
  void SetPictureSource(std::unique_ptr<PictureSource> source);
  // The frames of a Y4M file as the picture; an empty path restores the test pattern. False,
  // with the reason in `error`, when the file cannot be played (the picture stays).
  bool SetPictureFile(const std::string& path, std::string* error);
  // The station the tuner input receives now, asked for each field; none: no station.
  using StationFeed = std::function<std::optional<AnalogStation>()>;
  void SetStationFeed(StationFeed feed);
  // The FM station the tuner's radio path receives now; none: no station.
  using RadioFeed = std::function<std::optional<FmStation>()>;
  void SetRadioFeed(RadioFeed feed);
  // The sound of the input now; nullptr: silence. Valid as long as the generator.
  const SoundSource* Sound();

  // The decoder's field timing now.
  FieldClock Clock() const;
  // The picture of frame `frame` that the decoder puts out to the MPEG encoder behind it,
  // rendered at `width` x `height` (UYVY) through the decoder's picture controls.
  void RenderFrame(std::uint64_t frame, std::uint32_t width, std::uint32_t height,
                   std::vector<std::uint8_t>& uyvy);
  // Appends the bytes of field `field` of `stream`, as the decoder is set up now.
  void BuildField(Stream stream, std::uint64_t field, const FieldClock& clock,
                  std::vector<std::uint8_t>& out);

 private:
  void BuildVideo(PictureSource& source, std::uint64_t field, const FieldPlan& plan, bool locked,
                  std::vector<std::uint8_t>& out);
  // `captions`: the encoder of the signal's captions; none when it carries none.
  void BuildVbi(std::uint64_t field, const FieldPlan& plan, const CaptionEncoder* captions,
                std::vector<std::uint8_t>& out);
  void BuildAncillary(std::uint64_t field, const FieldPlan& plan, const FieldClock& clock,
                      const CaptionEncoder* captions, const SoundSource* sound,
                      std::vector<std::uint8_t>& out);
  // Renders frame `frame` of `source` at the output size through the decoder's picture
  // controls, unless it is the one held already.
  void PrepareFrame(PictureSource& source, std::uint64_t frame, std::uint32_t width,
                    std::uint32_t height, bool locked, const PictureControls& controls);
  // The picture of the input now: the chosen one, or the station's own.
  PictureSource& PictureFor(const std::optional<AnalogStation>& station);
  // The feeds, while the decoder takes the tuner; none on a baseband input.
  struct Feeds {
    StationFeed station;
    RadioFeed radio;
  };
  std::optional<Feeds> TunerFeeds();
  // The sound on the tuner input, with `station` what it receives now.
  const SoundSource* TunerSound(const Feeds& feeds, const std::optional<AnalogStation>& station);

  const VideoDecoderModel& decoder_;
  const AudioProcessorModel& audio_;
  const ToneGenerator tone_;
  std::mutex mutex_;
  std::unique_ptr<PictureSource> picture_;
  bool picture_chosen_ = false;  // the picture of every input, stations' too
  StationFeed station_feed_;
  RadioFeed radio_feed_;
  StationSounds station_sounds_;
  // Each station's picture, by name and frequency, made when it is first received.
  std::map<std::pair<std::string, std::uint32_t>, std::unique_ptr<PictureSource>> stations_;
  const PictureSource* frame_source_ = nullptr;
  // The frame last rendered, with what it was rendered for.
  std::vector<std::uint8_t> frame_;
  std::optional<std::uint64_t> frame_number_;
  std::uint32_t frame_width_ = 0;
  std::uint32_t frame_height_ = 0;
  bool frame_locked_ = false;
  PictureControls frame_controls_;
  std::vector<std::uint8_t> caption_line_;  // scratch for the line-21 samples
};

}  // namespace tvb::sim
