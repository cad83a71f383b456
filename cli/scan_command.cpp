// The channel scan.
#include "cli/scan_command.h"

#include <memory>
#include <string>

#include "cli/analog_tuner.h"
#include "cli/capture_properties.h"
#include "cli/crossbar_router.h"
#include "cli/digital_scan.h"
#include "cli/filter_survey.h"
#include "cli/frequency_text.h"
#include "cli/modulation_names.h"
#include "cli/text_table.h"
#include "cli/tuning_options.h"
#include "cli/tv_audio_properties.h"
#include "cli/video_standard_names.h"
#include "platform/kernel/clock.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// The filters the scan reads besides the tuner; either may be missing.
struct ScanFilters {
  std::unique_ptr<ks::FilterHandle> capture;
  std::unique_ptr<ks::FilterHandle> tv_audio;

  // Each filter opened for the scan is closed when the scan returns, whether it ends normally or
  // with a Failure.
  ~ScanFilters() {
    if (capture) capture->Close();
    if (tv_audio) tv_audio->Close();
  }
};

// A filter the survey does not list leaves its handle empty. The scan then reports "-" for the
// columns that filter would give.
void OpenScanFilters(Session& session, ScanFilters* filters) {
  const FilterSurvey survey(session.client(), session.instance_id());
  if (const SurveyedFilter* capture = survey.Named("analog capture")) {
    session.client().OpenFilter(capture->links.front(), &filters->capture);
  }
  if (const SurveyedFilter* audio = survey.Openable(ks::KSCATEGORY_TVAUDIO)) {
    session.client().OpenFilter(audio->links.front(), &filters->tv_audio);
  }
}

}  // namespace

ScanCommand::ScanCommand()
    : DeviceCommand("scan",
                    "scan the channels of a country's plan for analog TV stations (a table)") {}

void ScanCommand::AddCommandOptions(CLI::App& command) {
  TuningOptions::Add(command,
                     TuningOptions::kCountry | TuningOptions::kCable | TuningOptions::kStandard,
                     &request_);
  command.add_flag("--all", all_, "list every channel of the plan, with or without a station");
  CLI::Option* digital =
      command.add_flag("--digital", digital_,
                       "scan the digital receiver's raster for multiplexes: ATSC broadcast (with "
                       "--cable: ATSC cable), European DVB-T or DVB-C; -o FILE writes their "
                       "services as a DVBv5 channel file");
  // The digital options need --digital.
  const std::size_t before = command.get_options().size();
  // Every option DigitalOptions adds comes after the first `before` options. Each of those options
  // is marked as needing --digital, so CLI11 rejects them on an analog scan.
  DigitalOptions::Add(command, &digital_options_);
  const std::vector<CLI::Option*> options = command.get_options();
  for (std::size_t i = before; i < options.size(); ++i) options[i]->needs(digital);
}

std::optional<Failure> ScanCommand::Inspect(Session& session, std::ostream& data) {
  // A digital scan neither opens the analog tuner nor routes the crossbar.
  if (digital_) return ScanDigital(session, data);
  AnalogTuner tuner(session);
  if (auto failure = tuner.Open()) return failure;
  const TuningCountry country = tuner.CountryFor(request_);
  const ChannelPlan* plan = nullptr;
  // With --cable the country's cable plan is used instead of its broadcast plan. A country without
  // such a plan ends the scan with a Failure.
  if (auto failure = AnalogTuner::PlanFor(country, request_.cable, &plan)) return failure;
  // The driver tunes only while the tuner input is routed.
  if (auto failure = CrossbarRouter::RouteOnDevice(session, "tuner")) return failure;
  ScanFilters filters;
  OpenScanFilters(session, &filters);

  TunerProperties::ModeCaps caps;
  // The TV mode's frequency range and settling time apply to every channel of the plan.
  NTSTATUS status = tuner.properties().GetModeCaps(TunerProperties::kModeTv, &caps);
  if (!NT_SUCCESS(status)) return Failure{"the tuner has no TV mode", status};

  TextTable table(0);
  table.Add({"CHANNEL", "FREQUENCY", "STANDARD", "LOCK", "SIGNAL", "AUDIO"});
  std::size_t found = 0;
  for (const ChannelPlan::Channel& channel : plan->Channels()) {
    AnalogTuner::Target target;
    target.frequency = channel.frequency;
    target.country = country;
    target.what = "channel " + channel.name;
    // Channels the tuner cannot reach are no stations.
    if (channel.frequency < caps.min_frequency || channel.frequency > caps.max_frequency) continue;
    // A tuning Failure ends the whole scan rather than skipping the channel.
    if (auto failure = tuner.Tune(target)) return failure;
    std::string standard = "-";
    std::string lock = "-";
    std::string audio = "-";
    bool station = false;
    if (filters.capture) {
      CaptureProperties capture(*filters.capture);
      // The requested standard is set before the settling delay, so the decoder has the whole
      // delay to lock on that standard.
      if (request_.standard) capture.SetStandard(*request_.standard);
    }
    Clock::Delay(Timeout::RelativeMs(caps.settling_ms));
    TunerProperties::Status tuned;
    status = tuner.properties().GetStatus(&tuned);
    if (!NT_SUCCESS(status)) return Failure{"cannot read the tuner status", status};
    // Signal strength decides alone only when the decoder status cannot be read. When it can, the
    // lock overrides it. For example, strength 30 without lock is no station.
    station = tuned.signal_strength != 0;
    if (filters.capture) {
      CaptureProperties capture(*filters.capture);
      CaptureProperties::DecoderStatus decoder;
      if (NT_SUCCESS(capture.GetDecoderStatus(&decoder))) {
        lock = decoder.locked ? "yes" : "no";
        station = decoder.locked;
      }
      std::uint32_t value = 0;
      if (NT_SUCCESS(capture.GetStandard(&value))) standard = VideoStandardName(value);
    }
    if (filters.tv_audio) {
      std::uint32_t modes = 0;
      if (NT_SUCCESS(TvAudioProperties(*filters.tv_audio).GetAvailableModes(&modes))) {
        audio = TvAudioProperties::ModeText(modes);
      }
    }
    // `found` counts only stations. With --all, channels without a station still get a row.
    if (station) ++found;
    if (!station && !all_) continue;
    table.Add({channel.name, FrequencyText(channel.frequency), standard, lock,
               std::to_string(tuned.signal_strength), audio});
  }
  data << "Analog stations of " << country.Text() << ", " << plan->name() << " plan: " << found
       << " found\n";
  table.Write(data);
  return std::nullopt;
}

std::optional<Failure> ScanCommand::ScanDigital(Session& session, std::ostream& data) {
  DigitalScan scan(session, request_.cable, digital_options_);
  std::vector<DigitalScan::Multiplex> found;
  if (auto failure = scan.Run(&found)) return failure;
  // With -o FILE, `data` is that file, and it gets the DVBv5 channel file instead of the table.
  if (output() != kStandardOutput) return ChannelFile::Write(DigitalScan::Entries(found), data);
  const DigitalDelivery delivery = scan.delivery();
  TextTable table(0);
  switch (delivery) {
    case DigitalDelivery::kAtsc:
      table.Add({"CHANNEL", "FREQUENCY", "MODULATION", "QUALITY", "PROGRAM", "VCHANNEL", "NAME"});
      break;
    case DigitalDelivery::kDvbT:
      table.Add({"CHANNEL", "FREQUENCY", "BANDWIDTH", "QUALITY", "PROGRAM", "NAME"});
      break;
    case DigitalDelivery::kDvbC:
      table.Add(
          {"CHANNEL", "FREQUENCY", "MODULATION", "SYMBOL RATE", "QUALITY", "PROGRAM", "NAME"});
      break;
  }
  // Rows are one per service, so a multiplex with three services takes three rows and a multiplex
  // without services takes none. The count in the heading is of multiplexes.
  for (const DigitalScan::Multiplex& multiplex : found) {
    for (const Service& service : multiplex.services) {
      std::vector<std::string> row = {multiplex.channel.name,
                                      FrequencyText(multiplex.channel.frequency)};
      switch (delivery) {
        case DigitalDelivery::kAtsc:
          row.push_back(ModulationName(multiplex.modulation));
          break;
        case DigitalDelivery::kDvbT:
          row.push_back(std::to_string(multiplex.bandwidth_mhz) + " MHz");
          break;
        case DigitalDelivery::kDvbC:
          row.push_back(ModulationName(multiplex.modulation));
          // The symbol rate is shown in thousands, truncated. For example, 6900000 becomes "6900
          // kS/s".
          row.push_back(std::to_string(multiplex.symbol_rate / 1000) + " kS/s");
          break;
      }
      row.push_back(std::to_string(multiplex.quality));
      row.push_back(std::to_string(service.program));
      if (delivery == DigitalDelivery::kAtsc) {
        // Only ATSC tables carry a virtual channel, so only that table has the VCHANNEL column.
        row.push_back(service.vchannel.empty() ? "-" : service.vchannel);
      }
      row.push_back(service.name.empty() ? "-" : service.name);
      table.Add(row);
    }
  }
  data << "Digital multiplexes of the " << scan.RasterName() << " raster: " << found.size()
       << " found\n";
  table.Write(data);
  return std::nullopt;
}

}  // namespace tvb::cli
