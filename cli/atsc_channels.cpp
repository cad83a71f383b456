// ATSC channel centres from the analog channel plans.
#include "cli/atsc_channels.h"

namespace tvb::cli {

// The plan gives the analog picture carrier; adding 1.75 MHz gives the centre, e.g. 55.25 MHz +
// 1.75 MHz = 57 MHz for broadcast channel 2.
std::optional<std::uint32_t> AtscChannels::Centre(std::string_view channel, bool cable) {
  const std::optional<std::uint32_t> carrier = Plan(cable).Frequency(channel);
  if (!carrier) return std::nullopt;
  return *carrier + kCarrierToCentre;
}

// The plan's channels are copied, so only the copies are shifted to their centres; names and order
// stay.
std::vector<ChannelPlan::Channel> AtscChannels::Raster(bool cable) {
  std::vector<ChannelPlan::Channel> channels = Plan(cable).Channels();
  for (ChannelPlan::Channel& channel : channels) channel.frequency += kCarrierToCentre;
  return channels;
}

const ChannelPlan& AtscChannels::Plan(bool cable) {
  return cable ? ChannelPlan::NorthAmericaCable() : ChannelPlan::NorthAmericaBroadcast();
}

}  // namespace tvb::cli
