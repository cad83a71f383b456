// Joining filters by their mediums, and writing the graph.
#include "cli/filter_graph.h"

#include <optional>
#include <utility>

#include "cli/pin_text.h"
#include "cli/text_table.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// The standard medium (and a null set) means "any bus": it names no particular connection.
bool Joins(const ks::Medium& a, const ks::Medium& b) {
  // Only `a`'s set is tested for null or standard; if `a`'s set is specific, the equality check
  // requires `b` to carry the same set.
  if (a.set.IsNull() || a.set == ks::KSMEDIUMSETID_Standard) return false;
  return a.set == b.set && a.id == b.id;
}

// Output mediums form the outer loop, so when several mediums are shared, the output pin's first
// one is reported.
std::optional<ks::Medium> SharedMedium(const ks::RegisteredPin& out, const ks::RegisteredPin& in) {
  for (const ks::Medium& a : out.mediums) {
    for (const ks::Medium& b : in.mediums) {
      if (Joins(a, b)) return a;
    }
  }
  return std::nullopt;
}

std::string PinText(const FilterGraph::Node& node, std::size_t pin) {
  return node.name + " pin " + std::to_string(pin) + " (" +
         std::string(FlowName(node.pins[pin].data_flow)) + ")";
}

// Text inside a double-quoted DOT string.
std::string DotQuoted(std::string_view text) {
  // Only quotes and backslashes are escaped; every other character passes through unchanged.
  std::string quoted;
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

// Text inside a record label field, where braces, bars and angle brackets are structure; the
// label is a quoted DOT string as well.
std::string RecordField(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // These are the record-structure characters plus the DOT string's own specials, so a single
    // backslash serves both levels of quoting.
    if (c == '{' || c == '}' || c == '|' || c == '<' || c == '>' || c == '"' || c == '\\') {
      escaped += '\\';
    }
    escaped += c;
  }
  return escaped;
}

// A record with the input pins on the left, the name in the middle and the outputs on the
// right; each pin is a port "p<index>".
std::string RecordLabel(const FilterGraph::Node& node) {
  // Ports are named by the pin's index in node.pins, the same index a Connection stores, so
  // WriteDot's edges land on the right port.
  std::string inputs;
  std::string outputs;
  for (std::size_t i = 0; i < node.pins.size(); ++i) {
    const std::string_view flow = FlowName(node.pins[i].data_flow);
    // Any flow other than kOut, including an unknown one, is placed on the input side.
    std::string& side = node.pins[i].data_flow == ks::DataFlow::kOut ? outputs : inputs;
    if (!side.empty()) side += '|';
    side += "<p" + std::to_string(i) + ">" + std::to_string(i) + " " + std::string(flow);
  }
  // Under rankdir=LR the outer braces lay inputs, name and outputs out left to right, and each
  // inner brace stacks that side's pins.
  std::string label = "{";
  if (!inputs.empty()) label += "{" + inputs + "}|";
  label += RecordField(node.name);
  if (!outputs.empty()) label += "|{" + outputs + "}";
  return label + "}";
}

}  // namespace

// Node n is filter n in the order given, and that index is the f<n> shown in both the text and the
// DOT output.
FilterGraph::FilterGraph(const std::vector<SurveyedFilter>& filters) {
  for (const SurveyedFilter& filter : filters) {
    nodes_.push_back(Node{filter.Name(), filter.reference, filter.JoinablePins()});
  }
  Join();
}

FilterGraph::FilterGraph(std::vector<Node> nodes) : nodes_(std::move(nodes)) {
  Join();
}

// Every output pin is tested against every input pin of every other filter, so a filter never
// joins itself. Each pin pair yields at most one connection, but one output may join several
// inputs.
void FilterGraph::Join() {
  for (std::size_t a = 0; a < nodes_.size(); ++a) {
    for (std::size_t i = 0; i < nodes_[a].pins.size(); ++i) {
      const ks::RegisteredPin& out = nodes_[a].pins[i];
      if (out.data_flow != ks::DataFlow::kOut) continue;
      for (std::size_t b = 0; b < nodes_.size(); ++b) {
        if (b == a) continue;
        for (std::size_t j = 0; j < nodes_[b].pins.size(); ++j) {
          const ks::RegisteredPin& in = nodes_[b].pins[j];
          if (in.data_flow != ks::DataFlow::kIn) continue;
          if (const auto medium = SharedMedium(out, in)) {
            connections_.push_back(Connection{{a, i}, {b, j}, *medium});
          }
        }
      }
    }
  }
}

void FilterGraph::WriteText(std::ostream& out) const {
  out << "Filters\n";
  TextTable filters;
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    filters.Add({"f" + std::to_string(n), nodes_[n].name, nodes_[n].reference,
                 std::to_string(nodes_[n].pins.size()) + " pins"});
  }
  if (filters.empty()) out << "  none\n";
  filters.Write(out);

  out << "Connections\n";
  TextTable connections;
  for (const Connection& connection : connections_) {
    connections.Add({PinText(nodes_[connection.from.node], connection.from.pin), "->",
                     PinText(nodes_[connection.to.node], connection.to.pin),
                     MediumText(connection.medium)});
  }
  if (connections.empty()) out << "  none\n";
  connections.Write(out);
}

void FilterGraph::WriteDot(std::ostream& out, std::string_view title) const {
  out << "digraph tvbridge {\n"
      << "  label=\"" << DotQuoted(title) << "\";\n"
      << "  labelloc=t;\n"
      << "  rankdir=LR;\n"
      << "  node [shape=record];\n";
  for (std::size_t n = 0; n < nodes_.size(); ++n) {
    // The reference string goes in the tooltip, and the node id f<n> matches the indices in
    // connections_.
    out << "  f" << n << " [label=\"" << RecordLabel(nodes_[n]) << "\", tooltip=\""
        << DotQuoted(nodes_[n].reference) << "\"];\n";
  }
  for (const Connection& connection : connections_) {
    out << "  f" << connection.from.node << ":p" << connection.from.pin << " -> f"
        << connection.to.node << ":p" << connection.to.pin << " [label=\""
        << DotQuoted(ShortMediumText(connection.medium)) << "\"];\n";
  }
  out << "}\n";
}

}  // namespace tvb::cli
