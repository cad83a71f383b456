// The board's analog tuner as a TV or radio application drives it: the TV tuner filter found
// by its category and opened, the request's channel turned into a frequency with the
// country's plan, the frequency checked against the range the tuner reports for the mode, and
// the tune itself: the mode, then the frequency with the country.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cli/channel_plan.h"
#include "cli/failure.h"
#include "cli/session.h"
#include "cli/tuner_properties.h"
#include "cli/tuning_country.h"
#include "cli/tuning_request.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class AnalogTuner {
 public:
  struct Target {
    std::uint32_t mode = TunerProperties::kModeTv;
    std::uint32_t frequency = 0;  // Hz
    TuningCountry country{};
    std::string what;  // "channel 4 (67.25 MHz)" or "98.1 MHz", for messages
  };

  explicit AnalogTuner(Session& session) : session_(session) {}
  AnalogTuner(const AnalogTuner&) = delete;
  AnalogTuner& operator=(const AnalogTuner&) = delete;
  ~AnalogTuner();

  // Opens the device's TV tuner filter.
  std::optional<Failure> Open();
  // The request's country, else the tuner's when the tool knows it, else the United States.
  TuningCountry CountryFor(const TuningRequest& request);
  // The country's broadcast or cable plan.
  static std::optional<Failure> PlanFor(const TuningCountry& country, bool cable,
                                        const ChannelPlan** plan);
  // The channel or frequency of the request for `country`, without the tuner: the target's
  // frequency and text; a channel the country's plan lacks fails.
  static std::optional<Failure> Locate(const TuningRequest& request, const TuningCountry& country,
                                       Target* target);
  // The frequency the request names for `mode`, checked against the tuner's range for it.
  std::optional<Failure> Resolve(const TuningRequest& request, std::uint32_t mode, Target* target);
  // The range check alone: the tuner's range for the target's mode.
  std::optional<Failure> CheckRange(const Target& target);
  // Sets the mode, then the frequency with the country.
  std::optional<Failure> Tune(const Target& target);

  TunerProperties& properties() { return *properties_; }

 private:
  Session& session_;
  std::unique_ptr<ks::FilterHandle> filter_;
  std::unique_ptr<TunerProperties> properties_;
};

}  // namespace tvb::cli
