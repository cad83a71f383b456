// What a property or method handler gets: the filter (and pin) the request went to, the request
// bytes (the 24-byte header, or the 32-byte node form, and whatever the caller put after it) and
// the data buffer; the handler reports the number of bytes it returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/ks/identifier.h"

namespace tvb::ks {

class Filter;
class Pin;

class AutomationRequest {
 public:
  // Marks a request that addresses no node.
  static constexpr std::uint32_t kNoNode = 0xFFFFFFFF;

  AutomationRequest(Filter& filter, const Identifier& identifier, std::uint32_t node_id,
                    std::span<const std::uint8_t> request, std::span<std::uint8_t> data,
                    std::size_t bytes_returned, Pin* pin = nullptr)
      : filter_(filter),
        pin_(pin),
        identifier_(identifier),
        node_id_(node_id),
        request_(request),
        data_(data),
        bytes_returned_(bytes_returned) {}

  Filter& filter() const { return filter_; }
  // The pin of a pin request (KsGetPinFromIrp), null for a filter request.
  Pin* pin() const { return pin_; }
  const Identifier& identifier() const { return identifier_; }
  // The node of a topology request (KSP_NODE), kNoNode otherwise. The handler checks that the
  // node is one it serves: the framework routes by set and id only.
  std::uint32_t node_id() const { return node_id_; }
  std::span<const std::uint8_t> request() const { return request_; }
  std::span<std::uint8_t> data() const { return data_; }

  // Preset by the framework: the minimum data size for a property get, 0 otherwise.
  std::size_t bytes_returned() const { return bytes_returned_; }
  void set_bytes_returned(std::size_t bytes) { bytes_returned_ = bytes; }

 private:
  Filter& filter_;
  Pin* pin_;
  Identifier identifier_;
  std::uint32_t node_id_;
  std::span<const std::uint8_t> request_;
  std::span<std::uint8_t> data_;
  std::size_t bytes_returned_;
};

}  // namespace tvb::ks
