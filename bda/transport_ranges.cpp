// The digital TV data ranges.
#include "bda/transport_ranges.h"

#include <algorithm>

namespace tvb {

namespace {

// The caller's range comes back when the buffer has exactly the size of ours.
NTSTATUS IntersectOfSize(std::size_t size, ks::DataRange caller_range,
                         std::span<std::uint8_t> buffer, std::size_t* data_size) {
  if (buffer.size() < size) {
    *data_size = size;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (caller_range.size() < size || buffer.size() != size) return STATUS_NO_MATCH;
  std::copy_n(caller_range.begin(), size, buffer.begin());
  *data_size = size;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS IntersectAntenna(ks::Filter&, std::uint32_t, ks::DataRange caller_range, ks::DataRange,
                          std::span<std::uint8_t> buffer, std::size_t* data_size) {
  return IntersectOfSize(kAntennaRangeSize, caller_range, buffer, data_size);
}

NTSTATUS IntersectTransport(ks::Filter&, std::uint32_t, ks::DataRange caller_range, ks::DataRange,
                            std::span<std::uint8_t> buffer, std::size_t* data_size) {
  return IntersectOfSize(kTransportRangeSize, caller_range, buffer, data_size);
}

}  // namespace tvb
