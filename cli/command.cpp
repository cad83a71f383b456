// Shared handling of the commands: the output option and the writing of the data.
#include "cli/command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

namespace tvb::cli {

Command::Command(std::string name, std::string description)
    : name_(std::move(name)), description_(std::move(description)) {}

void Command::Register(CLI::App& tool) {
  app_ = tool.add_subcommand(name_, description_);
  app_->add_option("-o,--output", output_, "write the data to this file (\"-\": standard output)")
      ->type_name("FILE");
  AddOptions(*app_);
}

std::optional<Failure> Command::Run(std::ostream& out, std::ostream& err) {
  if (StreamsData()) return RunStreaming(out, err);
  std::ostringstream data;
  if (auto failure = Execute(data, err)) return failure;
  if (output_ == kStandardOutput) {
    out << data.str() << std::flush;
    if (!out) return Failure{"cannot write to standard output", std::nullopt};
    return std::nullopt;
  }
  std::ofstream file(output_, std::ios::binary | std::ios::trunc);
  if (file) file << data.str();
  file.close();
  if (!file) return Failure{"cannot write " + output_ + ": " + std::strerror(errno), std::nullopt};
  return std::nullopt;
}

std::optional<Failure> Command::RunStreaming(std::ostream& out, std::ostream& err) {
  if (output_ == kStandardOutput) {
    std::optional<Failure> failure = Execute(out, err);
    out.flush();
    if (!out && !failure) failure = Failure{"cannot write to standard output", std::nullopt};
    return failure;
  }
  std::error_code error;
  // A file whose existence cannot be told counts as one that existed.
  const bool existed = std::filesystem::exists(output_, error) || error;
  std::ofstream file(output_, std::ios::binary | std::ios::trunc);
  if (!file) return Failure{"cannot create " + output_ + ": " + std::strerror(errno), std::nullopt};
  std::optional<Failure> failure = Execute(file, err);
  const bool written = file.tellp() > 0;
  file.close();
  // A stream that failed before its first byte leaves no new empty file behind.
  if (failure && !written && !existed) std::filesystem::remove(output_, error);
  if (!file && !failure) {
    failure = Failure{"cannot write " + output_ + ": " + std::strerror(errno), std::nullopt};
  }
  return failure;
}

}  // namespace tvb::cli
