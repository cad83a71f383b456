// Build tool: writes the synthetic DRX-J microcode blob as a C++ source that builds it into the
// driver, whose microcode images are part of it.
#include <cstdio>
#include <vector>

#include "sim/drxj_microcode.h"

namespace {

// fclose runs even after a short write, so the file is closed on every path after a successful
// open. Each failure is reported through perror.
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

// The generated source defines kBlob with each byte in decimal, 16 per line. The trailing comma
// after the last byte is valid in an array initializer.
std::vector<char> Source(const std::vector<std::uint8_t>& blob) {
  std::vector<char> text;
  auto append = [&](const char* piece) {
    for (; *piece != '\0'; ++piece) text.push_back(*piece);
  };
  append(
      "// Generated at build time by tvb_make_drxj_microcode: the DRX-J microcode blob.\n"
      "#include \"demod/drxj_microcode_blob.h\"\n\n"
      "namespace tvb {\n\nnamespace {\n\nconstexpr std::uint8_t kBlob[] = {");
  // Sixteen chars is enough: the longest piece, a newline, four spaces, "255" and a comma, is 9
  // chars plus the terminator.
  char number[16];
  for (std::size_t i = 0; i < blob.size(); ++i) {
    std::snprintf(number, sizeof number, "%s%u,", i % 16 == 0 ? "\n    " : " ", blob[i]);
    append(number);
  }
  append(
      "\n};\n\n}  // namespace\n\nstd::span<const std::uint8_t> DrxjMicrocodeBlob() {\n"
      "  return kBlob;\n}\n\n}  // namespace tvb\n");
  return text;
}

}  // namespace

// The exit status is 2 on a wrong argument count and 1 when the source cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SOURCE_OUTPUT\n", argv[0]);
    return 2;
  }
  const std::vector<char> source = Source(tvb::sim::DrxjMicrocode::Blob());
  return WriteFile(argv[1], source.data(), source.size()) ? 0 : 1;
}
