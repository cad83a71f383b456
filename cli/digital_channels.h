// The digital channel rasters: where each delivery's multiplexes sit. ATSC uses the North
// American broadcast and standard cable plans, DVB-T the western European broadcast plan (7 MHz
// channels in VHF, 8 MHz in UHF) and DVB-C the 8 MHz channels of the western European cable
// plan. A multiplex sits at its channel's centre, half a channel width above the lower edge, as
// users, listings and channel files name it: 1.75 MHz above the analog picture carrier of a
// 6 MHz channel, 2.25 MHz in a 7 MHz and 2.75 MHz in an 8 MHz one. The tuner filter takes a DVB
// multiplex at its centre and an ATSC channel at its picture-carrier position, as the ATSC
// network provider passes it (the driver's modulation search tells broadcast channels by it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/channel_plan.h"
#include "cli/digital_delivery.h"

namespace tvb::cli {

class DigitalChannels {
 public:
  static constexpr std::uint32_t kAtscCarrierToCentre = 1'750'000;

  // A channel of the raster of `delivery` (for ATSC the cable raster when `cable`): its name,
  // its centre as the frequency and its width; nothing for one the raster lacks.
  static std::optional<ChannelPlan::Channel> Find(std::string_view channel,
                                                  DigitalDelivery delivery, bool cable);
  // Every channel of the raster in its order, by centre frequency.
  static std::vector<ChannelPlan::Channel> Raster(DigitalDelivery delivery, bool cable);
  // "ATSC broadcast", "ATSC cable", "European DVB-T", "European DVB-C".
  static std::string RasterName(DigitalDelivery delivery, bool cable);
  // The frequency the tuner filter takes for the multiplex centred at `centre`.
  static constexpr std::uint32_t TunerFrequency(DigitalDelivery delivery, std::uint32_t centre) {
    return delivery == DigitalDelivery::kAtsc ? centre - kAtscCarrierToCentre : centre;
  }
  static constexpr std::uint32_t WidthMhz(const ChannelPlan::Channel& channel) {
    return channel.width / 1'000'000;
  }
};

}  // namespace tvb::cli
