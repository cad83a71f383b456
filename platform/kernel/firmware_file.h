// Firmware files that the driver opens by kernel path ("\systemroot\system32\drivers\tamberD.rom")
// and reads sequentially in chunks, found in a firmware directory of the host.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/kernel/nt_status.h"

namespace tvb {

// Only paths below "\systemroot\system32\drivers\" (any case) are served, from the firmware
// directory. The directory is process-wide: SetDirectory, or else the environment variable
// TVB_FIRMWARE_DIR, or else "firmware" in the current working directory. A path that names
// anything else (another prefix, "." or ".." components, host separators or drive letters)
// is refused with STATUS_OBJECT_PATH_NOT_FOUND before the host file system is touched.
// File names match without regard to ASCII case, as on the original's file system; an exact
// match is preferred.
class FirmwareFile {
 public:
  FirmwareFile() = default;
  FirmwareFile(const FirmwareFile&) = delete;
  FirmwareFile& operator=(const FirmwareFile&) = delete;
  FirmwareFile(FirmwareFile&& other) noexcept;
  FirmwareFile& operator=(FirmwareFile&& other) noexcept;
  ~FirmwareFile() { Close(); }

  // An empty path returns to the default directory.
  static void SetDirectory(std::string path);
  static std::string Directory();

  // Opens for reading from the start; closes a file open before. STATUS_OBJECT_NAME_NOT_FOUND
  // when the file does not exist (or is a directory).
  NTSTATUS Open(std::string_view kernel_path);
  // Reads up to length bytes at the current position. STATUS_SUCCESS with *bytes_read > 0 (fewer
  // than asked near the end), STATUS_END_OF_FILE with *bytes_read 0 once everything was read.
  // A read of 0 bytes succeeds; STATUS_INVALID_DEVICE_STATE when no file is open.
  NTSTATUS Read(void* buffer, std::uint32_t length, std::uint32_t* bytes_read);
  std::uint64_t Size() const { return size_; }
  bool IsOpen() const { return file_ != nullptr; }
  void Close();

 private:
  std::FILE* file_ = nullptr;
  std::uint64_t size_ = 0;
};

}  // namespace tvb
