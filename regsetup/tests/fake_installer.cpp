// Stands in for the driver-package installer in the Wine tests, placed as 32\DPInst.Exe and
// 64\DPInst.Exe. It appends one line to installer.log in its current directory:
//   <its own path>|<its command line>|<uninstall key present when it started: 0 or 1>|<major.minor>
// The line is written after a pause, so the log is complete when the helper returns only if the
// helper waited; the key's presence shows whether the helper wrote the registry too early. The
// key (below HKEY_LOCAL_MACHINE, 64-bit view) comes from REGSETUP_TEST_UNINSTALL_KEY. The
// system version is the one the helper saw, as Wine's version setting gives it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  return bytes;
}

bool UninstallKeyPresent() {
  const wchar_t* key_path = _wgetenv(L"REGSETUP_TEST_UNINSTALL_KEY");
  if (key_path == nullptr) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_path, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

std::string Version() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExW(&version)) return "?";
  return std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
}

}  // namespace

int wmain() {
  const bool key_present = UninstallKeyPresent();
  Sleep(700);
  wchar_t own_path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own_path, MAX_PATH);
  const std::string line = Utf8(own_path) + "|" + Utf8(GetCommandLineW()) + "|" +
                           (key_present ? "1" : "0") + "|" + Version() + "\n";
  FILE* log = std::fopen("installer.log", "ab");
  if (log == nullptr) return 1;
  std::fwrite(line.data(), 1, line.size(), log);
  std::fclose(log);
  // An exit code the helper must not care about.
  return 3;
}
