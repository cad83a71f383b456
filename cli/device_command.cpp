// The session around a device command.
#include "cli/device_command.h"

#include <utility>

#include "sim/board_layouts.h"

namespace tvb::cli {

// The default board is filled in before parsing, so a --board value replaces it.
DeviceCommand::DeviceCommand(std::string name, std::string description)
    : Command(std::move(name), std::move(description)) {
  options_.board = sim::DefaultBoard().name;
}

void DeviceCommand::AddOptions(CLI::App& command) {
  command
      .add_option("--board", options_.board,
                  "board name (see `tvbridge boards`) or path to a .board file")
      ->type_name("NAME|FILE");
  command
      .add_option("--pcap", options_.pcap,
                  "record the board's USB traffic to this file (usbmon pcap; default: none)")
      ->type_name("FILE");
  command
      .add_option("--air", options_.air,
                  "what the board's antenna receives: an air file (default: the board's own)")
      ->type_name("FILE");
  command
      .add_option("--signal-ts", options_.signal_ts,
                  "a transport stream (.ts) that every digital multiplex of the air sends, looped "
                  "(default: their own)")
      ->type_name("FILE");
  command.add_flag("--trace", trace_, "print the decoded request trace to standard error");
  // The subclass's options are added last, after the shared ones.
  AddCommandOptions(command);
}

std::optional<Failure> DeviceCommand::Execute(std::ostream& data, std::ostream& status) {
  Session session;
  std::optional<Failure> failure = session.Open(options_);
  // Inspect runs only when the session opened.
  if (!failure) failure = Inspect(session, data);
  // The trace ends with the removal, and shows how far a failed start got.
  std::optional<Failure> closed = session.Close();
  if (trace_) session.WriteTrace(status);
  // The first failure wins. A failure in Close is reported only when Open and Inspect both
  // succeeded.
  return failure ? failure : closed;
}

}  // namespace tvb::cli
