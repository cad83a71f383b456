// Request classification and the matchers of fault rules.
#include "sim/request_info.h"

namespace tvb::sim {

// Only the six kinds listed return true; abort pipe, the port requests, both stream kinds and
// kOther all fall to false.
bool RequestInfo::IsControl() const {
  switch (kind) {
    case RequestKind::kGetDescriptor:
    case RequestKind::kSelectConfiguration:
    case RequestKind::kSelectInterface:
    case RequestKind::kVendor:
    case RequestKind::kGetStatus:
    case RequestKind::kResetPipe:
      return true;
    default:
      return false;
  }
}

namespace match {

RequestMatcher Any() {
  return [](const RequestInfo&) { return true; };
}

RequestMatcher Control() {
  return [](const RequestInfo& info) { return info.IsControl(); };
}

RequestMatcher Kind(RequestKind kind) {
  return [kind](const RequestInfo& info) { return info.kind == kind; };
}

// Both the kind and bRequest must agree, so a request of another kind whose request field happens
// to equal `request` never matches.
RequestMatcher Vendor(std::uint8_t request) {
  return [request](const RequestInfo& info) {
    return info.kind == RequestKind::kVendor && info.request == request;
  };
}

// A stream kind is required as well, so requests on the default pipe, whose endpoint is 0, are not
// caught by Endpoint(0).
RequestMatcher Endpoint(std::uint8_t endpoint) {
  return
      [endpoint](const RequestInfo& info) { return info.IsStream() && info.endpoint == endpoint; };
}

}  // namespace match
}  // namespace tvb::sim
