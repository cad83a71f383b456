// The registry keys and values the helper writes, in which view and on which systems.
#include "regsetup/core/setup_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/regsetup/case_name.h"
#include "tests/regsetup/test_settings.h"

namespace regsetup {
namespace {

// Shared by both Uninstall keys; the vectors are compared element by element, so the plan must
// give these values in this order.
const std::vector<RegistryValue> kUninstallValues = {
    RegistryValue::String("DisplayName", "QX310_QX320"),
    RegistryValue::String("DisplayVersion", "6.0.111.16"),
    RegistryValue::String("Publisher", "Vantrel")};

// The path ends in the x86 package key of kTestSettings and a trailing backslash, and the key is
// written in the default registry view.
const RegistryKeyWrite kX86Uninstall{
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "0123456789ABCDEF0123456789ABCDEF01234567\\",
    RegistryView::kDefault, kUninstallValues};
// Same values under the x64 package key, but written in the 64-bit view.
const RegistryKeyWrite kX64Uninstall{
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
    "FEDCBA9876543210FEDCBA9876543210FEDCBA98\\",
    RegistryView::k64Bit, kUninstallValues};
// Expected only on major 6, minor 1, in the 64-bit view even on x86, with one Removable DWORD of 0
// under the test hardware id.
const RegistryKeyWrite kDeviceOverride{
    "SYSTEM\\CurrentControlSet\\Control\\DeviceOverrides\\USB#VID_1234&PID_ABCD\\"
    "LocationPaths\\*\\",
    RegistryView::k64Bit,
    {RegistryValue::Dword("Removable", 0)}};

struct PlanCase {
  const char* name;
  OsFacts facts;
  std::vector<RegistryKeyWrite> writes;
};

// Facts: major version, minor version, native architecture.
const PlanCase kPlanCases[] = {
    {"X86Windows7", {6, 1, kArchitectureX86}, {kX86Uninstall, kDeviceOverride}},
    {"X64Windows7", {6, 1, kArchitectureAmd64}, {kX64Uninstall, kDeviceOverride}},
    {"X86Vista", {6, 0, kArchitectureX86}, {kX86Uninstall}},
    {"X64Vista", {6, 0, kArchitectureAmd64}, {kX64Uninstall}},
    {"X86Windows8", {6, 2, kArchitectureX86}, {kX86Uninstall}},
    {"X64Windows8", {6, 2, kArchitectureAmd64}, {kX64Uninstall}},
    {"X64Windows81", {6, 3, kArchitectureAmd64}, {kX64Uninstall}},
    {"X64Windows10", {10, 0, kArchitectureAmd64}, {kX64Uninstall}},
    {"X86WindowsXp", {5, 1, kArchitectureX86}, {kX86Uninstall}},
    // Minor version 1 of another major version is not Windows 7.
    {"Major5Minor1", {5, 1, kArchitectureAmd64}, {kX64Uninstall}},
    {"Major10Minor1", {10, 1, kArchitectureAmd64}, {kX64Uninstall}},
    // No package for the architecture: no Uninstall entry, but Windows 7 still gets the
    // override.
    {"ItaniumWindows7", {6, 1, 6}, {kDeviceOverride}},
    {"ItaniumWindows8", {6, 2, 6}, {}},
};

class SetupPlanTest : public ::testing::TestWithParam<PlanCase> {};

// Each case runs with the silent switch and with no argument: the key writes must not change with
// the argument, while the installer must equal what Choose returns for the same architecture and
// argument.
TEST_P(SetupPlanTest, KeysInOrderAndView) {
  const PlanCase& c = GetParam();
  for (const auto argument :
       {std::optional<std::wstring_view>(L"/s"), std::optional<std::wstring_view>(std::nullopt)}) {
    const SetupPlan plan = SetupPlan::Make(kTestSettings, c.facts, argument);
    // Whole vectors are compared, so order counts: the Uninstall key must come before the
    // override.
    EXPECT_EQ(plan.KeyWrites(), c.writes);
    EXPECT_EQ(plan.Installer(), InstallerCommand::Choose(c.facts.native_architecture, argument));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SetupPlanTest, ::testing::ValuesIn(kPlanCases), CaseName());

}  // namespace
}  // namespace regsetup
