// Channel files in the DVBv5 format of the Linux DVB tools (dvbv5-scan writes them,
// dvbv5-zap reads them), written and read with libdvbv5: one entry per service, named after
// it, with the multiplex's delivery system, frequency and modulation (DVB-T: its bandwidth;
// DVB-C: its symbol rate too), the program number as the service id and, for ATSC, the virtual
// channel.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/digital_delivery.h"
#include "cli/failure.h"

namespace tvb::cli {

struct ChannelEntry {
  std::string name;
  std::uint32_t frequency = 0;  // the channel centre, Hz
  // A BDA ModulationType: 8-VSB or a QAM constellation; BDA_MOD_NOT_SET for DVB-T.
  std::int32_t modulation = 0;
  std::uint16_t program = 0;
  std::string vchannel;  // "8.1"; empty: none
  DigitalDelivery delivery = DigitalDelivery::kAtsc;
  std::uint32_t bandwidth_mhz = 0;  // DVB-T
  std::uint32_t symbol_rate = 0;    // DVB-C, symbols per second
};

class ChannelFile {
 public:
  // The entries as the file's text.
  static std::optional<Failure> Write(const std::vector<ChannelEntry>& entries, std::ostream& out);
  static std::optional<Failure> Read(const std::string& path, std::vector<ChannelEntry>* entries);
  // The entry named `name` (as the file spells it, or its virtual channel), or nothing.
  static std::optional<ChannelEntry> Find(const std::vector<ChannelEntry>& entries,
                                          const std::string& name);
};

}  // namespace tvb::cli
