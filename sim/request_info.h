// What the virtual bridge knows about a request when it arrives, for fault rules to match
// on: its kind, endpoint and, for control requests, the setup fields.
#pragma once

#include <cstdint>
#include <functional>

namespace tvb::sim {

enum class RequestKind : std::uint8_t {
  kGetDescriptor,
  kSelectConfiguration,
  kSelectInterface,
  kVendor,
  kGetStatus,
  kAbortPipe,
  kResetPipe,
  kIsochronous,
  kBulkOrInterrupt,
  kPortStatus,
  kPortReset,
  kOther,  // anything the bridge does not serve
};

struct RequestInfo {
  RequestKind kind = RequestKind::kOther;
  std::uint8_t endpoint = 0;  // the pipe's endpoint address; 0 for the default pipe
  std::uint8_t request = 0;   // bRequest of a vendor request
  std::uint16_t value = 0;    // wValue
  std::uint16_t index = 0;    // wIndex

  // Requests that travel on the default control pipe (the port requests go to the hub).
  bool IsControl() const;
  // Isochronous, bulk and interrupt transfers.
  bool IsStream() const {
    return kind == RequestKind::kIsochronous || kind == RequestKind::kBulkOrInterrupt;
  }
};

using RequestMatcher = std::function<bool(const RequestInfo&)>;

// Matchers for fault rules.
namespace match {
RequestMatcher Any();
RequestMatcher Control();
RequestMatcher Kind(RequestKind kind);
RequestMatcher Vendor(std::uint8_t request);
// Stream transfers on the endpoint.
RequestMatcher Endpoint(std::uint8_t endpoint);
}  // namespace match

}  // namespace tvb::sim
