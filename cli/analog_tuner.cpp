// Tuning through the TV tuner filter.
#include "cli/analog_tuner.h"

#include "cli/filter_survey.h"
#include "cli/frequency_text.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// Every mode other than FM radio is called "TV" in messages.
std::string ModeName(std::uint32_t mode) {
  return mode == TunerProperties::kModeFmRadio ? "FM" : "TV";
}

}  // namespace

// `filter_` is set only when Open succeeded, so a tuner that was never opened closes nothing.
AnalogTuner::~AnalogTuner() {
  if (filter_) filter_->Close();
}

std::optional<Failure> AnalogTuner::Open() {
  // The survey covers this session's device instance; Openable gives a filter of the TV tuner
  // category that can be opened, or nullptr.
  const FilterSurvey survey(session_.client(), session_.instance_id());
  const SurveyedFilter* tuner = survey.Openable(ks::KSCATEGORY_TVTUNER);
  if (tuner == nullptr) {
    return Failure{"board " + session_.board().board.name + " has no TV tuner filter",
                   std::nullopt};
  }
  // `properties_` is created only after the filter opens, so CheckRange, Tune and properties()
  // need a successful Open first.
  const NTSTATUS status = session_.client().OpenFilter(tuner->links.front(), &filter_);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the TV tuner filter", status};
  properties_ = std::make_unique<TunerProperties>(*filter_);
  return std::nullopt;
}

// Works before Open too: with no `properties_` the tuner is not asked, and the choice falls
// through to "us".
TuningCountry AnalogTuner::CountryFor(const TuningRequest& request) {
  if (request.country) return *request.country;
  TunerProperties::Frequency stored;
  if (properties_ && NT_SUCCESS(properties_->GetFrequency(&stored))) {
    // The stored frequency's country code counts only when TuningCountry knows it; an unknown code
    // falls back to the default.
    if (auto country = TuningCountry::OfCode(stored.country)) return *country;
  }
  return *TuningCountry::Find("us");
}

std::optional<Failure> AnalogTuner::PlanFor(const TuningCountry& country, bool cable,
                                            const ChannelPlan** plan) {
  *plan = cable ? country.cable : country.broadcast;
  // A country without the requested plan leaves `*plan` null and fails here, before any channel
  // lookup.
  if (*plan == nullptr) {
    return Failure{"no cable channel plan for " + country.Text(), std::nullopt};
  }
  return std::nullopt;
}

std::optional<Failure> AnalogTuner::Locate(const TuningRequest& request,
                                           const TuningCountry& country, Target* target) {
  target->country = country;
  // A frequency given directly skips the channel plan; the country is still recorded for Tune.
  if (request.frequency) {
    target->frequency = *request.frequency;
    target->what = FrequencyText(target->frequency);
    return std::nullopt;
  }
  const ChannelPlan* plan = nullptr;
  if (auto failure = PlanFor(country, request.cable, &plan)) return failure;
  // The channel is looked up by name in the plan, giving texts such as "channel 4 (67.25 MHz)".
  const std::optional<std::uint32_t> frequency = plan->Frequency(request.channel);
  if (!frequency) {
    return Failure{"unknown channel " + request.channel + " (not in the " +
                       std::string(plan->name()) + " plan of " + country.Text() + ")",
                   std::nullopt};
  }
  target->frequency = *frequency;
  target->what = "channel " + request.channel + " (" + FrequencyText(*frequency) + ")";
  return std::nullopt;
}

std::optional<Failure> AnalogTuner::Resolve(const TuningRequest& request, std::uint32_t mode,
                                            Target* target) {
  target->mode = mode;
  // Locate runs first, so an unknown channel fails before the tuner is asked for its range.
  if (auto failure = Locate(request, CountryFor(request), target)) return failure;
  return CheckRange(*target);
}

std::optional<Failure> AnalogTuner::CheckRange(const Target& target) {
  TunerProperties::ModeCaps caps;
  // A failed caps query for the mode is reported as the tuner lacking that mode.
  const NTSTATUS status = properties_->GetModeCaps(target.mode, &caps);
  if (!NT_SUCCESS(status)) {
    return Failure{"the tuner has no " + ModeName(target.mode) + " mode", status};
  }
  // Both bounds are inclusive: a frequency equal to the minimum or the maximum passes.
  if (target.frequency < caps.min_frequency || target.frequency > caps.max_frequency) {
    return Failure{"frequency " + FrequencyText(target.frequency) + " is outside the tuner's " +
                       ModeName(target.mode) + " range (" + FrequencyText(caps.min_frequency) +
                       " to " + FrequencyText(caps.max_frequency) + ")",
                   std::nullopt};
  }
  return std::nullopt;
}

std::optional<Failure> AnalogTuner::Tune(const Target& target) {
  // The mode is set before the frequency; if the switch fails, the frequency is left alone.
  NTSTATUS status = properties_->SetMode(target.mode);
  if (!NT_SUCCESS(status)) {
    return Failure{"the tuner did not switch to " + ModeName(target.mode) + " mode", status};
  }
  status = properties_->SetFrequency(target.frequency, target.country.code);
  if (!NT_SUCCESS(status)) return Failure{"the tuner did not tune " + target.what, status};
  return std::nullopt;
}

}  // namespace tvb::cli
