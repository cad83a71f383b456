// The capture loop.
#include "cli/capture_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <numeric>

#include "cli/caption_slicer.h"
#include "cli/capture_guids.h"
#include "cli/capture_properties.h"
#include "cli/crossbar_router.h"
#include "cli/filter_survey.h"
#include "cli/interrupt_guard.h"
#include "cli/video_offer.h"
#include "cli/video_standard_names.h"
#include "platform/kernel/clock.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// Name that FilterSurvey::Named looks up in Route; the first device link of the filter found under
// it becomes capture_link_.
constexpr std::string_view kCaptureFilter = "analog capture";
// Buffers kept queued on each pin: the driver fills them while the tool writes others.
constexpr std::uint32_t kQueuedBuffers = 8;
// A pin that delivers nothing for this long has stopped.
constexpr std::int64_t kSilenceMs = 2000;
// Progress is reported each time frames_ is a multiple of 10 after a loop pass, so every tenth
// frame.
constexpr std::uint64_t kProgressEvery = 10;

// Where a video KSDATAFORMAT + KS_VIDEOINFOHEADER keeps its fields.
constexpr std::size_t kFormatHeaderOffset = 64;  // the format's KS_VIDEOINFOHEADER
// Offsets inside KS_VIDEOINFOHEADER: the 64-bit AvgTimePerFrame (100 ns units) at 40, read as two
// little-endian halves, and bmiHeader.biBitCount at 62.
constexpr std::size_t kAvgTimePerFrame = 40;
constexpr std::size_t kBiBitCount = 62;
// WAVEFORMATEX after the audio format's KSDATAFORMAT.
constexpr std::size_t kWaveChannels = 66;
// nSamplesPerSec of the WAVEFORMATEX; nChannels lies just before it at 66.
constexpr std::size_t kWaveRate = 68;

// KS_VBIINFOHEADER after the VBI format's KSDATAFORMAT, and KS_VBI_FRAME_INFO's flags.
constexpr std::size_t kVbiStartLine = 64;
// KS_VBIINFOHEADER's end line and line stride. PrepareCaptionLine first checks that the format
// holds the stride's four bytes.
constexpr std::size_t kVbiEndLine = 68;
constexpr std::size_t kVbiStride = 100;
// Offset of the flags word in the VBI pin's extended frame header. Its bit 0x0001 marks a buffer
// of the first field.
constexpr std::size_t kVbiFrameFlags = 4;
constexpr std::uint32_t kVbiFlagField1 = 0x0001;
constexpr std::uint32_t kCaptionLine = 21;

// Indexes by the Kind value, so the names must stay in the enum's order: kVideo 0, kVbi 1,
// kCaption 2, kAudio 3.
std::string KindName(int kind) {
  constexpr std::array<const char*, 4> kNames = {"video", "VBI", "caption", "audio"};
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace

// Only width and height are copied, because Adjust may change the height.
CaptureRun::CaptureRun(Session& session, const CaptureCommand::Settings& settings,
                       std::ostream& standard_output, CaptureProgress& progress)
    : session_(session),
      settings_(settings),
      standard_output_(standard_output),
      progress_(progress),
      width_(settings.width),
      height_(settings.height) {
  // One Output per non-empty path, always in the order video, VBI, caption, audio. Loop paces on
  // the first of them, and Connect relies on a VBI output being connected before the caption
  // output.
  const std::pair<Kind, const std::string*> wanted[] = {{Kind::kVideo, &settings.video},
                                                        {Kind::kVbi, &settings.vbi},
                                                        {Kind::kCaption, &settings.cc},
                                                        {Kind::kAudio, &settings.audio}};
  for (const auto& [kind, path] : wanted) {
    if (path->empty()) continue;
    auto output = std::make_unique<Output>();
    output->kind = kind;
    output->path = *path;
    outputs_.push_back(std::move(output));
  }
}

// Each step runs only while no earlier one failed, so the first failure is the one returned.
// Finish always runs to stop the pins and finalise the files. Empty files are removed after any
// failure, including one from Finish.
std::optional<Failure> CaptureRun::Run() {
  std::optional<Failure> failure = Route();
  if (!failure) failure = Tune();
  if (!failure) failure = OpenFilter();
  if (!failure) failure = Adjust();
  // The pins are read once, and every Connect call gets the same list; a pin's position in it is
  // used as its id.
  std::vector<ks::PinInfo> pins;
  if (!failure) {
    const NTSTATUS status = filter_->GetPins(&pins);
    if (!NT_SUCCESS(status)) failure = Failure{"cannot read the capture filter's pins", status};
  }
  for (auto& output : outputs_) {
    if (!failure) failure = Connect(*output, pins);
  }
  if (!failure) failure = Start();
  if (!failure) failure = Loop();
  std::optional<Failure> finished = Finish();
  if (failure || finished) RemoveEmptyFiles();
  return failure ? failure : finished;
}

// Only outputs with a file of their own are checked, so standard output is never touched. A size
// that cannot be read leaves the file in place, and errors from the removal are ignored.
void CaptureRun::RemoveEmptyFiles() const {
  for (const auto& output : outputs_) {
    if (!output->file) continue;
    std::error_code error;
    if (std::filesystem::file_size(output->path, error) == 0 && !error) {
      std::filesystem::remove(output->path, error);
    }
  }
}

// The capture filter's link is looked up even without an input to route. If no filter has that
// name the link stays empty, and OpenFilter then reports it.
std::optional<Failure> CaptureRun::Route() {
  const FilterSurvey survey(session_.client(), session_.instance_id());
  if (const SurveyedFilter* capture = survey.Named(kCaptureFilter)) {
    capture_link_ = capture->links.front();
  }
  if (settings_.input.empty()) return std::nullopt;
  return CrossbarRouter::RouteOnDevice(session_, settings_.input);
}

// Without a tuning request nothing happens. Otherwise the tuner opens, resolves the request and
// the mode into a target, then tunes. tuner_ is kept until Finish releases it, after the filter is
// closed.
std::optional<Failure> CaptureRun::Tune() {
  if (!settings_.tuning.Tunes()) return std::nullopt;
  tuner_ = std::make_unique<AnalogTuner>(session_);
  AnalogTuner::Target target;
  if (auto failure = tuner_->Open()) return failure;
  if (auto failure = tuner_->Resolve(settings_.tuning, settings_.tuner_mode, &target)) {
    return failure;
  }
  return tuner_->Tune(target);
}

// Runs after OpenFilter, since it talks to *filter_. It runs before the pins connect, so the
// height chosen here is the one VideoFormat asks for.
std::optional<Failure> CaptureRun::Adjust() {
  CaptureProperties properties(*filter_);
  if (settings_.tuning.standard) {
    const NTSTATUS status = properties.SetStandard(*settings_.tuning.standard);
    if (!NT_SUCCESS(status)) {
      return Failure{"the video decoder did not take the standard " +
                         VideoStandardName(*settings_.tuning.standard),
                     status};
    }
  }
  for (const auto& [name, percent] : settings_.picture) {
    // The optional is dereferenced without a check, so each name in settings_.picture is expected
    // to be one of kControls' names.
    const std::uint32_t id = CaptureProperties::FindControl(name)->id;
    CaptureProperties::Range range;
    NTSTATUS status = properties.GetProcAmpRange(id, &range);
    // The percent is mapped onto the range the filter reports. For example, 50 in 0..255 sets 128.
    // A range that cannot be read fails the control just as a refused set does.
    if (NT_SUCCESS(status)) status = properties.SetProcAmp(id, range.FromPercent(percent));
    if (!NT_SUCCESS(status)) return Failure{"the capture filter did not set the " + name, status};
  }
  // A filter without the decoder's status keeps the 525-line default.
  CaptureProperties::DecoderStatus decoder;
  // Only without an explicit size, and only when the status reads back, does a 625-line decoder
  // switch the height to 576. Width and the 525-line height stay as the settings gave them.
  if (!settings_.size_given && NT_SUCCESS(properties.GetDecoderStatus(&decoder)) &&
      decoder.lines == 625) {
    height_ = 576;
  }
  return std::nullopt;
}

std::optional<Failure> CaptureRun::OpenFilter() {
  if (capture_link_.empty()) {
    return Failure{"board " + session_.board().board.name + " has no analog capture filter",
                   std::nullopt};
  }
  const NTSTATUS status = session_.client().OpenFilter(capture_link_, &filter_);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the analog capture filter", status};
  return std::nullopt;
}

// An output whose stream never opened gets its bytes from another output's pin, so it has no pin
// to run. The files are created only after every pin runs, so a start failure leaves no new file.
std::optional<Failure> CaptureRun::Start() {
  for (auto& output : outputs_) {
    if (!output->stream.open()) continue;  // fed by another output's pin
    const NTSTATUS status = output->stream.Run();
    if (!NT_SUCCESS(status)) {
      return Failure{"cannot run the " + KindName(static_cast<int>(output->kind)) + " pin", status};
    }
  }
  for (auto& output : outputs_) {
    if (auto failure = OpenOutput(*output)) return failure;
  }
  return std::nullopt;
}

std::optional<Failure> CaptureRun::OpenOutput(Output& output) {
  // The output named by Command::kStandardOutput writes to the stream given to the constructor.
  // Any other path is created or truncated as a binary file.
  if (output.path == Command::kStandardOutput) {
    output.out = &standard_output_;
  } else {
    output.file = std::make_unique<std::ofstream>(output.path, std::ios::binary | std::ios::trunc);
    if (!*output.file) return Failure{"cannot create " + output.path, std::nullopt};
    output.out = output.file.get();
  }
  const std::vector<std::uint8_t>& format = output.format;
  if (output.kind == Kind::kVideo) {
    // AvgTimePerFrame is rebuilt from its low and high 32-bit words.
    const std::int64_t frame_time =
        static_cast<std::int64_t>(ks::LoadLe32(format, kFormatHeaderOffset + kAvgTimePerFrame)) |
        static_cast<std::int64_t>(ks::LoadLe32(format, kFormatHeaderOffset + kAvgTimePerFrame + 4))
            << 32;
    // NTSC's 333667 stands for 1001/30000 s.
    std::uint32_t numerator = 30000;
    std::uint32_t denominator = 1001;
    // Any other positive frame time becomes 10^7/frame_time in lowest terms. For example, 400000
    // gives gcd 400000, so 25/1. Zero or a negative value keeps 30000/1001.
    if (frame_time > 0 && frame_time != 333667) {
      const std::int64_t gcd = std::gcd(std::int64_t{10000000}, frame_time);
      numerator = static_cast<std::uint32_t>(10000000 / gcd);
      denominator = static_cast<std::uint32_t>(frame_time / gcd);
    }
    // The Y4M layout follows the requested format: "y8" gives kY8, any other gives kUyvy.
    const auto layout =
        settings_.format == "y8" ? Y4mWriter::Layout::kY8 : Y4mWriter::Layout::kUyvy;
    output.y4m =
        std::make_unique<Y4mWriter>(*output.out, layout, width_, height_, numerator, denominator);
  } else if (output.kind == Kind::kCaption) {
    output.caption_writer = CaptionWriter::For(output.path, *output.out);
  } else if (output.kind == Kind::kAudio) {
    // nChannels is read as two bytes, low byte first.
    const std::uint16_t channels =
        static_cast<std::uint16_t>(format[kWaveChannels] | format[kWaveChannels + 1] << 8);
    output.wav =
        std::make_unique<WavWriter>(*output.out, channels, ks::LoadLe32(format, kWaveRate));
  }
  return std::nullopt;
}

// Finds the first output pin with at least one data range whose category or name fits the kind.
// The audio pin is recognised by its name alone, and a pin with that name is never taken for
// video.
std::optional<std::uint32_t> CaptureRun::FindPin(Kind kind, const std::vector<ks::PinInfo>& pins) {
  const auto matches = [kind](const ks::PinInfo& pin) {
    if (pin.data_flow != ks::DataFlow::kOut || pin.data_ranges.empty()) return false;
    switch (kind) {
      case Kind::kVideo:
        return pin.category == kPinVideoCapture && pin.name != kPinAudioCaptureName;
      case Kind::kVbi:
        return pin.category == kPinVideoVbi;
      case Kind::kCaption:
        return pin.category == kPinVideoCc;
      case Kind::kAudio:
        return pin.name == kPinAudioCaptureName;
    }
    return false;
  };
  const auto it = std::find_if(pins.begin(), pins.end(), matches);
  if (it == pins.end()) return std::nullopt;
  // The position in pins is returned as the pin id.
  return static_cast<std::uint32_t>(it - pins.begin());
}

// A caption output without a caption pin first attaches to an already connected VBI output and
// opens no stream of its own. Failing that, it connects a VBI pin for itself with raw off, so only
// the caption bytes reach its file.
std::optional<Failure> CaptureRun::Connect(Output& output, const std::vector<ks::PinInfo>& pins) {
  Kind pin_kind = output.kind;
  if (output.kind == Kind::kCaption && !FindPin(Kind::kCaption, pins)) {
    // The caption bytes are on line 21 of the VBI lines: from the VBI output when there is
    // one (connected before, as it is listed first), else from a VBI pin of their own.
    for (auto& other : outputs_) {
      // A stream is open here only if that VBI output was connected earlier in this Run pass,
      // which the constructor's order ensures.
      if (other->kind == Kind::kVbi && other->stream.open()) {
        other->captions = &output;
        return std::nullopt;
      }
    }
    pin_kind = Kind::kVbi;
    output.raw = false;
    // Pointing captions at itself makes Write feed this output's VBI buffers to its own caption
    // writer.
    output.captions = &output;
  }
  const std::string name = KindName(static_cast<int>(output.kind));
  const std::optional<std::uint32_t> found = FindPin(pin_kind, pins);
  if (!found) {
    return Failure{output.kind == Kind::kCaption
                       ? "the analog capture filter has neither a caption nor a VBI pin"
                       : "the analog capture filter has no " + name + " capture pin",
                   std::nullopt};
  }
  const std::uint32_t pin_id = *found;
  std::vector<std::uint8_t>& format = output.format;
  if (output.kind == Kind::kVideo) {
    // Video agrees the requested coding and size through VideoFormat. Every other pin takes the
    // format that intersection derives from its first data range.
    if (auto failure = VideoFormat(pin_id, pins[pin_id], &format)) return failure;
  } else {
    const NTSTATUS status =
        CaptureStream::Intersect(*filter_, pin_id, pins[pin_id].data_ranges.front(), &format);
    if (!NT_SUCCESS(status)) return Failure{"no " + name + " format agreed with the pin", status};
  }
  // Connects the pin with the agreed format and 8 buffers kept queued.
  const NTSTATUS status = output.stream.Open(*filter_, pin_id, format, kQueuedBuffers);
  if (!NT_SUCCESS(status)) {
    // A size the intersection agreed can still be refused when the pin is connected.
    if (output.kind == Kind::kVideo && status == STATUS_NO_MATCH) {
      return Failure{"the video pin agreed the " + Picture() +
                         " but refused it at connection; it offers " +
                         VideoOffer(*filter_, pin_id, pins[pin_id]).Text(),
                     status};
    }
    return Failure{"cannot connect the " + name + " pin", status};
  }
  // Every VBI pin gets its caption line prepared. A VBI output without a caption output keeps
  // captions null, so the offsets go unused.
  if (pin_kind == Kind::kVbi) PrepareCaptionLine(output, format);

  if (output.kind == Kind::kVideo) {
    // Stride is bits per pixel × width in bytes, rounded up to a multiple of 4. For example, UYVY
    // at 16 bits and 720 wide gives 1440, while y8 at 8 bits and 718 wide gives 718, rounded up to
    // 720.
    const std::uint32_t bits = format[kFormatHeaderOffset + kBiBitCount];
    output.stride = (bits * width_ / 8 + 3) / 4 * 4;
  }
  return std::nullopt;
}

// A format too short for the stride field leaves caption_offset at 0 and line_bytes at 0.
void CaptureRun::PrepareCaptionLine(Output& vbi, std::span<const std::uint8_t> format) const {
  if (format.size() < kVbiStride + 4) return;
  const std::uint32_t start = ks::LoadLe32(format, kVbiStartLine);
  const std::uint32_t end = ks::LoadLe32(format, kVbiEndLine);
  vbi.line_bytes = ks::LoadLe32(format, kVbiStride);
  // Without line 21 among the lines (625-line systems carry no line-21 captions) the offset
  // lies past every buffer and nothing is read.
  vbi.caption_offset = start <= kCaptionLine && kCaptionLine <= end
                           ? (kCaptionLine - start) * std::size_t{vbi.line_bytes}
                           : SIZE_MAX;
}

std::optional<Failure> CaptureRun::VideoFormat(std::uint32_t pin_id, const ks::PinInfo& pin,
                                               std::vector<std::uint8_t>* format) const {
  // The failure text lists what the pin offers, so the user can pick a format it takes.
  const VideoOffer offer(*filter_, pin_id, pin);
  const std::uint32_t fourcc =
      settings_.format == "y8" ? VideoOffer::kFourccY8 : VideoOffer::kFourccUyvy;
  const NTSTATUS status = offer.Agree(fourcc, width_, height_, format);
  if (NT_SUCCESS(status)) return std::nullopt;
  return Failure{"the video pin takes no " + Picture() + "; it offers " + offer.Text(), status};
}

std::string CaptureRun::Picture() const {
  return settings_.format + " picture of " + std::to_string(width_) + "x" + std::to_string(height_);
}

// Runs until Ctrl-C, the frame count or the duration. It waits only on the primary pin, then
// empties the other pins without waiting.
std::optional<Failure> CaptureRun::Loop() {
  const InterruptGuard interrupt;
  started_ = Clock::Now();
  // Seconds become units of 10^7 per second, the units in which Clock::Now() − started_ is
  // compared: 2.5 s gives 25000000. A duration of zero means no time limit.
  const auto duration = static_cast<std::int64_t>(std::llround(settings_.duration * 1e7));
  // The first output paces the capture: the video pin when there is one.
  Output& primary = *outputs_.front();
  while (!InterruptGuard::Requested()) {
    if (settings_.frames != 0 && frames_ >= settings_.frames) break;
    if (duration != 0 && Clock::Now() - started_ >= duration) break;
    // When frames_ reaches unplug_after, the session's SurpriseRemove is invoked. A pin failure
    // after it goes to Lost, which checks whether the capture interface is gone.
    if (settings_.unplug_after != 0 && frames_ == settings_.unplug_after) {
      session_.SurpriseRemove();
    }
    std::span<const std::uint8_t> data;
    NTSTATUS status = primary.stream.Next(Timeout::RelativeMs(kSilenceMs), &data);
    // STATUS_TIMEOUT counts as a success code for NT_SUCCESS, so it must be tested on its own to
    // end the capture after 2 s of silence.
    if (status == STATUS_TIMEOUT || !NT_SUCCESS(status)) return Lost(primary, status);
    // An empty buffer (a frame the driver could not fill) is no frame.
    if (!data.empty()) {
      if (!Write(primary, data)) return Failure{"cannot write " + primary.path, std::nullopt};
      ++frames_;
    }
    // The buffer goes back to the driver only after its bytes are written, whether or not it held
    // a frame.
    status = primary.stream.Requeue();
    if (!NT_SUCCESS(status)) return Lost(primary, status);
    if (auto failure = Drain(primary)) return failure;
    // Drops are those of the primary pin only.
    if (frames_ % kProgressEvery == 0) {
      progress_.Update(frames_, Drops(primary), Clock::Now() - started_);
    }
  }
  return std::nullopt;
}

// VBI buffers with an attached caption output give their caption pair first. For a caption output
// reading its own VBI pin, raw is off, so nothing else is written.
bool CaptureRun::Write(Output& output, std::span<const std::uint8_t> data) {
  if (output.captions != nullptr && !WriteCaptions(output, data)) return false;
  if (!output.raw) return true;
  bool written = true;
  if (output.y4m) {
    written = output.y4m->WriteFrame(data, output.stride);
  } else if (output.wav) {
    written = output.wav->Write(data);
  } else if (output.caption_writer) {
    // The caption pin's buffers: one pair each.
    for (std::size_t i = 0; written && i + 1 < data.size(); i += 2) {
      written = WriteCaption(output, CaptionWriter::Pair{data[i], data[i + 1]});
    }
  } else {
    output.out->write(reinterpret_cast<const char*>(data.data()),
                      static_cast<std::streamsize>(data.size()));
  }
  // A player reading standard output shows each buffer as it comes.
  if (output.out == &standard_output_) output.out->flush();
  return written && static_cast<bool>(*output.out);
}

bool CaptureRun::WriteCaptions(Output& vbi, std::span<const std::uint8_t> data) {
  // Each VBI buffer holds one field; the caption channel that matters is the first field's.
  const std::span<const std::uint8_t> info = vbi.stream.extended_header();
  if (info.size() >= kVbiFrameFlags + 4 &&
      (ks::LoadLe32(info, kVbiFrameFlags) & kVbiFlagField1) == 0) {
    return true;
  }
  if (vbi.caption_offset >= data.size() || data.size() - vbi.caption_offset < vbi.line_bytes) {
    return true;
  }
  // The slicer's optional pair goes to WriteCaption, which still counts a frame when the line
  // carried no pair.
  return WriteCaption(*vbi.captions,
                      CaptionSlicer::Slice(data.subspan(vbi.caption_offset, vbi.line_bytes)));
}

bool CaptureRun::WriteCaption(Output& captions, std::optional<CaptionWriter::Pair> pair) {
  // The counter advances before the check, so frames without a pair keep the timing of the later
  // pairs.
  const std::uint64_t frame = captions.caption_frames++;
  if (!pair) return true;
  const bool written = captions.caption_writer->Write(frame, *pair);
  if (captions.out == &standard_output_) captions.out->flush();
  return written;
}

// Timeout{0} only polls. STATUS_TIMEOUT means the pin has nothing ready, which ends that output's
// turn, and each buffer taken is written and requeued before the next.
std::optional<Failure> CaptureRun::Drain(Output& primary) {
  for (auto& output : outputs_) {
    if (output.get() == &primary || !output->stream.open()) continue;
    for (;;) {
      std::span<const std::uint8_t> data;
      NTSTATUS status = output->stream.Next(Timeout{0}, &data);
      if (status == STATUS_TIMEOUT) break;
      if (!NT_SUCCESS(status)) return Lost(*output, status);
      if (!Write(*output, data)) return Failure{"cannot write " + output->path, std::nullopt};
      status = output->stream.Requeue();
      if (!NT_SUCCESS(status)) return Lost(*output, status);
    }
  }
  return std::nullopt;
}

std::optional<Failure> CaptureRun::Lost(const Output& output, NTSTATUS status) const {
  // Removal is checked first, so a failure or silence after the board went away is reported as the
  // removal.
  if (Removed()) return Failure{"the board was removed during the capture", std::nullopt};
  const std::string name = KindName(static_cast<int>(output.kind));
  if (status == STATUS_TIMEOUT) {
    // Silence is reported with STATUS_IO_TIMEOUT rather than the success-coded STATUS_TIMEOUT.
    return Failure{
        "the " + name + " pin delivered nothing for " + std::to_string(kSilenceMs / 1000) + " s",
        STATUS_IO_TIMEOUT};
  }
  return Failure{"the " + name + " pin failed", status};
}

// As an application learns it: the capture filter's device interface went away.
bool CaptureRun::Removed() const {
  // The board counts as removed unless an enabled capture interface still has the link this
  // capture opened.
  for (const ks::DeviceInterfaceInfo& info :
       session_.client().EnumerateInterfaces(ks::KSCATEGORY_CAPTURE)) {
    if (info.symbolic_link == capture_link_ && info.enabled) return false;
  }
  return true;
}

std::uint64_t CaptureRun::Drops(Output& output) const {
  std::uint64_t drops = 0;
  // A count that cannot be read shows as 0 drops.
  return NT_SUCCESS(output.stream.DroppedFrames(&drops)) ? drops : 0;
}

// Runs after any outcome. It gives a last progress line, stops and closes every open pin, closes
// the filter, drops the tuner, then finalises every writer and file. Every output is finalised
// even after one fails, and only the first write failure is returned.
std::optional<Failure> CaptureRun::Finish() {
  if (frames_ != 0 && !outputs_.empty()) {
    progress_.Update(frames_, Drops(*outputs_.front()), Clock::Now() - started_);
  }
  progress_.Finish();
  // Stopped before the files are finalised, so that nothing arrives after.
  for (auto& output : outputs_) {
    if (!output->stream.open()) continue;
    output->stream.Stop();
    output->stream.Close();
  }
  if (filter_) filter_->Close();
  tuner_.reset();
  std::optional<Failure> failure;
  for (auto& output : outputs_) {
    // Output stays null when OpenOutput never ran for this output, which then counts as written.
    bool written = output->out == nullptr || static_cast<bool>(*output->out);
    if (output->wav) written = output->wav->Finish() && written;
    if (output->caption_writer) written = output->caption_writer->Finish() && written;
    if (output->file) {
      output->file->close();
      written = written && static_cast<bool>(*output->file);
    }
    if (!written && !failure) failure = Failure{"cannot write " + output->path, std::nullopt};
  }
  return failure;
}

}  // namespace tvb::cli
