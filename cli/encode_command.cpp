// The encode command: options, the encoder's properties and the stream loop.
#include "cli/encode_command.h"

#include <array>
#include <vector>

#include "cli/analog_input_options.h"
#include "cli/analog_tuner.h"
#include "cli/crossbar_router.h"
#include "cli/filter_survey.h"
#include "cli/interrupt_guard.h"
#include "cli/picture_counter.h"
#include "cli/transport_capture.h"
#include "cli/tuning_options.h"
#include "encoder/encoder_filter.h"
#include "encoder/encoder_properties.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

namespace {

// Matched against SurveyedFilter::Name(), the display name of the filter's reference.
constexpr std::string_view kEncoderFilter = "MPEG encoder";
// The encoder's output comes after its start-up and the multiplexer's delay.
constexpr std::int64_t kSilenceMs = 5000;

// One u32 property of the encoder filter.
std::optional<Failure> SetProperty(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                                   std::span<std::uint8_t> data, const std::string& what) {
  // The request is a plain filter property set, not a node one; the returned byte count is not
  // used.
  const std::vector<std::uint8_t> request = ks::RequestBytes(set, id, ks::KSPROPERTY_TYPE_SET);
  std::size_t returned = 0;
  const NTSTATUS status = filter.Property(request, data, &returned);
  if (!NT_SUCCESS(status)) return Failure{"the encoder did not take the " + what, status};
  return std::nullopt;
}

std::optional<Failure> SetWord(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                               std::uint32_t value, const std::string& what) {
  std::array<std::uint8_t, 4> data{};
  ks::StoreLe32(data, 0, value);
  return SetProperty(filter, set, id, data, what);
}

// The settings through the encoder filter's properties, as an application sets them.
std::optional<Failure> Configure(ks::FilterHandle& filter,
                                 const EncodeCommand::Settings& settings) {
  // The bit-rate structure is read and written only when one of its three options was given;
  // otherwise the encoder keeps its whole rate setting, mode included.
  if (settings.bit_rate != 0 || settings.peak_bit_rate != 0 || settings.variable) {
    // Current values first, so that an option left out keeps the encoder's.
    std::array<std::uint8_t, EncoderProperties::kBitRateSize> rates{};
    const std::vector<std::uint8_t> get = ks::RequestBytes(
        kEncoderControlPropertySet, EncoderProperties::kBitRate, ks::KSPROPERTY_TYPE_GET);
    std::size_t returned = 0;
    const NTSTATUS status = filter.Property(get, rates, &returned);
    if (!NT_SUCCESS(status)) return Failure{"cannot read the encoder's bit rate", status};
    // Offset 4 holds the average rate; without --bitrate, the value read back is written again
    // unchanged.
    const std::uint32_t average =
        settings.bit_rate != 0 ? settings.bit_rate : ks::LoadLe32(rates, 4);
    // The mode word at offset 0 is 0 for variable and 1 for constant, so giving only --bitrate
    // also switches a variable-rate encoder to constant.
    ks::StoreLe32(rates, 0, settings.variable ? 0 : 1);
    ks::StoreLe32(rates, 4, average);
    // The peak defaults to the average: --vbr --bitrate 6000000 sends a peak of 6000000 as well.
    ks::StoreLe32(rates, 8, settings.peak_bit_rate != 0 ? settings.peak_bit_rate : average);
    if (auto failure = SetProperty(filter, kEncoderControlPropertySet, EncoderProperties::kBitRate,
                                   rates, "bit rate")) {
      return failure;
    }
  }
  if (settings.gop) {
    // The GOP size is a single byte; the 1 to 255 range on --gop keeps this cast from truncating.
    std::array<std::uint8_t, 1> gop = {static_cast<std::uint8_t>(*settings.gop)};
    if (auto failure = SetProperty(filter, kEncoderControlPropertySet, EncoderProperties::kGopSize,
                                   gop, "GOP size")) {
      return failure;
    }
  }
  if (settings.anchor) {
    if (auto failure =
            SetWord(filter, kEncoderControlPropertySet, EncoderProperties::kAnchorDistance,
                    *settings.anchor, "anchor distance")) {
      return failure;
    }
  }
  // Closure is always written, so without --closed-gop the encoder is set to open GOPs even if it
  // had closed ones.
  return SetWord(filter, kEncoderControlPropertySet, EncoderProperties::kClosedGop,
                 settings.closed_gop ? 1 : 0, "GOP closure");
}

}  // namespace

EncodeCommand::EncodeCommand()
    : DeviceCommand("encode",
                    "code the analog input with the board's MPEG-2 encoder (transport stream)") {}

void EncodeCommand::AddCommandOptions(CLI::App& command) {
  AnalogInputOptions::Add(command, &settings_.input, &settings_.signal);
  command.add_option("--bitrate", settings_.bit_rate, "average bit rate (default: the encoder's)")
      ->check(CLI::Range(1'000'000, 15'000'000))
      ->type_name("BIT/S");
  command
      .add_option("--peak-bitrate", settings_.peak_bit_rate,
                  "highest bit rate of variable-rate coding (the driver keeps it within 11/10 to "
                  "3/2 of the average)")
      ->check(CLI::Range(1'000'000, 15'000'000))
      ->type_name("BIT/S");
  command.add_flag("--vbr", settings_.variable, "variable bit rate (default: constant)");
  command.add_option("--gop", settings_.gop, "pictures per GOP")
      ->check(CLI::Range(1, 255))
      ->type_name("N");
  command
      .add_option("--anchor", settings_.anchor,
                  "pictures from one I or P picture to the next (1: no B pictures)")
      ->check(CLI::Range(1, 4))
      ->type_name("M");
  command.add_flag("--closed-gop", settings_.closed_gop, "closed GOPs");
  command
      .add_option("--frames", settings_.frames,
                  "stop after this many whole pictures (default: Ctrl-C stops)")
      ->check(CLI::PositiveNumber)
      ->type_name("N");
  TuningOptions::Add(command,
                     TuningOptions::kChannel | TuningOptions::kFrequency | TuningOptions::kCountry |
                         TuningOptions::kCable,
                     &settings_.tuning);
  // The callback runs after parsing. A channel or frequency implies the tuner input: with no
  // --input given, --channel 7 routes the tuner, while --channel 7 --input composite is rejected.
  command.callback([this, &command] {
    if (!settings_.tuning.Tunes()) return;
    if (settings_.input.empty()) settings_.input = "tuner";
    if (settings_.input != "tuner") {
      throw CLI::ValidationError(command.get_name(),
                                 "--channel and --frequency need --input tuner");
    }
  });
}

std::optional<Failure> EncodeCommand::Inspect(Session& session, std::ostream& data) {
  if (auto failure = AnalogInputOptions::ShowSignal(session, settings_.signal)) return failure;
  std::string link;
  {
    const FilterSurvey survey(session.client(), session.instance_id());
    const SurveyedFilter* encoder = survey.Named(kEncoderFilter);
    if (encoder == nullptr) {
      return Failure{"board " + session.board().board.name + " has no MPEG encoder filter",
                     std::nullopt};
    }
    link = encoder->links.front();
  }
  // With no input given and no tuning asked for, the crossbar keeps its current route.
  if (!settings_.input.empty()) {
    if (auto failure = CrossbarRouter::RouteOnDevice(session, settings_.input)) return failure;
  }
  // The tuner object lives until Inspect returns, through the whole capture.
  std::optional<AnalogTuner> tuner;
  if (settings_.tuning.Tunes()) {
    tuner.emplace(session);
    AnalogTuner::Target target;
    if (auto failure = tuner->Open()) return failure;
    if (auto failure = tuner->Resolve(settings_.tuning, TunerProperties::kModeTv, &target)) {
      return failure;
    }
    if (auto failure = tuner->Tune(target)) return failure;
  }

  TransportCapture capture;
  {
    // This handle serves only to set properties and is released at the end of the block, before
    // the capture opens the same link for the output pin.
    std::unique_ptr<ks::FilterHandle> filter;
    const NTSTATUS status = session.client().OpenFilter(link, &filter);
    if (!NT_SUCCESS(status)) return Failure{"cannot open the MPEG encoder filter", status};
    if (auto failure = Configure(*filter, settings_)) return failure;
  }
  if (auto failure = capture.Start(session.client(), link, EncoderFilter::kOutputPin)) {
    return failure;
  }
  // Ctrl-C is checked once per frame, so the frame in hand is still written before the loop ends.
  const InterruptGuard interrupt;
  PictureCounter counter;
  std::optional<Failure> failure;
  bool done = false;
  while (!done && !InterruptGuard::Requested()) {
    std::span<const std::uint8_t> frame;
    const NTSTATUS status = capture.Next(Timeout::RelativeMs(kSilenceMs), &frame);
    // STATUS_TIMEOUT is a success code, so it needs its own test: five seconds with no data counts
    // as the stream having stopped.
    if (!NT_SUCCESS(status) || status == STATUS_TIMEOUT) {
      failure = Failure{"the encoder's transport stream stopped", status};
      break;
    }
    // Each frame is cut into whole transport packets; trailing bytes short of a packet are not
    // written.
    for (std::size_t offset = 0; offset + PictureCounter::kPacketSize <= frame.size() && !done;
         offset += PictureCounter::kPacketSize) {
      std::array<std::uint8_t, PictureCounter::kPacketSize> packet;
      std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(offset), packet.size(),
                  packet.begin());
      const std::optional<std::size_t> start = counter.Take(packet);
      // The picture after the last wanted one: only what comes before it goes out.
      if (settings_.frames != 0 && start && counter.pictures() > settings_.frames) {
        done = true;
        // With --frames 2, the packet where the third picture starts sets `done`. If it can be cut
        // before that start, the shortened packet is written; if not, it is dropped.
        if (!PictureCounter::CutBefore(packet, *start)) break;
      }
      data.write(reinterpret_cast<const char*>(packet.data()),
                 static_cast<std::streamsize>(packet.size()));
    }
    // Flushing per frame passes data on as it arrives and lets a write error end the loop with a
    // failure.
    data.flush();
    if (!data) failure = Failure{"cannot write the transport stream", std::nullopt};
    if (failure) break;
  }
  // Reached on every exit from the loop: interrupt, the frame limit, a stream failure or a write
  // failure.
  capture.Close();
  return failure;
}

}  // namespace tvb::cli
