// The device information command.
#include "cli/info_command.h"

#include <string>

#include "cli/filter_survey.h"
#include "cli/identity_report.h"
#include "cli/interface_report.h"
#include "cli/profile_report.h"
#include "cli/text_table.h"
#include "profile/board_profile.h"

namespace tvb::cli {

namespace {

// The device instance and the profile path are always shown; the description, tuner, demodulator
// and encoder rows appear only when the board file fills them.
void WriteBoard(const sim::BoardFile& file, const std::string& instance_id, std::ostream& out) {
  out << "Board " << file.board.name << "\n";
  TextTable table;
  table.Add({"device instance", instance_id});
  if (!file.description.empty()) table.Add({"description", file.description});
  if (!file.tuner.empty()) table.Add({"tuner", file.tuner});
  if (!file.demodulator.empty()) table.Add({"demodulator", file.demodulator});
  if (!file.encoder.empty()) table.Add({"encoder", file.encoder});
  table.Add({"profile", file.profile.string()});
  table.Write(out);
}

}  // namespace

InfoCommand::InfoCommand()
    : DeviceCommand("info",
                    "show the board's identity, strap record, profile, filters and interfaces") {}

std::optional<Failure> InfoCommand::Inspect(Session& session, std::ostream& data) {
  // A single profile object is read from the driver key and passed to both the identity report and
  // the profile report.
  const BoardProfile profile{std::string(Session::kDriverKey)};
  WriteBoard(session.board(), session.instance_id(), data);
  // The strap value comes from the board file's board entry, and the descriptors come from the
  // session's bridge.
  IdentityReport(session.bridge().descriptors(), session.board().board.strap, profile).Write(data);
  ProfileReport(profile, std::string(Session::kDriverKey)).Write(data);
  // The survey is kept as a named local because InterfaceReport keeps only a reference to it, so
  // the survey must outlive the report.
  const FilterSurvey survey(session.client(), session.instance_id());
  InterfaceReport(survey).Write(data);
  return std::nullopt;
}

}  // namespace tvb::cli
