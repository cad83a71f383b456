// What the board receives from the air: the tuner chip's tuning and the IF path decide which
// transmitter, if any, comes through. The tuner connector of the board's analog inputs then
// carries the received TV station (the video decoder locks to it and shows its picture);
// a demodulator model asks which multiplex reaches it. Nothing is received without a tuner
// chip or an air, off frequency, with a filter or sound trap for another standard, below the
// tuner's sensitivity, or with the IF demodulator set for another system.
// Thread-safe.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "sim/air.h"
#include "sim/analog_inputs.h"
#include "sim/if_demodulator_model.h"
#include "sim/receiving_tuner.h"
#include "sim/register_file.h"
#include "sim/transport_stream_generator.h"
#include "sim/transport_stream_source.h"

namespace tvb::sim {

class Reception {
 public:
  // Weakest signal the tuner chips pick up, in dBuV.
  static constexpr std::int32_t kSensitivity = 20;

  // Feeds the tuner connector of `inputs` from now until destruction. The file and the
  // inputs outlive the object.
  Reception(const RegisterFile& av_core, AnalogInputs& inputs);
  ~Reception();
  Reception(const Reception&) = delete;
  Reception& operator=(const Reception&) = delete;

  void SetAir(std::shared_ptr<const Air> air);
  std::shared_ptr<const Air> air() const;
  // The tuner chip on the board; it outlives its use here (or is replaced first).
  void SetTuner(const ReceivingTuner* tuner);
  // A .ts file that every multiplex sends instead of its own stream; empty: their own.
  void SetTransportStreamFile(const std::string& path);

  // The TV station the tuner and the IF demodulator take now.
  std::optional<AnalogStation> ReceivedStation() const;
  // The FM station the tuner's radio path and the IF demodulator take now.
  std::optional<FmStation> ReceivedFmStation() const;
  // The multiplex that reaches a demodulator set for `delivery`, through the tuner as it is
  // tuned now.
  std::optional<Multiplex> ReceivedMultiplex(Delivery delivery) const;
  // How the multiplex's stream is generated when it has no file: its services, named in the
  // tables of its delivery's system.
  static TransportStreamGenerator::Settings GeneratedStream(const Multiplex& multiplex);
  // The multiplex's transport stream: the file set above, its own file, or a generated one.
  // None, with the reason in *error, when the file cannot be played.
  std::unique_ptr<TransportStreamSource> OpenTransportStream(const Multiplex& multiplex,
                                                             std::string* error) const;

 private:
  // The air and tuner, or nothing when one is missing or the tuner takes no frequency.
  struct Tuned {
    std::shared_ptr<const Air> air;
    ReceivingTuner::Tuning tuning;
  };
  std::optional<Tuned> TunedNow() const;

  IfDemodulatorModel if_demodulator_;
  AnalogInputs& inputs_;
  mutable std::mutex mutex_;
  std::shared_ptr<const Air> air_;
  const ReceivingTuner* tuner_ = nullptr;
  std::string stream_file_;
};

}  // namespace tvb::sim
