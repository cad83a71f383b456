// One buffer as an application queues it on a pin and gets it back: the stream header bytes
// (KSSTREAM_HEADER followed by the pin's extended header, e.g. frame information) and the data.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/kernel/nt_status.h"

namespace tvb::ks {

struct StreamBuffer {
  // Size (first field) is the header's length; FrameExtent the bytes of `data` the pin may use.
  // The header's Data field is not used: the data travel beside the header.
  std::vector<std::uint8_t> header;
  std::vector<std::uint8_t> data;
  // On return: STATUS_SUCCESS when the pin completed the buffer, STATUS_CANCELLED when it was
  // still queued when the pin stopped or closed.
  NTSTATUS status = STATUS_PENDING;
};

}  // namespace tvb::ks
