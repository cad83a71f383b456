// The ATSC channel rasters: the North American broadcast and standard cable channel plans,
// with each channel's centre, where a digital multiplex sits: 1.75 MHz above the analog
// picture carrier of the same channel (broadcast 2-4 at 57/63/69 MHz, 5-6 at 79/85, 7-13 at
// 177 + 6 (n - 7), 14-69 at 473 + 6 (n - 14) MHz). Users, listings and channel files name the
// centre; the tuner filter takes an ATSC channel at its picture-carrier position, as the ATSC
// network provider passes it (the driver's modulation search tells broadcast channels by it).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/channel_plan.h"

namespace tvb::cli {

class AtscChannels {
 public:
  static constexpr std::uint32_t kCarrierToCentre = 1'750'000;
  static constexpr std::uint32_t kBandwidthMhz = 6;

  // The centre of a channel of the broadcast or the cable plan; nothing for one it lacks.
  static std::optional<std::uint32_t> Centre(std::string_view channel, bool cable);
  // Every channel of the plan in its order, by centre frequency.
  static std::vector<ChannelPlan::Channel> Raster(bool cable);
  // The frequency the tuner filter takes for the channel centred at `centre`.
  static constexpr std::uint32_t TunerFrequency(std::uint32_t centre) {
    return centre - kCarrierToCentre;
  }

 private:
  static const ChannelPlan& Plan(bool cable);
};

}  // namespace tvb::cli
