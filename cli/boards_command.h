// `tvbridge boards`: the shipped virtual boards ($TVB_BOARDS_DIR or the boards folder) with
// their descriptions; the default one is marked.
#pragma once

#include <optional>
#include <ostream>

#include "cli/command.h"

namespace tvb::cli {

class BoardsCommand : public Command {
 public:
  BoardsCommand();

 private:
  void AddOptions(CLI::App&) override {}
  std::optional<Failure> Execute(std::ostream& data, std::ostream& status) override;
};

}  // namespace tvb::cli
