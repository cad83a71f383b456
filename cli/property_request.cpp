// Property requests as byte buffers.
#include "cli/property_request.h"

#include <algorithm>

#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"

namespace tvb::cli {

PropertyRequest PropertyRequest::Structure(const ks::Guid& set, std::uint32_t id,
                                           std::size_t size) {
  // The request and the data buffer are both the whole structure, so fields and replies share the
  // same offsets.
  return PropertyRequest(set, id, size, size, true);
}

PropertyRequest PropertyRequest::WithData(const ks::Guid& set, std::uint32_t id, std::size_t fields,
                                          std::size_t data_size) {
  // The request is the header plus the fields, and the data buffer is a separate buffer of its own
  // size.
  return PropertyRequest(set, id, kHeaderBytes + fields, data_size, false);
}

PropertyRequest::PropertyRequest(const ks::Guid& set, std::uint32_t id, std::size_t request_size,
                                 std::size_t data_size, bool whole_structure)
    : request_(ks::RequestBytes(set, id, 0)), data_(data_size), whole_structure_(whole_structure) {
  // RequestBytes supplies the header, and resize pads the fields after it with zeros.
  request_.resize(request_size);
}

NTSTATUS PropertyRequest::GetField(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                                   std::size_t size, std::size_t offset, std::uint32_t* value) {
  PropertyRequest request = Structure(set, id, size);
  const NTSTATUS status = request.Get(filter);
  // value is written only on success; after a failure the caller's variable is left as it was.
  if (NT_SUCCESS(status)) *value = request.Load32(offset);
  return status;
}

NTSTATUS PropertyRequest::SetField(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                                   std::size_t size, std::size_t offset, std::uint32_t value) {
  PropertyRequest request = Structure(set, id, size);
  // The field is written into the request, and Send then copies it into the data buffer as well.
  request.Store32(offset, value);
  return request.Set(filter);
}

void PropertyRequest::Store32(std::size_t offset, std::uint32_t value) {
  ks::StoreLe32(request_, offset, value);
}

std::uint32_t PropertyRequest::Load32(std::size_t offset) const {
  // Replies are read from the data buffer, not from the request.
  return ks::LoadLe32(data_, offset);
}

NTSTATUS PropertyRequest::Send(ks::FilterHandle& filter, Kind kind) {
  // The flags word sits at offset 20, after the 16-byte set GUID and the 4-byte id, so the same
  // request can be sent as a get or a set.
  ks::StoreLe32(request_, 20, kind == kGet ? ks::KSPROPERTY_TYPE_GET : ks::KSPROPERTY_TYPE_SET);
  // The data buffer carries the request's fields too, as the structures are passed both ways.
  std::fill(data_.begin(), data_.end(), 0);
  // For a structure the copy includes the header. For WithData only the fields are copied, so data
  // offset 0 is the first field.
  const std::size_t from = whole_structure_ ? 0 : kHeaderBytes;
  // At most the data buffer's size is copied. e.g. WithData with 8 field bytes and a 4-byte
  // buffer: 32 - 24 = 8 bytes are available, and only min(4, 8) = 4 are copied.
  const std::size_t count = std::min(data_.size(), request_.size() - from);
  std::copy_n(request_.begin() + static_cast<std::ptrdiff_t>(from), count, data_.begin());
  std::size_t returned = 0;
  // returned is not checked; the status alone decides the result.
  return filter.Property(request_, data_, &returned);
}

}  // namespace tvb::cli
