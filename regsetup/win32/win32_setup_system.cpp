#include "regsetup/win32/win32_setup_system.h"

// windows.h first: shellapi.h needs its types.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace regsetup {
namespace {

// The version structure of the extended kind: 284 bytes.
static_assert(sizeof(OSVERSIONINFOEXW) == 284);

// The installer's full path, resolved against the current directory; empty when that fails.
std::wstring FullPath(std::wstring_view relative_path) {
  const std::wstring relative(relative_path);
  const DWORD size = GetFullPathNameW(relative.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(relative.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  return full;
}

}  // namespace

OsFacts Win32SetupSystem::ReadOsFacts() {
  OsFacts facts;
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&version))) {
    facts.major_version = version.dwMajorVersion;
    facts.minor_version = version.dwMinorVersion;
  }
  // The machine's architecture, not the x86 that a 32-bit program is shown under WOW64.
  SYSTEM_INFO system{};
  GetNativeSystemInfo(&system);
  facts.native_architecture = system.wProcessorArchitecture;
  return facts;
}

std::optional<std::wstring> Win32SetupSystem::FirstArgument() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return std::nullopt;
  std::optional<std::wstring> first;
  if (count > 1) first = arguments[1];
  LocalFree(arguments);
  return first;
}

void Win32SetupSystem::RunInstaller(const InstallerCommand& installer) {
  // The program is named by its full path, so the system does not search for it, and the
  // command line is a buffer of our own: CreateProcessW may write into it.
  const std::wstring program = FullPath(installer.RelativePath());
  if (program.empty()) return;
  std::wstring command_line = installer.CommandLine(program);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    return;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
}

void Win32SetupSystem::WriteKey(const RegistryKeyWrite& write) {
  REGSAM access = KEY_WRITE;
  if (write.view == RegistryView::k64Bit) access |= KEY_WOW64_64KEY;
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, write.path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      access, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  for (const RegistryValue& value : write.values) {
    RegSetValueExA(key, value.Name().c_str(), 0, value.Type(), value.Data().data(),
                   static_cast<DWORD>(value.Data().size()));
  }
  RegCloseKey(key);
}

}  // namespace regsetup
