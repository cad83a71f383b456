// Data ranges and formats as the framework compares them: the structural check, the match of
// a format (or a caller's range) with a pin's ranges, and the data intersection request
// (KSPROPERTY_PIN_DATAINTERSECTION) that asks a pin type for a format within the caller's ranges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/pin_dispatch.h"

namespace tvb::ks {

class Filter;

// At least the 64-byte head, and FormatSize equal to the length.
bool IsWellFormedDataRange(std::span<const std::uint8_t> bytes);
// Major format, sub-format and specifier each equal, or null (the wildcard) on either side.
bool DataRangesMatch(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);
// The ranges of `ranges` that match `format`, in order.
std::vector<DataRange> MatchingRanges(std::span<const std::uint8_t> format,
                                      std::span<const DataRange> ranges);

// For each caller range in order, each matching range of the pin type in order goes to the
// pin type's intersection handler (or, without one, a range of specifier "none" is the format
// as it stands); the first answer other than STATUS_NO_MATCH is the result. STATUS_NO_MATCH
// when none answers; STATUS_INVALID_PARAMETER for an unknown pin type or a malformed range.
NTSTATUS IntersectDataRanges(Filter& filter, std::uint32_t pin_id,
                             std::span<const DataRange> caller_ranges,
                             std::span<std::uint8_t> buffer, std::size_t* data_size);

}  // namespace tvb::ks
