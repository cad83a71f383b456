// The filter graph command.
#include "cli/graph_command.h"

#include <string>

#include "cli/filter_graph.h"
#include "cli/filter_survey.h"

namespace tvb::cli {

GraphCommand::GraphCommand()
    : DeviceCommand("graph", "show the device's filters and the connections of their mediums") {}

void GraphCommand::AddCommandOptions(CLI::App& command) {
  command.add_flag("--dot", dot_, "write the graph in Graphviz DOT");
}

std::optional<Failure> GraphCommand::Inspect(Session& session, std::ostream& data) {
  // The survey exists only for this statement, so the graph is built from its filters here, each
  // filter opened once for its pins.
  const FilterGraph graph(FilterSurvey(session.client(), session.instance_id()).filters());
  if (dot_) {
    // The DOT graph's label is the board name followed by the device instance ID in parentheses;
    // without --dot the same graph is written as text.
    graph.WriteDot(data, session.board().board.name + " (" + session.instance_id() + ")");
  } else {
    graph.WriteText(data);
  }
  return std::nullopt;
}

}  // namespace tvb::cli
