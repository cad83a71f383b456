// The command line: help, wrong arguments, output files, the board list, and failures that
// come from the system, each reported as one line with a non-zero exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/tool.h"
#include "sim/board_file.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

// name becomes the test name through CaseName. code is the exit status expected, and message is a
// part of the one error line to search for.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int code;
  const char* message;  // part of the one error line
};

// kUsage cases are malformed command lines. kFailure cases are well formed but name a board, file
// or output that cannot be used.
const ErrorCase kErrors[] = {
    {"no_command", {}, Tool::kUsage, "a command is required"},
    {"unknown_command", {"record"}, Tool::kUsage, "record"},
    {"option_before_command", {"--board", "x", "info"}, Tool::kUsage, "--board"},
    {"unknown_option", {"info", "--bogus"}, Tool::kUsage, "--bogus"},
    {"option_without_value", {"info", "--board"}, Tool::kUsage, "--board"},
    {"stray_argument", {"graph", "--dot", "extra"}, Tool::kUsage, "extra"},
    {"unknown_board", {"info", "--board", "nosuch"}, Tool::kFailure, "no board \"nosuch\""},
    {"missing_board_file",
     {"graph", "--board", "/nonexistent/x.board"},
     Tool::kFailure,
     "/nonexistent/x.board: cannot be read"},
    {"pcap_to_stdout", {"info", "--pcap", "-"}, Tool::kFailure, "--pcap needs a file name"},
    {"missing_air_file",
     {"info", "--air", "/nonexistent/x.air"},
     Tool::kFailure,
     "/nonexistent/x.air: cannot be read"},
    {"missing_stream_file",
     {"graph", "--signal-ts", "/nonexistent/x.ts"},
     Tool::kFailure,
     "cannot play /nonexistent/x.ts: cannot be read"},
    {"unwritable_pcap",
     {"info", "--pcap", "/nonexistent/usb.pcap"},
     Tool::kFailure,
     "cannot create the capture file /nonexistent/usb.pcap"},
    {"unwritable_output",
     {"boards", "-o", "/nonexistent/boards.txt"},
     Tool::kFailure,
     "cannot write /nonexistent/boards.txt"},
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// Each error leaves standard output empty and writes exactly one line to the error stream,
// starting with the tool's name.
TEST_P(ErrorTest, OneLineAndANonZeroExit) {
  const ToolResult result = RunTool(GetParam().args);
  EXPECT_EQ(result.code, GetParam().code);
  EXPECT_EQ(result.out, "");
  const std::vector<std::string> lines = result.ErrorLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(lines[0].starts_with("tvbridge: ")) << lines[0];
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Arguments, ErrorTest, ::testing::ValuesIn(kErrors), CaseName());

// Options are listed with their default after "=". An option without a default, such as --pcap,
// shows "default: none".
TEST(HelpTest, ListsEveryOptionWithItsDefault) {
  const ToolResult result = RunTool({"graph", "--help"});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.err, "");
  for (const char* option : {"-o,--output FILE=-", "--board NAME|FILE=atsc-hybrid", "--pcap FILE",
                             "default: none", "--trace", "--dot"}) {
    EXPECT_NE(result.out.find(option), std::string::npos) << option << "\n" << result.out;
  }
}

// --help-all takes no command, yet it shows both the per-command option --dot and the shared
// --board.
TEST(HelpTest, HelpAllListsTheOptionsOfEveryCommand) {
  const ToolResult result = RunTool({"--help-all"});
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(result.out.find("--dot"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("--board NAME|FILE=atsc-hybrid"), std::string::npos);
}

TEST(HelpTest, ToolHelpListsTheCommands) {
  const ToolResult result = RunTool({"--help"});
  EXPECT_EQ(result.code, 0);
  for (const char* command : {"info", "graph", "boards"}) {
    EXPECT_NE(result.out.find(command), std::string::npos) << command;
  }
}

// Each name from BoardFile::Names must have a row. The default board is marked "(default)" right
// after its name.
TEST(BoardsTest, ListsEveryShippedBoardAndMarksTheDefault) {
  const ToolResult result = RunTool({"boards"});
  ASSERT_EQ(result.code, 0) << result.err;
  for (const std::string& name : sim::BoardFile::Names()) {
    EXPECT_FALSE(Row(result.out, name).empty()) << name;
  }
  EXPECT_TRUE(Row(result.out, "atsc-hybrid").starts_with("atsc-hybrid (default) ATSC hybrid"));
  EXPECT_TRUE(Row(result.out, "dvb-hybrid").starts_with("dvb-hybrid DVB-T/DVB-C hybrid"));
}

class OutputTest : public ScratchTest {};

class AirOptionTest : public ScratchTest {};

// The first two settings parse, and the third is rejected: 30 MHz lies below the 40 to 1000 MHz
// range, so the message names that line.
TEST_F(AirOptionTest, ABadAirFileIsRefusedWithFileLineAndReason) {
  WriteFile(Path("bad.air"), "fm = 88.5 MHz\nstation = Radio\nanalog = 30 MHz\n");
  const ToolResult result = RunTool({"info", "--air", Path("bad.air")});
  EXPECT_EQ(result.code, Tool::kFailure);
  EXPECT_EQ(result.ErrorLines(),
            std::vector<std::string>{"tvbridge: " + Path("bad.air") +
                                     ": line 3: frequency 30 MHz out of range for TV (40 to "
                                     "1000 MHz)"});
}

TEST_F(AirOptionTest, AnyAirAndStreamFileGoWithAnyBoard) {
  // 188 bytes of 0x47 make one MPEG transport-stream packet's length made of sync bytes, which is
  // enough for the file to be read.
  WriteFile(Path("one.ts"), std::string(188, '\x47'));
  // A North America air file with the DVB board still exits with 0: nothing matches the air file
  // to the board.
  const ToolResult result =
      RunTool({"info", "--board", "dvb-hybrid", "--air",
               (sim::BoardFile::DefaultDirectory() / "north-america.air").string(), "--signal-ts",
               Path("one.ts")});
  EXPECT_EQ(result.code, 0) << result.err;
}

TEST_F(OutputTest, DataGoesToTheOutputFileAndNothingToStandardOutput) {
  // The same command goes once to standard output and once to a file, and the two must give
  // identical bytes.
  const ToolResult to_stdout = RunTool({"info", "--board", "dvb-hybrid"});
  const ToolResult to_file = RunTool({"info", "--board", "dvb-hybrid", "-o", Path("info.txt")});
  ASSERT_EQ(to_file.code, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(ReadFile(Path("info.txt")), to_stdout.out);
}

TEST_F(OutputTest, DashMeansStandardOutput) {
  const ToolResult result = RunTool({"boards", "--output", "-"});
  ASSERT_EQ(result.code, 0) << result.err;
  EXPECT_FALSE(Row(result.out, "atsc-hybrid").empty());
}

// A bridge strapped to no personality of a later revision: the driver refuses to start, and
// the line names the status it returned.
TEST_F(OutputTest, AFailedStartNamesTheStatus) {
  // This is a copy of the default board with one setting changed. The message still calls it
  // atsc-hybrid.
  const std::string board = CopyBoard("atsc-hybrid", {"strap = 0x00000041"});
  const ToolResult result = RunTool({"info", "--board", board, "-o", Path("info.txt")});
  EXPECT_EQ(result.code, Tool::kFailure);
  EXPECT_EQ(result.ErrorLines(),
            std::vector<std::string>{"tvbridge: the driver did not start on board atsc-hybrid: "
                                     "STATUS_UNSUCCESSFUL (0xC0000001)"});
  // No data is written for a command that failed.
  EXPECT_FALSE(std::filesystem::exists(Path("info.txt")));
}

// The trace goes to the error stream, also when the start failed: it shows how far it got.
TEST_F(OutputTest, TraceShowsTheRequestsOfAFailedStart) {
  const std::string board = CopyBoard("atsc-hybrid", {"strap = 0x00000041"});
  const ToolResult result = RunTool({"info", "--trace", "--board", board});
  EXPECT_EQ(result.code, Tool::kFailure);
  const std::vector<std::string> lines = result.ErrorLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.front(), "get-descriptor device len=18");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "host.r 0x000 -> 0x00000041"), lines.end());
  EXPECT_TRUE(lines.back().starts_with("tvbridge: the driver did not start"));
}

TEST(TraceTest, TraceGoesToTheErrorStreamAndTheDataStaysClean) {
  // Tracing must leave standard output unchanged. 0x00000085 is the strap value the default board
  // reads back.
  const ToolResult plain = RunTool({"graph"});
  const ToolResult traced = RunTool({"graph", "--trace"});
  ASSERT_EQ(traced.code, 0) << traced.err;
  EXPECT_EQ(traced.out, plain.out);
  const std::vector<std::string> lines = traced.ErrorLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "get-descriptor device len=18");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "host.r 0x000 -> 0x00000085"), lines.end());
}

}  // namespace
}  // namespace tvb::cli::testing
