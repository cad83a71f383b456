// libFuzzer entry for the parser's ancillary path: the input after the parser recipe is a run
// of packets (a kind byte, DID, SDID, DC and as much user data as DC asks for and the input
// still has), framed as the bridge frames them, so that mutations land in packet headers and
// payloads rather than in the picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/streaming/bt656_stream_builder.h"
#include "tests/streaming/parser_fuzz_harness.h"

namespace {

// End-of-line codes of both fields, active and blanking lines: packets follow these.
constexpr std::uint8_t kEndOfLine[] = {0x9D, 0xB6, 0xDA, 0xF1};
constexpr std::size_t kPacketHeader = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < tvb::kParserFuzzHeaderBytes) return 0;
  tvb::Bt656StreamBuilder stream;
  std::size_t at = tvb::kParserFuzzHeaderBytes;
  while (size - at >= kPacketHeader) {
    const std::uint8_t kind = data[at];
    const std::uint8_t did = data[at + 1];
    const std::uint8_t sdid = data[at + 2];
    const std::uint8_t dc = data[at + 3];
    at += kPacketHeader;
    if ((kind & 0x01) != 0) stream.Code(kEndOfLine[(kind >> 1) & 0x03]);
    const std::size_t user_bytes = std::min<std::size_t>(4u * (dc & 0x0F), size - at);
    stream.Packet(did, sdid, dc, std::vector<std::uint8_t>(data + at, data + at + user_bytes));
    at += user_bytes;
    if ((kind & 0x08) != 0) stream.Blanking(kind >> 4);
  }
  std::vector<std::uint8_t> input(data, data + tvb::kParserFuzzHeaderBytes);
  input.insert(input.end(), stream.bytes().begin(), stream.bytes().end());
  if (!tvb::RunParserFuzzInput(input.data(), input.size(), 0)) std::abort();
  return 0;
}
