// The digital TV systems a board's receivers take, as the tool's options name them (atsc,
// dvbt, dvbc) and its listings show them. ATSC covers 8-VSB broadcast and J.83 Annex B cable
// QAM; DVB-C is J.83 Annex A cable QAM.
#pragma once

#include <optional>
#include <string_view>

namespace tvb::cli {

enum class DigitalDelivery { kAtsc, kDvbT, kDvbC };

// "atsc", "dvbt", "dvbc" (case does not matter); nothing for other text.
std::optional<DigitalDelivery> ParseDelivery(std::string_view text);
// "atsc", "dvbt", "dvbc": the option's spelling, for messages.
std::string_view DeliveryOption(DigitalDelivery delivery);
// "ATSC", "DVB-T", "DVB-C".
std::string_view DeliveryName(DigitalDelivery delivery);
// The option's choices for the help text.
std::string_view DeliveryChoices();

}  // namespace tvb::cli
