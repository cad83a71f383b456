// Joining filters by their mediums, and the DOT graph of the joins.
#include "cli/filter_graph.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ks/well_known_guids.h"
#include "streaming/medium_sets.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

using ks::DataFlow;
using ks::Medium;
using ks::RegisteredPin;

constexpr ks::Guid kTunerVideo{"{48541C32-2BA7-48C6-861B-25D98CC21DED}"};
constexpr ks::Guid kCrossbarVideo{"{48541C31-2BA7-48C6-861B-25D98CC21DED}"};

RegisteredPin In(Medium medium) {
  return {DataFlow::kIn, {medium}, {}};
}
RegisteredPin Out(Medium medium) {
  return {DataFlow::kOut, {medium}, {}};
}

// The analog front of two boards in one system (device instance numbers 1 and 2), with a
// pin on the standard medium, which joins nothing.
std::vector<FilterGraph::Node> TwoBoards() {
  return {
      {"TV tuner", "t1", {Out({kTunerVideo, 1, 0}), Out({kTunerAudioMediumSet, 1, 0})}},
      {"TV audio", "a1", {In({kTunerAudioMediumSet, 1, 0}), Out({kTvAudioMediumSet, 1, 0})}},
      {"crossbar",
       "x1",
       {In({kTunerVideo, 1, 0}), In({kTvAudioMediumSet, 1, 0}), Out({kCrossbarVideo, 1, 0})}},
      {"capture", "c1", {In({kCrossbarVideo, 1, 0}), Out({ks::KSMEDIUMSETID_Standard, 0, 0})}},
      {"capture \"2\" {x}",
       "c2",
       {In({kCrossbarVideo, 2, 0}), In({ks::KSMEDIUMSETID_Standard, 0, 0})}},
  };
}

struct Join {
  std::size_t from_node, from_pin, to_node, to_pin;
  bool operator==(const Join&) const = default;
};

TEST(FilterGraphTest, JoinsOutputsToInputsOfTheSameMediumSetAndId) {
  const FilterGraph graph(TwoBoards());
  std::vector<Join> joins;
  for (const FilterGraph::Connection& c : graph.connections()) {
    joins.push_back({c.from.node, c.from.pin, c.to.node, c.to.pin});
  }
  // Tuner video -> crossbar, tuner audio -> TV audio -> crossbar, crossbar -> capture of the
  // same board only; the standard medium joins nothing.
  const std::vector<Join> expected = {{0, 0, 2, 0}, {0, 1, 1, 0}, {1, 1, 2, 1}, {2, 2, 3, 0}};
  EXPECT_EQ(joins, expected);
  EXPECT_EQ(graph.connections()[1].medium, (Medium{kTunerAudioMediumSet, 1, 0}));
}

TEST(FilterGraphTest, TextNamesBothEndsAndTheMedium) {
  std::ostringstream text;
  FilterGraph(TwoBoards()).WriteText(text);
  EXPECT_NE(text.str().find("TV audio pin 1 (out)  ->  crossbar pin 1 (in)  TV audio out "
                            "{48541C34-2BA7-48C6-861B-25D98CC21DED} Id 1"),
            std::string::npos)
      << text.str();
}

TEST(FilterGraphTest, AnEmptyGraphSaysSo) {
  std::ostringstream text;
  FilterGraph(std::vector<FilterGraph::Node>{}).WriteText(text);
  EXPECT_EQ(text.str(), "Filters\n  none\nConnections\n  none\n");
}

class FilterGraphDotTest : public ScratchTest {};

// Names with quotes and braces, and a title with backslashes, still make a valid graph.
TEST_F(FilterGraphDotTest, DotRendersWithGraphviz) {
  std::ostringstream dot;
  FilterGraph(TwoBoards()).WriteDot(dot, "board \"x\" (USB\\VID_7A6B&PID_1F41\\1)");
  EXPECT_NE(dot.str().find("f0:p1 -> f1:p0 [label=\"tuner audio Id 1\"];"), std::string::npos)
      << dot.str();
  if (!HaveProgram("dot")) GTEST_SKIP() << "Graphviz dot is not installed";
  WriteFile(Path("graph.dot"), dot.str());
  // -Tplain lists the nodes and the edges as dot understood them.
  ASSERT_EQ(std::system(("dot -Tplain " + Path("graph.dot") + " -o " + Path("graph.txt")).c_str()),
            0);
  const std::string plain = ReadFile(Path("graph.txt"));
  int nodes = 0;
  int edges = 0;
  std::istringstream lines(plain);
  for (std::string line; std::getline(lines, line);) {
    nodes += line.starts_with("node ") ? 1 : 0;
    edges += line.starts_with("edge ") ? 1 : 0;
  }
  EXPECT_EQ(nodes, 5);
  EXPECT_EQ(edges, 4);
}

}  // namespace
}  // namespace tvb::cli::testing
