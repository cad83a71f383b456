// Why a command failed, as the one line the user sees: what went wrong and, when the system
// reported one, the status code by name.
#pragma once

#include <optional>
#include <string>

#include "platform/kernel/nt_status.h"

namespace tvb::cli {

struct Failure {
  std::string what;
  std::optional<NTSTATUS> status;

  // "the driver did not start on board x: STATUS_IO_TIMEOUT (0xC00000B5)", or `what` alone.
  std::string Line() const;
};

}  // namespace tvb::cli
