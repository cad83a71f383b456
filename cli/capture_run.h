// One capture on a started device: the crossbar route, the capture filter with the pins the
// user asked for, the loop that writes what they deliver until the frame count, the duration
// or Ctrl-C ends it, and the finish that stops the pins and finalises every file, also after
// a failure.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "cli/analog_tuner.h"
#include "cli/caption_writer.h"
#include "cli/capture_command.h"
#include "cli/capture_progress.h"
#include "cli/capture_stream.h"
#include "cli/failure.h"
#include "cli/session.h"
#include "cli/wav_writer.h"
#include "cli/y4m_writer.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class CaptureRun {
 public:
  // `standard_output` receives the file named "-".
  CaptureRun(Session& session, const CaptureCommand::Settings& settings,
             std::ostream& standard_output, CaptureProgress& progress);
  CaptureRun(const CaptureRun&) = delete;
  CaptureRun& operator=(const CaptureRun&) = delete;

  std::optional<Failure> Run();

 private:
  enum class Kind { kVideo, kVbi, kCaption, kAudio };
  struct Output {
    Kind kind;
    std::string path;
    std::ostream* out = nullptr;
    std::unique_ptr<std::ofstream> file;
    CaptureStream stream;
    std::vector<std::uint8_t> format;  // the pin's connection format
    std::uint32_t stride = 0;          // video: bytes from line to line
    std::unique_ptr<Y4mWriter> y4m;
    std::unique_ptr<WavWriter> wav;
    // Captions: the file's writer, and the frames seen so far, which time the pairs.
    std::unique_ptr<CaptionWriter> caption_writer;
    std::uint64_t caption_frames = 0;
    // Whether the pin's bytes go to the file; not for captions read from VBI lines.
    bool raw = true;
    // VBI lines: where in a field's buffer the caption line lies, and the caption output
    // that takes the bytes read from it (none when nobody asked for captions).
    std::size_t caption_offset = 0;
    std::size_t line_bytes = 0;
    Output* captions = nullptr;
  };

  std::optional<Failure> Route();
  // With a tuning request: the tuner's mode and frequency (the crossbar already routes the
  // tuner, so that the driver tunes).
  std::optional<Failure> Tune();
  std::optional<Failure> OpenFilter();
  // The capture filter's settings before the pins connect: the video standard, the proc-amp
  // and, without --size, the height of the decoder's line count.
  std::optional<Failure> Adjust();
  std::optional<Failure> Connect(Output& output, const std::vector<ks::PinInfo>& pins);
  // Runs the pins, then creates the files with their writers: a capture that cannot start
  // leaves no new file behind.
  std::optional<Failure> Start();
  std::optional<Failure> OpenOutput(Output& output);
  // The pin of the filter that delivers `kind`, if any.
  static std::optional<std::uint32_t> FindPin(Kind kind, const std::vector<ks::PinInfo>& pins);
  // Without a caption pin, captions are read from the VBI pin's line 21.
  void PrepareCaptionLine(Output& vbi, std::span<const std::uint8_t> format) const;
  // The format of the size and coding the user asked for; when the pin refuses it, the failure
  // says what the pin offers.
  std::optional<Failure> VideoFormat(std::uint32_t pin_id, const ks::PinInfo& pin,
                                     std::vector<std::uint8_t>* format) const;
  // "y8 picture of 720x576": what the user asked for.
  std::string Picture() const;
  std::optional<Failure> Loop();
  // Writes the bytes of a buffer; false when the file failed.
  bool Write(Output& output, std::span<const std::uint8_t> data);
  // Writes the caption pair of a first field's VBI lines, when its caption line has one.
  bool WriteCaptions(Output& vbi, std::span<const std::uint8_t> data);
  // Counts a frame of the caption output and writes its pair, when it has one.
  bool WriteCaption(Output& captions, std::optional<CaptionWriter::Pair> pair);
  // Takes every buffer back from the other outputs without waiting.
  std::optional<Failure> Drain(Output& primary);
  std::optional<Failure> Lost(const Output& output, NTSTATUS status) const;
  bool Removed() const;
  std::uint64_t Drops(Output& output) const;
  std::optional<Failure> Finish();
  // After a failure: the files that received nothing are removed, so that no empty file stays.
  void RemoveEmptyFiles() const;

  Session& session_;
  const CaptureCommand::Settings& settings_;
  std::ostream& standard_output_;
  CaptureProgress& progress_;
  std::string capture_link_;
  std::unique_ptr<AnalogTuner> tuner_;
  std::unique_ptr<ks::FilterHandle> filter_;
  std::uint32_t width_;
  std::uint32_t height_;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::uint64_t frames_ = 0;
  std::int64_t started_ = 0;
};

}  // namespace tvb::cli
