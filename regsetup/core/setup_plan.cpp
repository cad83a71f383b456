#include "regsetup/core/setup_plan.h"

#include <string>

namespace regsetup {
namespace {

constexpr std::string_view kUninstallList =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr std::string_view kDeviceOverrides =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceOverrides\\USB#";
// Every location the device is plugged in at.
constexpr std::string_view kAllLocations = "\\LocationPaths\\*\\";

std::vector<RegistryValue> UninstallValues(const BuildSettings& settings) {
  return {RegistryValue::String("DisplayName", settings.display_name),
          RegistryValue::String("DisplayVersion", settings.display_version),
          RegistryValue::String("Publisher", settings.publisher)};
}

std::string Concatenate(std::string_view first, std::string_view second, std::string_view third) {
  std::string text(first);
  text += second;
  text += third;
  return text;
}

// The device override is for Windows 7 (6.1) only; other versions keep their own view of the
// device.
bool ReadsDeviceOverrides(const OsFacts& facts) {
  return facts.major_version == 6 && facts.minor_version == 1;
}

}  // namespace

SetupPlan SetupPlan::Make(const BuildSettings& settings, const OsFacts& facts,
                          std::optional<std::wstring_view> first_argument) {
  SetupPlan plan;
  plan.installer_ = InstallerCommand::Choose(facts.native_architecture, first_argument);
  switch (facts.native_architecture) {
    case kArchitectureX86:
      plan.key_writes_.push_back({Concatenate(kUninstallList, settings.x86_package_key, "\\"),
                                  RegistryView::kDefault, UninstallValues(settings)});
      break;
    case kArchitectureAmd64:
      // The installer of the x64 package lists it in the machine's own view, not in the one
      // this 32-bit program is redirected to.
      plan.key_writes_.push_back({Concatenate(kUninstallList, settings.x64_package_key, "\\"),
                                  RegistryView::k64Bit, UninstallValues(settings)});
      break;
    default:
      break;
  }
  if (ReadsDeviceOverrides(facts)) {
    plan.key_writes_.push_back(
        {Concatenate(kDeviceOverrides, settings.usb_hardware_id, kAllLocations),
         RegistryView::k64Bit,
         {RegistryValue::Dword("Removable", 0)}});
  }
  return plan;
}

}  // namespace regsetup
