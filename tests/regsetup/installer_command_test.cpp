// Which installer the helper starts, silent or not, and the command line that starts it.
#include "regsetup/core/installer_command.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

#include "regsetup/core/os_facts.h"
#include "tests/regsetup/case_name.h"

namespace regsetup {
namespace {

// One row of the choice table: the native architecture and first argument passed to Choose, and
// the relative path and silent flag expected of the command it returns.
struct ChoiceCase {
  const char* name;
  std::uint16_t architecture;
  std::optional<std::wstring_view> argument;
  std::wstring_view relative_path;  // empty: no installer
  bool silent;
};

// The rows cover each packaged architecture with and without the silent switch, then near misses
// of "/s" that must give an interactive install, then architectures for which Choose must return
// no command whatever the argument.
constexpr ChoiceCase kChoiceCases[] = {
    {"X86Silent", kArchitectureX86, L"/s", L"32\\DPInst.Exe", true},
    {"X86NoArgument", kArchitectureX86, std::nullopt, L"32\\DPInst.Exe", false},
    {"X64Silent", kArchitectureAmd64, L"/s", L"64\\DPInst.Exe", true},
    {"X64NoArgument", kArchitectureAmd64, std::nullopt, L"64\\DPInst.Exe", false},
    // Only the exact lower-case "/s" selects a silent installation.
    {"UpperCaseIsInteractive", kArchitectureAmd64, L"/S", L"64\\DPInst.Exe", false},
    {"TrailingSpaceIsInteractive", kArchitectureX86, L"/s ", L"32\\DPInst.Exe", false},
    {"LongerWordIsInteractive", kArchitectureX86, L"/silent", L"32\\DPInst.Exe", false},
    {"DashIsInteractive", kArchitectureAmd64, L"-s", L"64\\DPInst.Exe", false},
    {"EmptyArgumentIsInteractive", kArchitectureAmd64, L"", L"64\\DPInst.Exe", false},
    // No package for Itanium (6), ARM (5) or ARM64 (12), nor for an unknown architecture.
    {"Itanium", 6, L"/s", L"", false},
    {"Arm", 5, std::nullopt, L"", false},
    {"Arm64", 12, L"/s", L"", false},
    {"Unknown", 0xFFFF, std::nullopt, L"", false},
};

class InstallerChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InstallerChoiceTest, InstallerForArchitectureAndArgument) {
  const ChoiceCase& c = GetParam();
  const std::optional<InstallerCommand> installer =
      InstallerCommand::Choose(c.architecture, c.argument);
  // An empty expected path marks the rows where Choose must return nullopt, so path and silent
  // flag are not checked for them.
  if (c.relative_path.empty()) {
    EXPECT_FALSE(installer.has_value());
    return;
  }
  // ASSERT rather than EXPECT, so that the dereferences below never run on an empty optional.
  ASSERT_TRUE(installer.has_value());
  EXPECT_EQ(installer->RelativePath(), c.relative_path);
  EXPECT_EQ(installer->Silent(), c.silent);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerChoiceTest, ::testing::ValuesIn(kChoiceCases), CaseName());

// CommandLine takes the installer's full path from the caller, wraps it in quotes and, for a
// silent install, appends upper-case /S, although Choose accepts only lower-case /s.
TEST(InstallerCommandLineTest, QuotesTheFullPathAndAddsTheSilentSwitch) {
  const auto silent = InstallerCommand::Choose(kArchitectureAmd64, L"/s");
  const auto interactive = InstallerCommand::Choose(kArchitectureX86, std::nullopt);
  ASSERT_TRUE(silent && interactive);
  // Unquoted, "C:\Program Files\..." would first be tried as C:\Program.exe.
  EXPECT_EQ(silent->CommandLine(L"C:\\Program Files\\Vantrel\\64\\DPInst.Exe"),
            L"\"C:\\Program Files\\Vantrel\\64\\DPInst.Exe\" /S");
  EXPECT_EQ(interactive->CommandLine(L"C:\\Program Files\\Vantrel\\32\\DPInst.Exe"),
            L"\"C:\\Program Files\\Vantrel\\32\\DPInst.Exe\"");
  // A UNC path keeps its leading double backslash inside the quotes.
  EXPECT_EQ(interactive->CommandLine(L"\\\\server\\share\\drivers\\32\\DPInst.Exe"),
            L"\"\\\\server\\share\\drivers\\32\\DPInst.Exe\"");
}

}  // namespace
}  // namespace regsetup
