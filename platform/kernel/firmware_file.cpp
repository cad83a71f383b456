// Firmware files: the kernel path checked and mapped into the firmware directory, then plain
// sequential reads of the host file.
#include "platform/kernel/firmware_file.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

namespace tvb {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDriversPrefix = "\\systemroot\\system32\\drivers\\";
constexpr const char* kDirectoryVariable = "TVB_FIRMWARE_DIR";
constexpr const char* kDefaultDirectory = "firmware";

struct DirectorySetting {
  std::mutex lock;
  std::string path;
};

DirectorySetting& Setting() {
  static DirectorySetting setting;
  return setting;
}

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// A name that stays inside its directory: not empty, not "." or "..", and free of the host's
// separator, drive and stream colon and NUL.
bool IsPlainName(std::string_view name) {
  constexpr std::string_view kForbidden("/:\0", 3);
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(kForbidden) == std::string_view::npos;
}

// The components after the drivers prefix; false when the path leaves the firmware directory.
bool SplitKernelPath(std::string_view kernel_path, std::vector<std::string_view>* names) {
  if (kernel_path.size() <= kDriversPrefix.size() ||
      !EqualNoCase(kernel_path.substr(0, kDriversPrefix.size()), kDriversPrefix)) {
    return false;
  }
  std::string_view rest = kernel_path.substr(kDriversPrefix.size());
  while (true) {
    const std::size_t slash = rest.find('\\');
    const std::string_view name = rest.substr(0, slash);
    if (!IsPlainName(name)) return false;
    names->push_back(name);
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

// The entry of directory called name: the exact name when it exists, else the first match
// without regard to case in name order (so the choice does not depend on directory order).
bool FindEntry(const fs::path& directory, std::string_view name, fs::path* found) {
  std::error_code error;
  const fs::path exact = directory / std::string(name);
  if (fs::exists(exact, error)) {
    *found = exact;
    return true;
  }
  fs::path best;
  for (fs::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (!EqualNoCase(entry, name)) continue;
    if (best.empty() || entry < best.filename().string()) best = it->path();
  }
  if (best.empty()) return false;
  *found = best;
  return true;
}

}  // namespace

FirmwareFile::FirmwareFile(FirmwareFile&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), size_(std::exchange(other.size_, 0)) {}

FirmwareFile& FirmwareFile::operator=(FirmwareFile&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

void FirmwareFile::SetDirectory(std::string path) {
  DirectorySetting& setting = Setting();
  std::lock_guard<std::mutex> guard(setting.lock);
  setting.path = std::move(path);
}

std::string FirmwareFile::Directory() {
  DirectorySetting& setting = Setting();
  std::lock_guard<std::mutex> guard(setting.lock);
  if (!setting.path.empty()) return setting.path;
  const char* from_environment = std::getenv(kDirectoryVariable);
  if (from_environment != nullptr && *from_environment != '\0') return from_environment;
  return kDefaultDirectory;
}

NTSTATUS FirmwareFile::Open(std::string_view kernel_path) {
  Close();
  std::vector<std::string_view> names;
  if (!SplitKernelPath(kernel_path, &names)) return STATUS_OBJECT_PATH_NOT_FOUND;

  fs::path path = Directory();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!FindEntry(path, names[i], &path)) {
      return i + 1 == names.size() ? STATUS_OBJECT_NAME_NOT_FOUND : STATUS_OBJECT_PATH_NOT_FOUND;
    }
  }
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return STATUS_OBJECT_NAME_NOT_FOUND;
  const std::uintmax_t size = fs::file_size(path, error);
  if (error) return STATUS_UNSUCCESSFUL;

  file_ = std::fopen(path.string().c_str(), "rb");
  if (file_ == nullptr) return STATUS_UNSUCCESSFUL;  // there but not readable
  size_ = size;
  return STATUS_SUCCESS;
}

NTSTATUS FirmwareFile::Read(void* buffer, std::uint32_t length, std::uint32_t* bytes_read) {
  *bytes_read = 0;
  if (file_ == nullptr) return STATUS_INVALID_DEVICE_STATE;
  if (length == 0) return STATUS_SUCCESS;
  const std::size_t count = std::fread(buffer, 1, length, file_);
  *bytes_read = static_cast<std::uint32_t>(count);
  if (count > 0) return STATUS_SUCCESS;
  return std::ferror(file_) != 0 ? STATUS_UNSUCCESSFUL : STATUS_END_OF_FILE;
}

void FirmwareFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  size_ = 0;
}

}  // namespace tvb
