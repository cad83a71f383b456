// What a driver gives the framework for the pins of a filter: the pin states, the dispatch
// routines of a pin (KSPIN_DISPATCH) and the data-range intersection handler of a pin type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/kernel/nt_status.h"

namespace tvb::ks {

class Filter;
class Pin;

// A data range in its byte layout (a KSDATARANGE, FormatSize first, and what follows it). Data
// formats (KSDATAFORMAT) share its 64-byte head: FormatSize, Flags, SampleSize, Reserved and
// the major format, sub-format and specifier GUIDs at offsets 16, 32 and 48.
using DataRange = std::span<const std::uint8_t>;
inline constexpr std::size_t kDataRangeHeaderSize = 64;

// KSSTATE: a pin moves one step at a time between neighbouring states.
enum class PinState : std::uint32_t { kStop = 0, kAcquire = 1, kPause = 2, kRun = 3 };

// An absent routine means success without action.
struct PinDispatch {
  // After the initial format was accepted; a failure leaves no pin.
  NTSTATUS (*create)(Pin& pin) = nullptr;
  NTSTATUS (*close)(Pin& pin) = nullptr;
  // New data at the leading edge of a pin that lets the framework start processing.
  NTSTATUS (*process)(Pin& pin) = nullptr;
  // The pin's connection format is already the new one; `old` is empty at creation.
  // `range` is the pin's data range that the new format matched. A failure restores the old
  // format (or leaves no pin).
  using SetDataFormatRoutine = NTSTATUS (*)(Pin& pin, std::span<const std::uint8_t> old,
                                            DataRange range);
  SetDataFormatRoutine set_data_format = nullptr;
  // One step between neighbouring states; a failure stops the change at `from`.
  NTSTATUS (*set_device_state)(Pin& pin, PinState to, PinState from) = nullptr;
};

// Intersection of an application's data range with one of the pin type's ranges whose major
// format, sub-format and specifier match (PFNKSINTERSECTHANDLEREX; the filter is the context).
// An empty buffer asks for the size (STATUS_BUFFER_OVERFLOW with the size in `data_size`);
// otherwise the handler writes the data format and its size, or says STATUS_NO_MATCH.
using IntersectHandler = NTSTATUS (*)(Filter& filter, std::uint32_t pin_id, DataRange caller_range,
                                      DataRange matching_range, std::span<std::uint8_t> buffer,
                                      std::size_t* data_size);

}  // namespace tvb::ks
