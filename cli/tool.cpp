// Argument parsing and command dispatch.
#include "cli/tool.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "cli/boards_command.h"
#include "cli/capture_command.h"
#include "cli/encode_command.h"
#include "cli/graph_command.h"
#include "cli/info_command.h"
#include "cli/props_command.h"
#include "cli/radio_command.h"
#include "cli/scan_command.h"
#include "cli/tune_command.h"

namespace tvb::cli {

namespace {

constexpr const char* kProgram = "tvbridge";

void WriteError(std::ostream& err, std::string line) {
  // Keeps every error on one line, as the exit-status contract promises.
  std::replace(line.begin(), line.end(), '\n', ' ');
  err << kProgram << ": " << line << '\n';
}

}  // namespace

int Tool::Run(std::span<const std::string> args, std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Kestrel USB TV receivers on virtual boards: capture, digital TV, tuning, scan, radio, "
      "properties, device information, filter graph",
      kProgram);
  // CLI11 then shows each option's default value in the help.
  app.option_defaults()->always_capture_default();
  app.set_help_all_flag("--help-all", "Print the help of every command and exit");
  // At most one command; a missing one is reported below, after an unknown word has been.
  app.require_subcommand(0, 1);
  app.footer("Exit status: 0 success, 1 the command failed, 2 the command line is wrong.");

  CaptureCommand capture;
  EncodeCommand encode;
  TuneCommand tune;
  ScanCommand scan;
  RadioCommand radio;
  PropsCommand props;
  InfoCommand info;
  GraphCommand graph;
  BoardsCommand boards;
  const std::array<Command*, 9> commands = {&capture, &encode, &tune,  &scan,  &radio,
                                            &props,   &info,   &graph, &boards};
  // Each command adds its own subcommand and options to `app` before parsing.
  for (Command* command : commands) command->Register(app);

  // CLI11 expects argv with the program name first; the pointers borrow from `args`, which
  // outlives the parse.
  std::vector<const char*> argv = {kProgram};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::Success& help) {
    // CLI11 throws Success for --help and --help-all; app.exit prints the help to `out` and
    // returns its exit code.
    return app.exit(help, out, err);
  } catch (const CLI::ParseError& error) {
    // Validation errors thrown from a command's callback are ParseErrors too, so they end here
    // with status 2.
    WriteError(err, std::string(error.what()) + " (" + kProgram + " --help lists the options)");
    return kUsage;
  }

  // require_subcommand(0, 1) lets at most one command be chosen, so the first one found is the
  // only one.
  for (Command* command : commands) {
    if (!command->Chosen()) continue;
    if (const std::optional<Failure> failure = command->Run(out, err)) {
      WriteError(err, failure->Line());
      return kFailure;
    }
    return kSuccess;
  }
  // Reached only when the arguments named no command.
  WriteError(err, std::string("a command is required (") + kProgram + " --help lists them)");
  return kUsage;
}

}  // namespace tvb::cli
