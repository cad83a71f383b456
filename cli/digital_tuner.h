// A BDA tuner filter driven as a network provider drives it: a change set (start, the node
// properties of the request, commit) tunes the frequency and, when asked for one, the
// modulation; the signal statistics and the applied modulation are read back from the nodes.
// Closing the filter stops the demodulator, so the filter stays open while the stream is read.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/bda_guids.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class DigitalTuner {
 public:
  struct Request {
    std::uint32_t frequency = 0;  // Hz, as the driver takes it (DigitalChannels::TunerFrequency)
    // A BDA ModulationType; kModulationNotSet leaves the choice to the driver's search.
    std::int32_t modulation = bda::BDA_MOD_NOT_SET;
    std::uint32_t bandwidth_mhz = 6;
    std::uint32_t symbol_rate = 0;  // symbols per second (DVB-C); 0: not set
  };

  struct Signal {
    std::uint32_t strength = 0;
    std::uint32_t quality = 0;
    bool present = false;
    bool locked = false;
  };

  explicit DigitalTuner(std::unique_ptr<ks::FilterHandle> filter) : filter_(std::move(filter)) {}
  DigitalTuner(const DigitalTuner&) = delete;
  DigitalTuner& operator=(const DigitalTuner&) = delete;
  ~DigitalTuner() { Close(); }

  // One change set: start, frequency (in kHz when it is whole kHz), bandwidth, the modulation
  // and the symbol rate when they are asked for, commit.
  NTSTATUS Tune(const Request& request);
  // Polls the demodulator node's lock until it comes or `bound_ms` of (virtual) time passed.
  bool WaitForLock(std::int64_t bound_ms);
  NTSTATUS ReadLocked(bool* locked);
  NTSTATUS ReadSignal(Signal* signal);
  // The modulation the driver applied, as the demodulator node reports it.
  NTSTATUS ReadModulation(std::int32_t* modulation);
  NTSTATUS Close();

 private:
  NTSTATUS ChangeSet(std::uint32_t method);
  NTSTATUS SetNode(const ks::Guid& set, std::uint32_t id, std::uint32_t node, std::uint32_t value);
  NTSTATUS GetNode(const ks::Guid& set, std::uint32_t id, std::uint32_t node, std::uint32_t* value);

  std::unique_ptr<ks::FilterHandle> filter_;
};

}  // namespace tvb::cli
