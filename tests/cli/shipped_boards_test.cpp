// Every shipped board through `info` and `graph --dot`, and the identity `info` decodes for
// each of the five boards the README describes.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "sim/board_file.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

class ShippedBoardTest : public ScratchTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ShippedBoardTest, InfoShowsEverySection) {
  const ToolResult result = RunTool({"info", "--board", GetParam()});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  for (const char* section : {"USB device (device descriptor)", "Board identity", "Strap record",
                              "Streams", "Board profile", "Filters", "Device interfaces"}) {
    EXPECT_NE(result.out.find(section), std::string::npos) << section;
  }
  EXPECT_EQ(Field(result.out, "Board"), GetParam());
  // The driver enabled its private interface at the end of a successful start.
  EXPECT_NE(result.out.find("tvbridge private interface {0967F52A-39CE-4594-9E4A-F35482D5D5AE}"),
            std::string::npos);
}

TEST_P(ShippedBoardTest, GraphDotRendersWithGraphviz) {
  const std::string dot_file = Path("graph.dot");
  const ToolResult result = RunTool({"graph", "--dot", "--board", GetParam(), "-o", dot_file});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(ReadFile(dot_file).starts_with("digraph tvbridge {"));
  if (!HaveProgram("dot")) GTEST_SKIP() << "Graphviz dot is not installed";
  EXPECT_EQ(std::system(("dot -Tsvg " + dot_file + " -o " + Path("graph.svg")).c_str()), 0);
  EXPECT_NE(ReadFile(Path("graph.svg")).find("<svg"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedBoardTest, ::testing::ValuesIn(sim::BoardFile::Names()),
                         CaseName());

// What the product id, bcdDevice and strap value of each board decode to.
struct IdentityCase {
  const char* name;  // the board
  const char* product;
  const char* tuner_kind;
  const char* analog_front_end;
  const char* digital_front_end;
  const char* dual_demod_mode;
  const char* tuner_address;
  const char* revision;
  const char* strap_record;
  const char* serial;
};

constexpr IdentityCase kIdentities[] = {
    {"atsc-hybrid", "0x1F41", "2", "0", "1", "0", "0xC0", "0x0100", "3", "\"KA0000004711\""},
    {"dvb-hybrid", "0x3B52", "5", "0", "5", "0", "0xC0", "0x0100", "8", nullptr},
    {"capture-stick", "0xF0B0", "0", "4", "0", "0", "0x00", "0x0100", "2", nullptr},
    {"rev0-hybrid", "0x2C10", "4", "0", "4", "0", "0xC0", "0x0000", "16", "none"},
    {"dual-dvbt", "0x2A30", "4", "0", "0", "2", "0xC0", "0x0100", "4", nullptr},
    {"qam-hybrid", "0x1F51", "2", "0", "1", "0", "0xC0", "0x0100", "3", "\"KQ0000000314\""},
    {"encoder-stick", "0x1041", "2", "0", "0", "0", "0xC0", "0x0100", "3", "\"KE0000002011\""},
    {"dvbt-hybrid", "0x2D32", "4", "0", "3", "0", "0xC0", "0x0100", "3", "\"KT0000003141\""},
    {"vsb-hybrid", "0x2941", "4", "0", "6", "0", "0xC0", "0x0100", "3", "\"KV0000001618\""},
};

class IdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(IdentityTest, InfoDecodesTheDescriptorAndTheStrap) {
  const IdentityCase& expected = GetParam();
  const ToolResult result = RunTool({"info", "--board", expected.name});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(Field(result.out, "idVendor"), "0x7A6B");
  EXPECT_EQ(Field(result.out, "idProduct"), expected.product);
  EXPECT_EQ(Field(result.out, "TunerKind"), expected.tuner_kind);
  EXPECT_EQ(Field(result.out, "AnalogFrontEndType"), expected.analog_front_end);
  EXPECT_EQ(Field(result.out, "DigitalFrontEndType"), expected.digital_front_end);
  EXPECT_EQ(Field(result.out, "DualDemodMode"), expected.dual_demod_mode);
  EXPECT_EQ(Field(result.out, "BoardTunerAddress"), expected.tuner_address);
  EXPECT_EQ(Field(result.out, "RevisionWord"), expected.revision);
  EXPECT_EQ(Field(result.out, "record"), expected.strap_record);
  if (expected.serial != nullptr) {
    EXPECT_EQ(Field(result.out, "serial"), expected.serial);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, IdentityTest, ::testing::ValuesIn(kIdentities), CaseName());

// The stream engines' interfaces of the default board: interfaces 1 to 6 are interrupt, TS1,
// audio, video, VBI and ancillary.
TEST(StreamsTest, InfoMapsTheStreamsOfTheDefaultBoardToItsInterfaces) {
  const ToolResult result = RunTool({"info"});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string streams = Section(result.out, "Streams");
  EXPECT_EQ(Row(streams, "TS1"), "TS1 USB interface 2 entry 1");
  EXPECT_EQ(Row(streams, "audio"), "audio USB interface 3 entry 2");
  EXPECT_EQ(Row(streams, "video"), "video USB interface 4 entry 3");
  EXPECT_EQ(Row(streams, "VBI"), "VBI USB interface 5 entry 4");
  EXPECT_EQ(Row(streams, "ancillary"), "ancillary USB interface 6 entry 5");
  EXPECT_EQ(Row(streams, "TS2"), "TS2 none");
}

// The default board is the one every command uses without --board.
TEST(DefaultBoardTest, InfoWithoutOptionsShowsTheAtscHybridBoard) {
  const ToolResult result = RunTool({"info"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_EQ(Field(result.out, "Board"), "atsc-hybrid");
}

}  // namespace
}  // namespace tvb::cli::testing

namespace tvb::cli::testing {
namespace {

// The default board has the software encoder and a high-speed strap: capture variant C,
// and the static audio capture filter.
TEST(CaptureFilterTest, InfoAndGraphShowTheCaptureFilters) {
  const ToolResult info = RunTool({"info"});
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("analog capture {9B365890-165F-11D0-A195-0020AFD156E4}"),
            std::string::npos);
  EXPECT_NE(info.out.find("audio capture {5EAF914D-2212-4034-8C4C-02CAFD15D68A}"),
            std::string::npos);
  const ToolResult graph = RunTool({"graph"});
  ASSERT_EQ(graph.code, 0) << graph.err;
  // The names are padded to the longest one of the board's filters.
  EXPECT_TRUE(std::regex_search(
      graph.out, std::regex("analog capture +\\{9B365890-165F-11D0-A195-0020AFD156E4\\}")))
      << graph.out;
}

}  // namespace
}  // namespace tvb::cli::testing
