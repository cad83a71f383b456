// A channel plan: the channel names of a country's broadcast or cable band and the picture
// carrier frequency of each, as analog tuning applications map channel numbers to frequencies.
// A plan is a list of bands of evenly spaced channels; a channel is named by its band's prefix
// and its number ("E21", "S11", "R6", or "22" where the band has no prefix).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvb::cli {

struct ChannelBand {
  std::string_view prefix;  // the letter that names the band's channels; empty: none
  bool bare;                // whether a number typed without the prefix names this band's channel
  std::uint32_t first;      // channel numbers first..last
  std::uint32_t last;
  std::uint32_t carrier;  // the picture carrier of channel `first`, Hz
  std::uint32_t step;     // from channel to channel, Hz
};

class ChannelPlan {
 public:
  struct Channel {
    std::string name;
    std::uint32_t frequency;  // the picture carrier, Hz
    std::uint32_t width = 0;  // of the channel, Hz: its band's step
  };

  constexpr ChannelPlan(std::string_view name, std::span<const ChannelBand> bands)
      : name_(name), bands_(bands) {}

  // "na-broadcast", "europe-cable", ...
  std::string_view name() const { return name_; }

  // The picture carrier of a channel typed as "22", "E21", "e21" or "S11"; nothing for a
  // channel the plan lacks.
  std::optional<std::uint32_t> Frequency(std::string_view channel) const;
  // The channel typed so, named as the plan names it ("e21" is "E21"); nothing for one the
  // plan lacks.
  std::optional<Channel> Find(std::string_view channel) const;
  // Every channel in band order (the plans list their bands by frequency).
  std::vector<Channel> Channels() const;

  // The plans of the countries the tool knows.
  static const ChannelPlan& NorthAmericaBroadcast();
  static const ChannelPlan& NorthAmericaCable();
  static const ChannelPlan& JapanBroadcast();
  static const ChannelPlan& WesternEuropeBroadcast();
  static const ChannelPlan& WesternEuropeCable();
  static const ChannelPlan& UhfOnly();
  static const ChannelPlan& EasternEuropeBroadcast();

 private:
  static Channel Of(const ChannelBand& band, std::uint32_t number);

  std::string_view name_;
  std::span<const ChannelBand> bands_;
};

}  // namespace tvb::cli
