// How a device's filters join: an output pin connects to an input pin of another filter when
// both carry a medium of the same set and Id. Written as text or as a Graphviz DOT graph.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/filter_survey.h"
#include "platform/ks/device_interface_store.h"
#include "platform/ks/identifier.h"

namespace tvb::cli {

class FilterGraph {
 public:
  struct Node {
    std::string name;
    std::string reference;
    std::vector<ks::RegisteredPin> pins;
  };
  struct PinRef {
    std::size_t node = 0;
    std::size_t pin = 0;
  };
  struct Connection {
    PinRef from;  // an output pin
    PinRef to;    // an input pin
    ks::Medium medium;
  };

  explicit FilterGraph(const std::vector<SurveyedFilter>& filters);
  explicit FilterGraph(std::vector<Node> nodes);

  const std::vector<Node>& nodes() const { return nodes_; }
  // Output filter by filter, pin by pin; one connection per pair of pins.
  const std::vector<Connection>& connections() const { return connections_; }

  void WriteText(std::ostream& out) const;
  // `title` labels the graph (the board and the device).
  void WriteDot(std::ostream& out, std::string_view title) const;

 private:
  void Join();

  std::vector<Node> nodes_;
  std::vector<Connection> connections_;
};

}  // namespace tvb::cli
