// Build tool: writes a synthetic DRX microcode image as a C++ source that builds it into the
// driver, whose microcode images are part of it: `drxj` the DRX-J blob, `drxk` the DRX-K image.
#include <cstdio>
#include <string_view>
#include <vector>

#include "sim/drxj_microcode.h"
#include "sim/drxk_microcode.h"

namespace {

bool WriteFile(const char* path, const void* data, std::size_t size) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  if (std::fclose(file) != 0 || !written) {
    std::perror(path);
    return false;
  }
  return true;
}

// What the generated source defines: the chip's header and its image's function.
struct Chip {
  std::string_view name;
  const char* header;
  const char* function;
  std::vector<std::uint8_t> (*image)();
};
const Chip kChips[] = {
    {"drxj", "demod/drxj_microcode_blob.h", "DrxjMicrocodeBlob", &tvb::sim::DrxjMicrocode::Blob},
    {"drxk", "demod/drxk_microcode_image.h", "DrxkMicrocodeImage", &tvb::sim::DrxkMicrocode::Image},
};

std::vector<char> Source(const Chip& chip) {
  const std::vector<std::uint8_t> blob = chip.image();
  std::vector<char> text;
  auto append = [&](const char* piece) {
    for (; *piece != '\0'; ++piece) text.push_back(*piece);
  };
  append("// Generated at build time by tvb_make_drx_microcode: the microcode image.\n#include \"");
  append(chip.header);
  append("\"\n\nnamespace tvb {\n\nnamespace {\n\nconstexpr std::uint8_t kBlob[] = {");
  char number[16];
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::snprintf(number, sizeof number, "%s%u,", i % 16 == 0 ? "\n    " : " ", blob[i]);
    append(number);
  }
  append("\n};\n\n}  // namespace\n\nstd::span<const std::uint8_t> ");
  append(chip.function);
  append("() {\n  return kBlob;\n}\n\n}  // namespace tvb\n");
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Chip& chip : kChips) {
    if (argc == 3 && chip.name == argv[1]) {
      const std::vector<char> source = Source(chip);
      return WriteFile(argv[2], source.data(), source.size()) ? 0 : 1;
    }
  }
  std::fprintf(stderr, "usage: %s drxj|drxk SOURCE_OUTPUT\n", argv[0]);
  return 2;
}
