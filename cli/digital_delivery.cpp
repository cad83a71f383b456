// Digital delivery names.
#include "cli/digital_delivery.h"

#include <array>

#include "cli/text_format.h"

namespace tvb::cli {

namespace {

struct NamedDelivery {
  std::string_view option;
  std::string_view name;
  DigitalDelivery delivery;
};

// ParseDelivery takes the first entry whose option matches, and Named the first entry with a
// matching delivery.
constexpr std::array kDeliveries = {
    NamedDelivery{"atsc", "ATSC", DigitalDelivery::kAtsc},
    NamedDelivery{"dvbt", "DVB-T", DigitalDelivery::kDvbT},
    NamedDelivery{"dvbc", "DVB-C", DigitalDelivery::kDvbC},
};

const NamedDelivery& Named(DigitalDelivery delivery) {
  for (const NamedDelivery& named : kDeliveries) {
    if (named.delivery == delivery) return named;
  }
  // A delivery value absent from the table gets the first entry's names, ATSC.
  return kDeliveries.front();
}

}  // namespace

std::optional<DigitalDelivery> ParseDelivery(std::string_view text) {
  for (const NamedDelivery& named : kDeliveries) {
    // Matching ignores case, so "DVBT" and "dvbt" both give kDvbT.
    if (SameIgnoringCase(text, named.option)) return named.delivery;
  }
  return std::nullopt;
}

std::string_view DeliveryOption(DigitalDelivery delivery) {
  return Named(delivery).option;
}

std::string_view DeliveryName(DigitalDelivery delivery) {
  return Named(delivery).name;
}

std::string_view DeliveryChoices() {
  // This literal repeats the options of kDeliveries in their order and has to change with that
  // table.
  return "atsc|dvbt|dvbc";
}

}  // namespace tvb::cli
