// libFuzzer entry for .reg files: the first byte chooses whether the file is rebased as a board
// profile is (its keys under "DRIVER" loaded below a driver key); the rest is the file. What an
// import accepted is exported again in both formats.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/kernel/reg_file.h"
#include "platform/kernel/registry.h"

namespace {

constexpr std::string_view kDriverKey = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\0000";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool rebased = (data[0] & 0x01) != 0;
  const tvb::RegRebase rebase =
      rebased ? tvb::RegRebase{"DRIVER", std::string(kDriverKey)} : tvb::RegRebase{};
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  tvb::Registry registry;
  std::string error;
  if (tvb::ImportRegFile(file, registry, &error, rebase) != tvb::STATUS_SUCCESS || !rebased) {
    return 0;
  }
  for (const tvb::RegFileFormat format :
       {tvb::RegFileFormat::kRegedit4, tvb::RegFileFormat::kVersion5}) {
    std::string exported;
    tvb::ExportRegFile(registry, kDriverKey, format, &exported, rebase);
  }
  return 0;
}
