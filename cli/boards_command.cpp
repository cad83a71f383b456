// The board list.
#include "cli/boards_command.h"

#include <filesystem>
#include <string>

#include "cli/text_table.h"
#include "sim/board_file.h"
#include "sim/board_layouts.h"

namespace tvb::cli {

BoardsCommand::BoardsCommand() : Command("boards", "list the virtual boards") {}

// Every board name must load: the first unreadable file aborts the listing with its error instead
// of being skipped.
std::optional<Failure> BoardsCommand::Execute(std::ostream& data, std::ostream&) {
  const std::filesystem::path directory = sim::BoardFile::DefaultDirectory();
  const std::string default_name = sim::DefaultBoard().name;
  TextTable table(0);
  for (const std::string& name : sim::BoardFile::Names(directory)) {
    std::string error;
    const std::optional<sim::BoardFile> file = sim::BoardFile::Find(name, &error, directory);
    if (!file) return Failure{error, std::nullopt};
    // Each row holds the name, a "(default)" mark for the default board only, and the file's
    // description.
    table.Add({name, name == default_name ? "(default)" : "", file->description});
  }
  // A directory without boards is reported as a failure, not as an empty list.
  if (table.empty()) return Failure{"no boards in " + directory.string(), std::nullopt};
  table.Write(data);
  return std::nullopt;
}

}  // namespace tvb::cli
