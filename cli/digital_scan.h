// The digital half of `scan`: walks the ATSC broadcast raster with 8-VSB, or the cable raster
// with 256-QAM and 64-QAM, tuning each channel through the tuner filter's change sets and
// waiting a bounded (virtual) time for lock. Of each multiplex that locks it reads the
// modulation back from the demodulator node, the signal quality, and its services from the
// tables of its stream. The node reports the modulation the driver applied, and the QAM
// demodulators lock a multiplex of either constellation with either setting: where the
// multiplex's virtual channel table states its modulation, that one is listed.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/channel_file.h"
#include "cli/channel_plan.h"
#include "cli/digital_pairs.h"
#include "cli/failure.h"
#include "cli/service_tables.h"
#include "cli/session.h"

namespace tvb::cli {

class DigitalScan {
 public:
  struct Multiplex {
    ChannelPlan::Channel channel;  // frequency: the centre
    std::int32_t modulation = 0;   // as the demodulator node reports it
    std::uint32_t quality = 0;
    std::vector<Service> services;
  };

  DigitalScan(Session& session, bool cable) : session_(session), cable_(cable) {}

  std::optional<Failure> Run(std::vector<Multiplex>* found);
  // One channel-file entry per service.
  static std::vector<ChannelEntry> Entries(const std::vector<Multiplex>& found);

 private:
  // The services of the locked multiplex, read from the receiver's stream, and the
  // modulation its tables state, if they do.
  std::optional<Failure> ReadServices(const DigitalPair& pair, Multiplex* multiplex);

  Session& session_;
  bool cable_;
};

}  // namespace tvb::cli
