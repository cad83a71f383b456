// The parser's fuzz harness over a fixed corpus and a bounded number of mutated and random
// inputs: no buffer is ever written beyond its FrameExtent. The address-sanitizer build runs it
// with buffers that end exactly at FrameExtent.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "tests/streaming/bt656_stream_builder.h"
#include "tests/streaming/parser_fuzz_harness.h"

namespace tvb {
namespace {

constexpr std::uint32_t kMutationsPerSeed = 40;
constexpr std::uint32_t kRandomInputs = 200;

// Streams of every kind the bridge sends, and malformed ones.
std::vector<std::vector<std::uint8_t>> SeedStreams() {
  std::vector<std::vector<std::uint8_t>> seeds;
  Bt656StreamBuilder small;
  small.Blanking(6).ActiveField(0, 4, 8).ActiveField(1, 4, 8).ActiveField(0, 4, 8);
  seeds.push_back(small.bytes());
  Bt656StreamBuilder ntsc;
  ntsc.ActiveField(0, 240, 1440).ActiveField(1, 240, 1440).ActiveField(0, 10, 1440);
  seeds.push_back(ntsc.bytes());
  Bt656StreamBuilder pal;
  pal.ActiveField(0, 288, 1440).ActiveField(1, 288, 1440);
  seeds.push_back(pal.bytes());
  Bt656StreamBuilder vbi;
  for (std::uint32_t n = 0; n < 14; ++n) vbi.Line(n < 7 ? 0x20 : 0x6B, n, 1440).Code(0xB6);
  seeds.push_back(vbi.bytes());
  Bt656StreamBuilder ancillary;
  for (std::uint32_t n = 0; n < 8; ++n) {
    ancillary.Code(0x9D).Packet(0x91, 0x06, 0x01, {1, 2, 3, 4});
    ancillary.Packet(0xBF, static_cast<std::uint8_t>(n & 3), 0x04,
                     std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(n)));
    ancillary.Bytes({0x80}).Packet(0xBF, 0x03, 0x02, {9, 8, 7, 6, 5, 4, 3, 2}).Blanking(4);
  }
  seeds.push_back(ancillary.bytes());
  Bt656StreamBuilder malformed;
  malformed.Code(0x80).Code(0x90).Code(0xA5).Code(0x00).Code(0xF0);
  malformed.Packet(0x91, 0x06, 0x0F, std::vector<std::uint8_t>(60, 0x21));
  malformed.Bytes({0x00, 0xFF, 0xFF, 0xBF, 0x03});  // a packet cut short
  malformed.Line(0xC7, 1, 3).Line(0x60, 2, 5000).Code(0x80);
  seeds.push_back(malformed.bytes());
  return seeds;
}

// Recipes: geometry, buffer sizes, chunking, 525-line flag and format changes.
constexpr std::uint8_t kRecipes[][kParserFuzzHeaderBytes] = {
    {0x00, 0x00, 0x00, 0x00}, {0x02, 0x01, 0x21, 0x01}, {0x0B, 0x02, 0x42, 0x02},
    {0x1C, 0x03, 0x63, 0x03}, {0x25, 0x04, 0x84, 0x04}, {0x2E, 0x0D, 0xA5, 0x07},
    {0x37, 0x15, 0xC6, 0x0A}, {0x39, 0x26, 0xE7, 0x0F},
};

std::vector<std::uint8_t> WithRecipe(const std::uint8_t* recipe,
                                     const std::vector<std::uint8_t>& stream) {
  // Sized once and copied into: GCC 12 at -O2 reports a false out-of-bounds copy inside
  // vector::insert when a vector of four bytes grows.
  std::vector<std::uint8_t> input(kParserFuzzHeaderBytes + stream.size());
  std::copy_n(recipe, kParserFuzzHeaderBytes, input.begin());
  std::copy(stream.begin(), stream.end(), input.begin() + kParserFuzzHeaderBytes);
  return input;
}

void Mutate(std::vector<std::uint8_t>& input, std::mt19937& random) {
  const std::uint32_t edits = 1 + random() % 8;
  for (std::uint32_t e = 0; e < edits && !input.empty(); ++e) {
    const std::size_t at = random() % input.size();
    switch (random() % 4) {
      case 0:
        input[at] = static_cast<std::uint8_t>(random());
        break;
      case 1: {
        // A timing code or a packet flag where none belongs.
        const std::uint8_t code[] = {0xFF, 0x00, 0x00, static_cast<std::uint8_t>(random())};
        const std::uint8_t flag[] = {0x00, 0xFF, 0xFF};
        if (random() % 2 == 0) {
          input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), code, code + 4);
        } else {
          input.insert(input.begin() + static_cast<std::ptrdiff_t>(at), flag, flag + 3);
        }
        break;
      }
      case 2:
        input.erase(input.begin() + static_cast<std::ptrdiff_t>(at),
                    input.begin() + static_cast<std::ptrdiff_t>(
                                        std::min<std::size_t>(input.size(), at + random() % 64)));
        break;
      default:
        input[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        break;
    }
  }
}

void ExpectSound(const std::vector<std::uint8_t>& input) {
  // Buffers ending at FrameExtent for the sanitizer, and guarded ones for plain builds.
  EXPECT_TRUE(RunParserFuzzInput(input.data(), input.size(), 0));
  EXPECT_TRUE(RunParserFuzzInput(input.data(), input.size(), 16));
}

TEST(ParserFuzzTest, CorpusNeverWritesBeyondAFrame) {
  for (const std::vector<std::uint8_t>& stream : SeedStreams()) {
    for (const auto& recipe : kRecipes) ExpectSound(WithRecipe(recipe, stream));
  }
}

TEST(ParserFuzzTest, MutatedCorpusNeverWritesBeyondAFrame) {
  std::mt19937 random(656);
  const std::vector<std::vector<std::uint8_t>> seeds = SeedStreams();
  for (std::size_t s = 0; s < seeds.size(); ++s) {
    for (std::uint32_t m = 0; m < kMutationsPerSeed; ++m) {
      std::vector<std::uint8_t> input =
          WithRecipe(kRecipes[(s + m) % std::size(kRecipes)], seeds[s]);
      Mutate(input, random);
      ExpectSound(input);
    }
  }
}

// Random streams rich in the bytes that matter: 0x00, 0xFF, region codes and 0xA5.
TEST(ParserFuzzTest, RandomInputsNeverWriteBeyondAFrame) {
  std::mt19937 random(1656);
  constexpr std::uint8_t kInteresting[] = {0x00, 0xFF, 0x20, 0x60, 0x80, 0xC0, 0x90,
                                           0xB0, 0xA5, 0x91, 0xBF, 0x06, 0x03, 0x0F};
  for (std::uint32_t i = 0; i < kRandomInputs; ++i) {
    std::vector<std::uint8_t> input(kParserFuzzHeaderBytes + random() % 6000);
    for (std::uint8_t& byte : input) {
      byte = random() % 2 == 0 ? kInteresting[random() % std::size(kInteresting)]
                               : static_cast<std::uint8_t>(random());
    }
    ExpectSound(input);
  }
}

}  // namespace
}  // namespace tvb
