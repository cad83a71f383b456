// The digital half of `scan`: walks the raster of the chosen receiver's delivery system, ATSC
// broadcast with 8-VSB or cable with 256-QAM and 64-QAM, European DVB-T at each channel's
// bandwidth (or the one asked for), or European DVB-C with 256-QAM and 64-QAM at the symbol
// rate asked for (or the common ones), tuning each channel through the tuner filter's change sets
// and waiting a bounded (virtual) time for lock. Of each multiplex that locks it reads the
// modulation back from the demodulator node, the signal quality, and its services from the
// tables of its stream. The node reports the modulation the driver applied, and the QAM
// demodulators lock a multiplex of either constellation with either setting: where the
// multiplex's virtual channel table states its modulation, that one is listed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/channel_file.h"
#include "cli/channel_plan.h"
#include "cli/digital_options.h"
#include "cli/digital_pairs.h"
#include "cli/failure.h"
#include "cli/service_tables.h"
#include "cli/session.h"
#include "cli/tune_attempts.h"

namespace tvb::cli {

class DigitalScan {
 public:
  struct Multiplex {
    ChannelPlan::Channel channel;  // frequency: the centre
    // As the demodulator node reports it; BDA_MOD_NOT_SET for DVB-T.
    std::int32_t modulation = 0;
    std::uint32_t quality = 0;
    std::vector<Service> services;
    DigitalDelivery delivery = DigitalDelivery::kAtsc;
    std::uint32_t bandwidth_mhz = 0;
    std::uint32_t symbol_rate = 0;  // DVB-C
  };

  // `cable` chooses ATSC's cable raster.
  DigitalScan(Session& session, bool cable, const DigitalOptions& options)
      : session_(session), cable_(cable), options_(options) {}

  // The raster scanned, once Run has chosen the pair: "ATSC broadcast", "European DVB-T", ...
  std::string RasterName() const;
  // The delivery system of the chosen pair.
  DigitalDelivery delivery() const { return pair_.delivery; }
  std::optional<Failure> Run(std::vector<Multiplex>* found);
  // One channel-file entry per service.
  static std::vector<ChannelEntry> Entries(const std::vector<Multiplex>& found);

 private:
  // The services of the locked multiplex, read from the receiver's stream, and the
  // modulation its tables state, if they do.
  std::optional<Failure> ReadServices(Multiplex* multiplex);
  // What is tried on each channel, in order.
  std::vector<TuneAttempt> Attempts() const;

  Session& session_;
  bool cable_;
  DigitalOptions options_;
  DigitalPair pair_;
};

}  // namespace tvb::cli
