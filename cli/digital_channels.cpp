// Digital channel centres from the analog channel plans.
#include "cli/digital_channels.h"

namespace tvb::cli {

namespace {

// Picture carriers sit 1.25 MHz above the lower edge in every plan.
constexpr std::uint32_t kEdgeToCarrier = 1'250'000;
// DVB-C occupies whole 8 MHz channels.
constexpr std::uint32_t kDvbCWidth = 8'000'000;

// DVB-T and DVB-C ignore `cable`. ATSC, and any value the switch does not list, falls through to
// the North American plans chosen by `cable`.
const ChannelPlan& PlanOf(DigitalDelivery delivery, bool cable) {
  switch (delivery) {
    case DigitalDelivery::kDvbT:
      return ChannelPlan::WesternEuropeBroadcast();
    case DigitalDelivery::kDvbC:
      return ChannelPlan::WesternEuropeCable();
    case DigitalDelivery::kAtsc:
      break;
  }
  return cable ? ChannelPlan::NorthAmericaCable() : ChannelPlan::NorthAmericaBroadcast();
}

bool OnRaster(const ChannelPlan::Channel& channel, DigitalDelivery delivery) {
  // Only DVB-C is filtered by width. For example, a 7 MHz channel of the cable plan is dropped for
  // DVB-C but would be kept for the others.
  return delivery != DigitalDelivery::kDvbC || channel.width == kDvbCWidth;
}

ChannelPlan::Channel Centred(ChannelPlan::Channel channel) {
  // Moves from the picture carrier to the channel centre. For example, an 8 MHz channel at 471.25
  // MHz becomes 471.25 - 1.25 + 4 = 474 MHz, and a 6 MHz one at 55.25 MHz becomes 57 MHz.
  channel.frequency = channel.frequency - kEdgeToCarrier + channel.width / 2;
  return channel;
}

}  // namespace

std::optional<ChannelPlan::Channel> DigitalChannels::Find(std::string_view channel,
                                                          DigitalDelivery delivery, bool cable) {
  const std::optional<ChannelPlan::Channel> found = PlanOf(delivery, cable).Find(channel);
  // A channel that exists in the plan but is off the raster gives nothing, the same as an unknown
  // name.
  if (!found || !OnRaster(*found, delivery)) return std::nullopt;
  return Centred(*found);
}

std::vector<ChannelPlan::Channel> DigitalChannels::Raster(DigitalDelivery delivery, bool cable) {
  std::vector<ChannelPlan::Channel> raster;
  // The plan's order is kept; off-raster channels are skipped.
  for (const ChannelPlan::Channel& channel : PlanOf(delivery, cable).Channels()) {
    if (OnRaster(channel, delivery)) raster.push_back(Centred(channel));
  }
  return raster;
}

std::string DigitalChannels::RasterName(DigitalDelivery delivery, bool cable) {
  switch (delivery) {
    case DigitalDelivery::kDvbT:
      return "European DVB-T";
    case DigitalDelivery::kDvbC:
      return "European DVB-C";
    case DigitalDelivery::kAtsc:
      break;
  }
  return cable ? "ATSC cable" : "ATSC broadcast";
}

}  // namespace tvb::cli
