// The helper's run against a recording stand-in for the system: the steps in their order,
// each attempted, and exit code 0 whatever the machine and the argument.
#include "regsetup/core/setup_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/regsetup/case_name.h"
#include "tests/regsetup/test_settings.h"

namespace regsetup {
namespace {

// Records each call as one line, in order.
class RecordingSystem : public SetupSystem {
 public:
  // The facts and argument are kept and returned unchanged on every call.
  RecordingSystem(OsFacts facts, std::optional<std::wstring> argument)
      : facts_(facts), argument_(std::move(argument)) {}

  OsFacts ReadOsFacts() override {
    calls.push_back(L"facts");
    return facts_;
  }
  std::optional<std::wstring> FirstArgument() override {
    calls.push_back(L"argument");
    return argument_;
  }
  void RunInstaller(const InstallerCommand& installer) override {
    calls.push_back(L"run " +
                    installer.CommandLine(L"D:\\pkg\\" + std::wstring(installer.RelativePath())));
  }
  // Each char of the narrow path becomes one wchar_t, which keeps the text of the ASCII key paths
  // used here.
  void WriteKey(const RegistryKeyWrite& write) override {
    calls.push_back(L"write " + std::wstring(write.path.begin(), write.path.end()));
  }

  // Public so that the test can compare the whole sequence once RunSetup returns.
  std::vector<std::wstring> calls;

 private:
  OsFacts facts_;
  std::optional<std::wstring> argument_;
};

const std::wstring kX86Uninstall =
    L"write SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    L"0123456789ABCDEF0123456789ABCDEF01234567\\";
const std::wstring kX64Uninstall =
    L"write SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    L"FEDCBA9876543210FEDCBA9876543210FEDCBA98\\";
const std::wstring kOverride =
    L"write SYSTEM\\CurrentControlSet\\Control\\DeviceOverrides\\USB#VID_1234&PID_ABCD\\"
    L"LocationPaths\\*\\";

struct RunCase {
  const char* name;
  OsFacts facts;
  std::optional<std::wstring> argument;
  std::vector<std::wstring> calls;
};

// Each sequence reads facts, then the argument, runs the installer if the architecture has one,
// writes the Uninstall key, and on Windows 7 the override; the ARM64 rows (12) show a missing
// installer drops the run and Uninstall steps but keeps the override.
const RunCase kRunCases[] = {
    {"X64Windows7Silent",
     {6, 1, kArchitectureAmd64},
     L"/s",
     {L"facts", L"argument", L"run \"D:\\pkg\\64\\DPInst.Exe\" /S", kX64Uninstall, kOverride}},
    {"X86Windows7UpperCaseS",
     {6, 1, kArchitectureX86},
     L"/S",
     {L"facts", L"argument", L"run \"D:\\pkg\\32\\DPInst.Exe\"", kX86Uninstall, kOverride}},
    {"X64Windows8NoArgument",
     {6, 2, kArchitectureAmd64},
     std::nullopt,
     {L"facts", L"argument", L"run \"D:\\pkg\\64\\DPInst.Exe\"", kX64Uninstall}},
    {"X86VistaSilent",
     {6, 0, kArchitectureX86},
     L"/s",
     {L"facts", L"argument", L"run \"D:\\pkg\\32\\DPInst.Exe\" /S", kX86Uninstall}},
    {"Arm64Windows7", {6, 1, 12}, L"/s", {L"facts", L"argument", kOverride}},
    {"Arm64Windows10", {10, 0, 12}, std::nullopt, {L"facts", L"argument"}},
};

class SetupRunTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(SetupRunTest, StepsInOrderAndExitCodeZero) {
  const RunCase& c = GetParam();
  RecordingSystem system(c.facts, c.argument);
  // RunSetup must return 0 in every row, even those where nothing is installed.
  EXPECT_EQ(RunSetup(kTestSettings, system), 0);
  EXPECT_EQ(system.calls, c.calls);
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupRunTest, ::testing::ValuesIn(kRunCases), CaseName());

}  // namespace
}  // namespace regsetup
