// Deciding what comes through the tuner and the IF path.
#include "sim/reception.h"

#include "sim/transport_stream_file.h"
#include "sim/transport_stream_generator.h"

namespace tvb::sim {
namespace {

using Group = ReceivingTuner::Group;

// Whether the chip's sound trap is set for the station's system; an unknown setting lets
// everything through.
bool GroupTakes(Group group, AnalogStandard standard) {
  switch (group) {
    case Group::kUnknown:
      return true;
    case Group::kM:
      return LayoutOf(standard).width_mhz == 6;
    case Group::kBg:
      return standard == AnalogStandard::kPalBg || standard == AnalogStandard::kSecamBg;
    case Group::kI:
      return standard == AnalogStandard::kPalI;
    case Group::kDkl:
      return standard == AnalogStandard::kPalDk || standard == AnalogStandard::kSecamDk ||
             standard == AnalogStandard::kSecamL;
  }
  return false;
}

// A 6 MHz channel needs the 6 MHz filter; a 7 or 8 MHz one a filter of 7 or 8 MHz.
bool FilterTakes(std::uint32_t bandwidth_mhz, std::uint32_t channel_mhz) {
  return channel_mhz == 6 ? bandwidth_mhz == 6 : bandwidth_mhz >= 7;
}

}  // namespace

Reception::Reception(const RegisterFile& av_core, AnalogInputs& inputs)
    : if_demodulator_(av_core), inputs_(inputs) {
  inputs_.SetTunerFeed([this]() -> AnalogInputs::TunerOutput {
    if (const std::optional<AnalogStation> station = ReceivedStation()) {
      return {station->standard, station->audio};
    }
    if (const std::optional<FmStation> radio = ReceivedFmStation()) {
      return {std::nullopt, radio->audio};
    }
    return {};
  });
}

Reception::~Reception() {
  inputs_.SetTunerFeed(nullptr);
}

void Reception::SetAir(std::shared_ptr<const Air> air) {
  std::lock_guard guard(mutex_);
  air_ = std::move(air);
}

std::shared_ptr<const Air> Reception::air() const {
  std::lock_guard guard(mutex_);
  return air_;
}

void Reception::SetTuner(const ReceivingTuner* tuner) {
  std::lock_guard guard(mutex_);
  tuner_ = tuner;
}

void Reception::SetTransportStreamFile(const std::string& path) {
  std::lock_guard guard(mutex_);
  stream_file_ = path;
}

// The lock is not held while the chip and the core's registers are read: the decoder's
// status read comes here with the core's lock held.
std::optional<Reception::Tuned> Reception::TunedNow() const {
  std::shared_ptr<const Air> air;
  const ReceivingTuner* tuner = nullptr;
  {
    std::lock_guard guard(mutex_);
    air = air_;
    tuner = tuner_;
  }
  if (!air || tuner == nullptr) return std::nullopt;
  const ReceivingTuner::Tuning tuning = tuner->State();
  if (!tuning.powered || !tuning.tuned) return std::nullopt;
  return Tuned{std::move(air), tuning};
}

std::optional<AnalogStation> Reception::ReceivedStation() const {
  const std::optional<Tuned> tuned = TunedNow();
  if (!tuned) return std::nullopt;
  const ReceivingTuner::Tuning& tuning = tuned->tuning;
  if (tuning.path == ReceivingTuner::Path::kDigital || tuning.digital_filter) {
    return std::nullopt;
  }
  if (tuning.bandwidth_mhz < 6 || tuning.bandwidth_mhz > 8) return std::nullopt;
  // The tuner expects the picture carrier where a channel as wide as its filter has it. A
  // filter of B's 7 MHz raster takes a G channel and one of G's 8 MHz raster a B channel: the
  // carriers lie where it expects them, only the channel centres differ.
  const std::uint32_t carrier = tuning.frequency - CarrierToCentre(tuning.bandwidth_mhz);
  const AnalogStation* station = tuned->air->AnalogStationNear(carrier, ReceivingTuner::kTvPullIn);
  if (station == nullptr || station->level < kSensitivity) return std::nullopt;
  if (!FilterTakes(tuning.bandwidth_mhz, station->Layout().width_mhz) ||
      !GroupTakes(tuning.group, station->standard) ||
      !if_demodulator_.Passes(station->standard, tuning.inverted)) {
    return std::nullopt;
  }
  return *station;
}

std::optional<FmStation> Reception::ReceivedFmStation() const {
  const std::optional<Tuned> tuned = TunedNow();
  if (!tuned || !tuned->tuning.radio || !if_demodulator_.Radio()) return std::nullopt;
  const std::uint32_t carrier = tuned->tuning.frequency - tuned->tuning.radio_carrier_below;
  const FmStation* station = tuned->air->FmStationNear(carrier, ReceivingTuner::kRadioPullIn);
  if (station == nullptr || station->level < kSensitivity) return std::nullopt;
  return *station;
}

std::optional<Multiplex> Reception::ReceivedMultiplex(Delivery delivery) const {
  const std::optional<Tuned> tuned = TunedNow();
  if (!tuned || tuned->tuning.path == ReceivingTuner::Path::kAnalog) return std::nullopt;
  const Multiplex* multiplex =
      tuned->air->MultiplexNear(tuned->tuning.frequency, delivery, ReceivingTuner::kDigitalPullIn);
  if (multiplex == nullptr || multiplex->level < kSensitivity ||
      tuned->tuning.bandwidth_mhz < multiplex->bandwidth_mhz) {
    return std::nullopt;
  }
  return *multiplex;
}

std::unique_ptr<TransportStreamSource> Reception::OpenTransportStream(const Multiplex& multiplex,
                                                                      std::string* error) const {
  std::string path;
  {
    std::lock_guard guard(mutex_);
    path = stream_file_;
  }
  if (path.empty()) path = multiplex.transport_stream.string();
  if (!path.empty()) return TransportStreamFile::Open(path, error);
  return std::make_unique<TransportStreamGenerator>(GeneratedStream(multiplex));
}

TransportStreamGenerator::Settings Reception::GeneratedStream(const Multiplex& multiplex) {
  using Tables = TransportStreamGenerator::Tables;
  TransportStreamGenerator::Settings settings;
  settings.services = multiplex.services;
  settings.name = multiplex.service_name.empty() ? multiplex.name : multiplex.service_name;
  switch (multiplex.delivery) {
    case Delivery::kVsb8:
      settings.tables = Tables::kAtscTerrestrial;
      settings.modulation_mode = 0x04;
      break;
    case Delivery::kQam64:
      settings.tables = Tables::kAtscCable;
      settings.modulation_mode = 0x02;
      break;
    case Delivery::kQam256:
      settings.tables = Tables::kAtscCable;
      settings.modulation_mode = 0x03;
      break;
    case Delivery::kDvbT:
    case Delivery::kDvbC:
      settings.tables = Tables::kDvb;
      break;
  }
  return settings;
}

}  // namespace tvb::sim
