// Reads one value below HKEY_LOCAL_MACHINE in the 64-bit view with the ANSI registry call, as a
// program that wrote it with that call sees it, and prints "type=<n> size=<bytes>". Exit code 1
// when the key or value is missing. `reg query` shows values and types but not sizes.
//   registry_probe.exe <key path> <value name>
#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: registry_probe <key path> <value name>\n");
    return 2;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, argv[1], 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return 1;
  }
  DWORD type = 0;
  DWORD size = 0;
  const LSTATUS status = RegQueryValueExA(key, argv[2], nullptr, &type, nullptr, &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return 1;
  std::printf("type=%lu size=%lu\n", type, size);
  return 0;
}
