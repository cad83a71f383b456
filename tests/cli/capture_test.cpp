// `--pcap` records the board's USB traffic of any command in a file that analyzers read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

class CaptureTest : public ScratchTest {};

// The number of lines a command prints, or -1 when it fails.
int OutputLines(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  int lines = 0;
  for (int c; (c = std::fgetc(pipe)) != EOF;) lines += c == '\n' ? 1 : 0;
  return pclose(pipe) == 0 ? lines : -1;
}

TEST_F(CaptureTest, InfoWritesAUsbmonCaptureThatTsharkReads) {
  const std::string pcap = Path("usb.pcap");
  const ToolResult result = RunTool({"info", "--pcap", pcap});
  ASSERT_EQ(result.code, 0) << result.err;
  const std::string bytes = ReadFile(pcap);
  // A little-endian pcap header with link type 220 (Linux usbmon, memory-mapped).
  ASSERT_GE(bytes.size(), 24u);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\xD4\xC3\xB2\xA1", 4));
  EXPECT_EQ(static_cast<unsigned char>(bytes[20]), 220);
  if (!HaveProgram("tshark")) GTEST_SKIP() << "tshark is not installed";
  // A submission and a completion per request: the start alone sends dozens.
  EXPECT_GT(OutputLines("tshark -r " + pcap + " 2>/dev/null"), 20);
}

}  // namespace
}  // namespace tvb::cli::testing
