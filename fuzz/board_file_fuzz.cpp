// libFuzzer entry for board files: the input is the text of a .board file. A board that parses
// also gets its USB descriptors made, as the virtual bridge makes them at plug-in.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/board_file.h"
#include "sim/descriptor_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<tvb::sim::BoardFile> file =
      tvb::sim::BoardFile::Parse(text, "/nonexistent", &error);
  if (file) tvb::sim::DescriptorSet descriptors(file->board);
  return 0;
}
