// One property request as an application builds it: the 24-byte header (set, id, get or set)
// followed by the request's fields, and the data buffer the driver reads or fills. Two forms:
// the KS "_S" structures, where the data buffer is the whole structure again (header
// included), and private requests whose data buffer is a buffer of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

class PropertyRequest {
 public:
  static constexpr std::size_t kHeaderBytes = 24;

  // A KS structure of `size` bytes: fields and replies at their offsets in the structure.
  static PropertyRequest Structure(const ks::Guid& set, std::uint32_t id, std::size_t size);
  // A request of the header and `fields` bytes after it, with a data buffer of `data_size`
  // bytes that starts as a copy of the fields (replies at offsets in the data buffer).
  static PropertyRequest WithData(const ks::Guid& set, std::uint32_t id, std::size_t fields,
                                  std::size_t data_size);

  // A KS structure of `size` bytes with one 32-bit field at `offset`, read or written.
  static NTSTATUS GetField(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                           std::size_t size, std::size_t offset, std::uint32_t* value);
  static NTSTATUS SetField(ks::FilterHandle& filter, const ks::Guid& set, std::uint32_t id,
                           std::size_t size, std::size_t offset, std::uint32_t value);

  // Fields of the request, at offsets from the start of the request (header included).
  void Store8(std::size_t offset, std::uint8_t value) { request_[offset] = value; }
  void Store32(std::size_t offset, std::uint32_t value);

  NTSTATUS Get(ks::FilterHandle& filter) { return Send(filter, kGet); }
  NTSTATUS Set(ks::FilterHandle& filter) { return Send(filter, kSet); }

  // The data buffer after the request.
  std::span<const std::uint8_t> data() const { return data_; }
  std::uint32_t Load32(std::size_t offset) const;

 private:
  enum Kind { kGet, kSet };
  PropertyRequest(const ks::Guid& set, std::uint32_t id, std::size_t request_size,
                  std::size_t data_size, bool whole_structure);
  NTSTATUS Send(ks::FilterHandle& filter, Kind kind);

  std::vector<std::uint8_t> request_;
  std::vector<std::uint8_t> data_;
  bool whole_structure_;
};

}  // namespace tvb::cli
