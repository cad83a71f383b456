// The channel plans. All frequencies are picture carriers: 1.25 MHz above the channel's lower
// edge in the 6, 7 and 8 MHz systems alike.
#include "cli/channel_plan.h"

#include <array>
#include <cctype>
#include <charconv>

#include "cli/text_format.h"

namespace tvb::cli {

namespace {

constexpr std::uint32_t kMHz = 1'000'000;
constexpr std::uint32_t k6MHz = 6 * kMHz;
constexpr std::uint32_t k7MHz = 7 * kMHz;
constexpr std::uint32_t k8MHz = 8 * kMHz;

constexpr std::uint32_t Carrier(std::uint32_t mhz, std::uint32_t hundredths) {
  return mhz * kMHz + hundredths * 10'000;
}

// VHF low 2-6 (5 and 6 after the 72-76 MHz gap), VHF high 7-13, UHF 14-69.
constexpr std::array kNorthAmericaBroadcast = {
    ChannelBand{"", true, 2, 4, Carrier(55, 25), k6MHz},
    ChannelBand{"", true, 5, 6, Carrier(77, 25), k6MHz},
    ChannelBand{"", true, 7, 13, Carrier(175, 25), k6MHz},
    ChannelBand{"", true, 14, 69, Carrier(471, 25), k6MHz},
};

// The standard cable plan: broadcast VHF numbers, channel 1 at 73.25 MHz, the midband 14-22 and
// 95-99, the superband and hyperband 23-94 and 100-125.
constexpr std::array kNorthAmericaCable = {
    ChannelBand{"", true, 2, 4, Carrier(55, 25), k6MHz},
    ChannelBand{"", true, 1, 1, Carrier(73, 25), k6MHz},
    ChannelBand{"", true, 5, 6, Carrier(77, 25), k6MHz},
    ChannelBand{"", true, 95, 99, Carrier(91, 25), k6MHz},
    ChannelBand{"", true, 14, 22, Carrier(121, 25), k6MHz},
    ChannelBand{"", true, 7, 13, Carrier(175, 25), k6MHz},
    ChannelBand{"", true, 23, 94, Carrier(217, 25), k6MHz},
    ChannelBand{"", true, 100, 125, Carrier(649, 25), k6MHz},
};

// Japan: VHF 1-3 and 4-12 (4-7 and 8-12 with a 2 MHz overlap), UHF 13-62.
constexpr std::array kJapanBroadcast = {
    ChannelBand{"", true, 1, 3, Carrier(91, 25), k6MHz},
    ChannelBand{"", true, 4, 7, Carrier(171, 25), k6MHz},
    ChannelBand{"", true, 8, 12, Carrier(193, 25), k6MHz},
    ChannelBand{"", true, 13, 62, Carrier(471, 25), k6MHz},
};

// The western European plan: E2-E4 in band I and E5-E12 in band III (7 MHz), E21-E69 in bands
// IV and V (8 MHz).
constexpr std::array kWesternEuropeBroadcast = {
    ChannelBand{"E", true, 2, 4, Carrier(48, 25), k7MHz},
    ChannelBand{"E", true, 5, 12, Carrier(175, 25), k7MHz},
    ChannelBand{"E", true, 21, 69, Carrier(471, 25), k8MHz},
};

// Cable adds the special channels S1-S10 (lower midband), S11-S20 (upper midband) and the
// 8 MHz superband S21-S41; their numbers need the S.
constexpr std::array kWesternEuropeCable = {
    ChannelBand{"E", true, 2, 4, Carrier(48, 25), k7MHz},
    ChannelBand{"S", false, 1, 10, Carrier(105, 25), k7MHz},
    ChannelBand{"E", true, 5, 12, Carrier(175, 25), k7MHz},
    ChannelBand{"S", false, 11, 20, Carrier(231, 25), k7MHz},
    ChannelBand{"S", false, 21, 41, Carrier(303, 25), k8MHz},
    ChannelBand{"E", true, 21, 69, Carrier(471, 25), k8MHz},
};

// Countries whose VHF plans left analog service first keep the UHF channels 21-69.
constexpr std::array kUhfOnly = {
    ChannelBand{"", true, 21, 69, Carrier(471, 25), k8MHz},
};

// The eastern European plan: R1-R5 in bands I and II, R6-R12 in band III (8 MHz), UHF 21-69.
constexpr std::array kEasternEuropeBroadcast = {
    ChannelBand{"R", true, 1, 1, Carrier(49, 75), k8MHz},
    ChannelBand{"R", true, 2, 2, Carrier(59, 25), k8MHz},
    ChannelBand{"R", true, 3, 5, Carrier(77, 25), k8MHz},
    ChannelBand{"R", true, 6, 12, Carrier(175, 25), k8MHz},
    ChannelBand{"", true, 21, 69, Carrier(471, 25), k8MHz},
};

}  // namespace

std::optional<std::uint32_t> ChannelPlan::Frequency(std::string_view channel) const {
  const std::optional<Channel> found = Find(channel);
  if (!found) return std::nullopt;
  return found->frequency;
}

std::optional<ChannelPlan::Channel> ChannelPlan::Find(std::string_view channel) const {
  std::size_t letters = 0;
  while (letters < channel.size() && std::isalpha(static_cast<unsigned char>(channel[letters]))) {
    ++letters;
  }
  const std::string_view prefix = channel.substr(0, letters);
  const std::string_view digits = channel.substr(letters);
  std::uint32_t number = 0;
  const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || parsed.ec != std::errc() || parsed.ptr != digits.data() + digits.size()) {
    return std::nullopt;
  }
  for (const ChannelBand& band : bands_) {
    const bool named = prefix.empty() ? band.bare : SameIgnoringCase(prefix, band.prefix);
    if (named && number >= band.first && number <= band.last) return Of(band, number);
  }
  return std::nullopt;
}

std::vector<ChannelPlan::Channel> ChannelPlan::Channels() const {
  std::vector<Channel> channels;
  for (const ChannelBand& band : bands_) {
    for (std::uint32_t number = band.first; number <= band.last; ++number) {
      channels.push_back(Of(band, number));
    }
  }
  return channels;
}

ChannelPlan::Channel ChannelPlan::Of(const ChannelBand& band, std::uint32_t number) {
  return Channel{std::string(band.prefix) + std::to_string(number),
                 band.carrier + (number - band.first) * band.step, band.step};
}

const ChannelPlan& ChannelPlan::NorthAmericaBroadcast() {
  static constexpr ChannelPlan kPlan("na-broadcast", kNorthAmericaBroadcast);
  return kPlan;
}

const ChannelPlan& ChannelPlan::NorthAmericaCable() {
  static constexpr ChannelPlan kPlan("na-cable", kNorthAmericaCable);
  return kPlan;
}

const ChannelPlan& ChannelPlan::JapanBroadcast() {
  static constexpr ChannelPlan kPlan("japan-broadcast", kJapanBroadcast);
  return kPlan;
}

const ChannelPlan& ChannelPlan::WesternEuropeBroadcast() {
  static constexpr ChannelPlan kPlan("europe-broadcast", kWesternEuropeBroadcast);
  return kPlan;
}

const ChannelPlan& ChannelPlan::WesternEuropeCable() {
  static constexpr ChannelPlan kPlan("europe-cable", kWesternEuropeCable);
  return kPlan;
}

const ChannelPlan& ChannelPlan::UhfOnly() {
  static constexpr ChannelPlan kPlan("uhf", kUhfOnly);
  return kPlan;
}

const ChannelPlan& ChannelPlan::EasternEuropeBroadcast() {
  static constexpr ChannelPlan kPlan("eastern-europe-broadcast", kEasternEuropeBroadcast);
  return kPlan;
}

}  // namespace tvb::cli
