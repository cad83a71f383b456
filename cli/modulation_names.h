// The digital modulations as the tool's options name them (8vsb, qam64, qam256, auto, and the
// other DVB-C constellations) and as its listings show them (8-VSB, 64-QAM, 256-QAM), mapped
// to BDA ModulationType values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tvb::cli {

// "8vsb", "qam16" to "qam256" (case does not matter), or "auto": BDA_MOD_NOT_SET, so that the
// driver searches. Nothing for other text.
std::optional<std::int32_t> ParseModulation(std::string_view text);
// "8-VSB", "16-QAM" to "256-QAM", "auto" for BDA_MOD_NOT_SET, else the number.
std::string ModulationName(std::int32_t modulation);
// The option's choices for the help text.
std::string_view ModulationChoices();

}  // namespace tvb::cli
