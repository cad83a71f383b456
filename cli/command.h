// A subcommand of the tool: its options on the command line, and a run that writes its data to
// the output the user chose (standard output or a file) and reports a failure as one line.
// Every command takes -o/--output.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "cli/failure.h"

namespace tvb::cli {

class Command {
 public:
  // Where data goes when no --output is given, and the name that means standard output.
  static constexpr const char* kStandardOutput = "-";

  Command(const Command&) = delete;
  Command& operator=(const Command&) = delete;
  virtual ~Command() = default;

  // Adds the subcommand with its options to the tool's parser.
  void Register(CLI::App& tool);
  // Whether the parsed command line chose this command.
  bool Chosen() const { return app_ != nullptr && app_->parsed(); }
  // Runs the parsed command: the data goes to `out` or to the --output file, written only when
  // the command succeeded (unless it streams its data); status lines go to `err`.
  std::optional<Failure> Run(std::ostream& out, std::ostream& err);

 protected:
  Command(std::string name, std::string description);

  virtual void AddOptions(CLI::App& command) = 0;
  // The command's work: data into `data`, status lines on `status`.
  virtual std::optional<Failure> Execute(std::ostream& data, std::ostream& status) = 0;
  // A command whose data is a stream (a capture) writes it as it comes, so that a reader at
  // the other end of a pipe sees it at once, and keeps what it wrote when it fails.
  virtual bool StreamsData() const { return false; }
  // The file the data goes to, or kStandardOutput.
  const std::string& output() const { return output_; }

 private:
  std::optional<Failure> RunStreaming(std::ostream& out, std::ostream& err);

  std::string name_;
  std::string description_;
  std::string output_ = kStandardOutput;
  CLI::App* app_ = nullptr;
};

}  // namespace tvb::cli
