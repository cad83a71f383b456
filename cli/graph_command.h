// `tvbridge graph`: the device's filters and how their mediums join them, as text or, with
// --dot, as a Graphviz graph (`tvbridge graph --dot | dot -Tsvg > graph.svg`).
#pragma once

#include <optional>
#include <ostream>

#include "cli/device_command.h"

namespace tvb::cli {

class GraphCommand : public DeviceCommand {
 public:
  GraphCommand();

 private:
  void AddCommandOptions(CLI::App& command) override;
  std::optional<Failure> Inspect(Session& session, std::ostream& data) override;

  bool dot_ = false;
};

}  // namespace tvb::cli
