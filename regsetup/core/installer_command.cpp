#include "regsetup/core/installer_command.h"

#include "regsetup/core/os_facts.h"

namespace regsetup {
namespace {

constexpr std::wstring_view kX86Installer = L"32\\DPInst.Exe";
constexpr std::wstring_view kX64Installer = L"64\\DPInst.Exe";
// The installer's own switch for a silent installation.
constexpr std::wstring_view kInstallerSilentSwitch = L" /S";

}  // namespace

std::optional<InstallerCommand> InstallerCommand::Choose(
    std::uint16_t native_architecture, std::optional<std::wstring_view> first_argument) {
  const bool silent = first_argument == kSilentArgument;
  switch (native_architecture) {
    case kArchitectureX86:
      return InstallerCommand(kX86Installer, silent);
    case kArchitectureAmd64:
      return InstallerCommand(kX64Installer, silent);
    default:
      return std::nullopt;
  }
}

std::wstring InstallerCommand::CommandLine(std::wstring_view full_path) const {
  // A Windows path holds no quote character and this one ends in the file name, so no
  // backslash stands before the closing quote: plain quotes are the whole quoting it needs.
  std::wstring line = L"\"";
  line += full_path;
  line += L"\"";
  if (silent_) line += kInstallerSilentSwitch;
  return line;
}

}  // namespace regsetup
