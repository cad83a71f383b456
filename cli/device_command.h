// A command that runs against a plugged-in board: it takes the board, capture and trace
// options, sets up the session around its work and ends it, also when the work fails.
#pragma once

#include <optional>
#include <ostream>

#include "cli/command.h"
#include "cli/failure.h"
#include "cli/session.h"

namespace tvb::cli {

class DeviceCommand : public Command {
 protected:
  DeviceCommand(std::string name, std::string description);

  // The command's own options, after the shared ones.
  virtual void AddCommandOptions(CLI::App&) {}
  // The work on the started device.
  virtual std::optional<Failure> Inspect(Session& session, std::ostream& data) = 0;

 private:
  void AddOptions(CLI::App& command) final;
  std::optional<Failure> Execute(std::ostream& data, std::ostream& status) final;

  Session::Options options_;
  bool trace_ = false;
};

}  // namespace tvb::cli
