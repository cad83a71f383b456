// Data range matching and the intersection request.
#include "platform/ks/data_intersection.h"

#include <algorithm>
#include <mutex>

#include "platform/ks/device.h"
#include "platform/ks/filter.h"
#include "platform/ks/guid.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::ks {

namespace {

// Byte offsets in the 64-byte data range head: the major format at 16, the specifier at 48.
// DataRangesMatch steps by 16, so it compares the GUIDs at 16, 32 and 48.
constexpr std::size_t kMajorFormatOffset = 16;
constexpr std::size_t kSpecifierOffset = 48;

// Needs at least offset + 16 bytes; a 64-byte head covers each offset used here.
Guid GuidAt(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return Guid::FromBytes(bytes.subspan(offset).first<16>());
}

// Without a handler: a range of specifier "none" is a complete format by itself.
NTSTATUS DefaultIntersection(DataRange range, std::span<std::uint8_t> buffer,
                             std::size_t* data_size) {
  // Without a handler, only a specifier-none range can answer. Any other range returns
  // STATUS_NO_MATCH so that the next one is tried.
  if (GuidAt(range, kSpecifierOffset) != KSDATAFORMAT_SPECIFIER_NONE) return STATUS_NO_MATCH;
  *data_size = range.size();
  // data_size is set before the buffer checks, so a caller with an empty buffer learns the size it
  // needs. For example, a 64-byte range yields data_size 64 and STATUS_BUFFER_OVERFLOW.
  if (buffer.empty()) return STATUS_BUFFER_OVERFLOW;
  if (buffer.size() < range.size()) return STATUS_BUFFER_TOO_SMALL;
  std::copy(range.begin(), range.end(), buffer.begin());
  return STATUS_SUCCESS;
}

}  // namespace

bool IsWellFormedDataRange(std::span<const std::uint8_t> bytes) {
  // FormatSize is the little-endian 32-bit value at offset 0; an 80-byte range must start with 80.
  return bytes.size() >= kDataRangeHeaderSize && LoadLe32(bytes, 0) == bytes.size();
}

bool DataRangesMatch(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  for (std::size_t offset = kMajorFormatOffset; offset <= kSpecifierOffset; offset += 16) {
    const Guid first = GuidAt(a, offset);
    const Guid second = GuidAt(b, offset);
    // A null GUID on either side matches anything. A null major format still matches any major
    // format, as long as the sub-format and specifier agree or are null.
    if (first != second && !first.IsNull() && !second.IsNull()) return false;
  }
  return true;
}

std::vector<DataRange> MatchingRanges(std::span<const std::uint8_t> format,
                                      std::span<const DataRange> ranges) {
  std::vector<DataRange> matching;
  for (const DataRange& range : ranges) {
    // Pin ranges shorter than the head are skipped rather than read past their end.
    if (range.size() >= kDataRangeHeaderSize && DataRangesMatch(format, range)) {
      matching.push_back(range);
    }
  }
  return matching;
}

NTSTATUS IntersectDataRanges(Filter& filter, std::uint32_t pin_id,
                             std::span<const DataRange> caller_ranges,
                             std::span<std::uint8_t> buffer, std::size_t* data_size) {
  *data_size = 0;
  // A copy, so the handler works on a fixed descriptor after the device mutex is released.
  PinDescriptor pin;
  {
    // The driver edits an open filter's descriptor under the device mutex; the handler runs
    // without it.
    std::lock_guard guard(filter.device().mutex());
    if (pin_id >= filter.descriptor().pins.size()) return STATUS_INVALID_PARAMETER;
    pin = filter.descriptor().pins[pin_id];
  }
  for (const DataRange& caller : caller_ranges) {
    // Every caller range is checked before any is tried, so one malformed range fails the whole
    // request even when an earlier one would match.
    if (!IsWellFormedDataRange(caller)) return STATUS_INVALID_PARAMETER;
  }
  for (const DataRange& caller : caller_ranges) {
    for (const DataRange& range : pin.data_ranges) {
      if (range.size() < kDataRangeHeaderSize || !DataRangesMatch(caller, range)) continue;
      const NTSTATUS status = pin.intersect != nullptr
                                  ? pin.intersect(filter, pin_id, caller, range, buffer, data_size)
                                  : DefaultIntersection(range, buffer, data_size);
      // Success, a buffer-size status or any other failure ends the search. Only STATUS_NO_MATCH
      // moves on, first to the next pin range, then to the next caller range.
      if (status != STATUS_NO_MATCH) return status;
    }
  }
  *data_size = 0;
  // data_size was reset above because a handler that returned STATUS_NO_MATCH may have set it.
  return STATUS_NO_MATCH;
}

}  // namespace tvb::ks
