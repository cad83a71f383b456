// The session around a command: the board plugged with its profile, unplugged at the end.
#include "cli/session.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/device_dispatch.h"
#include "profile/board_profile.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(SessionTest, CloseUnplugsTheBoardAndTheTraceKeepsTheRemoval) {
  Session session;
  ASSERT_FALSE(session.Open({.board = "atsc-hybrid", .pcap = "", .air = "", .signal_ts = ""}));
  EXPECT_EQ(session.instance_id(), "USB\\VID_7A6B&PID_1F41\\KA0000004711");
  EXPECT_EQ(session.client().EnumerateInterfaces(kPrivateInterfaceClass).size(), 1u);
  const std::size_t started = session.bridge().trace().Lines().size();

  ASSERT_FALSE(session.Close());
  // The removal disabled the interface and talked to the board.
  EXPECT_TRUE(session.client().EnumerateInterfaces(kPrivateInterfaceClass).empty());
  EXPECT_GT(session.bridge().trace().Lines().size(), started);
  std::ostringstream trace;
  session.WriteTrace(trace);
  EXPECT_EQ(LinesOf(trace.str()), session.bridge().trace().Lines());
}

// Each session imports its board's profile into a fresh driver key: values of the board used
// before do not stay behind.
TEST(SessionTest, ProfileValuesOfAnEarlierBoardDoNotLeak) {
  const BoardProfile profile{std::string(Session::kDriverKey)};
  std::uint32_t value = 0;
  {
    Session session;
    ASSERT_FALSE(session.Open({.board = "atsc-hybrid", .pcap = "", .air = "", .signal_ts = ""}));
    EXPECT_EQ(profile.ReadProfileValue("QUIKSNAPHotKeyCode", value), STATUS_SUCCESS);
  }
  Session session;
  ASSERT_FALSE(session.Open({.board = "dual-dvbt", .pcap = "", .air = "", .signal_ts = ""}));
  EXPECT_NE(profile.ReadProfileValue("QUIKSNAPHotKeyCode", value), STATUS_SUCCESS);
  EXPECT_EQ(profile.ReadProfileValue("TS1_Source", value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0xFFu);
}

class FailedSessionTest : public ScratchTest {};

TEST_F(FailedSessionTest, AFailedStartLeavesNoDevice) {
  Session session;
  const std::optional<Failure> failure =
      session.Open({.board = CopyBoard("atsc-hybrid", {"strap = 0x00000041"}),
                    .pcap = "",
                    .air = "",
                    .signal_ts = ""});
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->status, STATUS_UNSUCCESSFUL);
  EXPECT_TRUE(session.client().EnumerateInterfaces(kPrivateInterfaceClass).empty());
  EXPECT_FALSE(session.Close());
}

}  // namespace
}  // namespace tvb::cli::testing
