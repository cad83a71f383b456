// The driver-package installer to start: which one for the machine's architecture, silent or
// interactive, and the command line that starts exactly that program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace regsetup {

class InstallerCommand {
 public:
  // The argument that selects a silent installation, compared case-sensitively: "/S" and
  // anything else run the installer interactively.
  static constexpr std::wstring_view kSilentArgument = L"/s";

  // The installer for `native_architecture` (x86: 32\DPInst.Exe, x64: 64\DPInst.Exe), silent
  // when `first_argument` is exactly "/s". None for an architecture without a package.
  static std::optional<InstallerCommand> Choose(std::uint16_t native_architecture,
                                                std::optional<std::wstring_view> first_argument);

  // The installer's path relative to the current directory, next to the driver package.
  std::wstring_view RelativePath() const { return relative_path_; }
  bool Silent() const { return silent_; }

  // The command line for the installer found at `full_path`: the path in quotes, so that a
  // space in it cannot make the system start a different program, then "/S" when silent.
  std::wstring CommandLine(std::wstring_view full_path) const;

  friend bool operator==(const InstallerCommand&, const InstallerCommand&) = default;

 private:
  InstallerCommand(std::wstring_view relative_path, bool silent)
      : relative_path_(relative_path), silent_(silent) {}

  std::wstring_view relative_path_;
  bool silent_;
};

}  // namespace regsetup
