// The microcode image format: its CRC, the driver's blob as the library reads it, and the
// images the library refuses.
#include "drx/microcode_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "demod/drxj_microcode_blob.h"
#include "tests/regsetup/case_name.h"

namespace tvb::testing {
namespace {

using drx::MicrocodeImage;

// Packs each 16-bit word big-endian, high byte first: 0xBEEF gives 0xBE, 0xEF.
std::vector<std::uint8_t> Bytes(std::initializer_list<std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  for (std::uint16_t word : words) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
  }
  return bytes;
}

struct CrcCase {
  std::string name;
  std::vector<std::uint8_t> words;
  std::uint16_t crc;
};

TEST(MicrocodeCrcTest, KnownValues) {
  // No words give 0 and a single word gives itself, whatever its high bit.
  const CrcCase cases[] = {
      {"NoWords", {}, 0x0000},
      {"OneWordGivesItself", Bytes({0xBEEF}), 0xBEEF},
      {"OneHighWord", Bytes({0x8001}), 0x8001},
      {"ThreeWords", Bytes({0x1234, 0x5678, 0x9ABC}), 0x843F},
  };
  for (const CrcCase& test : cases) {
    SCOPED_TRACE(test.name);
    EXPECT_EQ(MicrocodeImage::Crc(test.words), test.crc);
  }
}

TEST(MicrocodeImageTest, TheDriversBlobHoldsTheMainImageAndTheVersion) {
  const std::span<const std::uint8_t> blob = DrxjMicrocodeBlob();
  // The nine blocks include two that are not data: ForEachDataBlock visits only the seven listed,
  // and their words, 2+2+793+2931+6+2+2 = 3738, make 7476 bytes.
  ASSERT_EQ(blob.size(), 43348u);
  const auto image = MicrocodeImage::Parse(blob);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->block_count(), 9);
  std::vector<std::pair<std::uint32_t, std::size_t>> blocks;
  std::size_t bytes = 0;
  image->ForEachDataBlock([&](const MicrocodeImage::Block& block) {
    blocks.emplace_back(block.address, block.words());
    bytes += block.data.size();
  });
  const std::vector<std::pair<std::uint32_t, std::size_t>> expected = {
      {0x820000, 2}, {0x820005, 2}, {0x820061, 793}, {0x820381, 2931},
      {0x821000, 6}, {0x821060, 2}, {0x831FFE, 2}};
  EXPECT_EQ(blocks, expected);
  EXPECT_EQ(bytes, 7476u);
  ASSERT_TRUE(image->version());
  EXPECT_EQ(image->version()->device_type, 0x039500D9u);
  EXPECT_EQ(image->version()->microcode_version, 0x00270023u);
  EXPECT_EQ(image->version()->base_version, 0u);
}

// A one-block image: address 0x820000, the words, CRC flag and CRC as given.
std::vector<std::uint8_t> OneBlock(std::uint16_t words, std::uint16_t flags, std::uint16_t crc) {
  // Header layout: bytes 0–1 the magic, 2–3 the block count (1), 4–7 the address 0x00820000, 8–9
  // the word count, 10–11 the flags, 12–13 the CRC.
  std::vector<std::uint8_t> image = {0x48,
                                     0x4C,
                                     0x00,
                                     0x01,
                                     0x00,
                                     0x82,
                                     0x00,
                                     0x00,
                                     static_cast<std::uint8_t>(words >> 8),
                                     static_cast<std::uint8_t>(words),
                                     static_cast<std::uint8_t>(flags >> 8),
                                     static_cast<std::uint8_t>(flags),
                                     static_cast<std::uint8_t>(crc >> 8),
                                     static_cast<std::uint8_t>(crc)};
  const std::vector<std::uint8_t> data = Bytes({0x1234, 0x5678, 0x9ABC});
  // Any other count leaves the image with no data, so such a case rests on the header alone, e.g.
  // 0x8000 words exceeds the 0x7FFF limit.
  if (words == 3) image.insert(image.end(), data.begin(), data.end());
  return image;
}

struct ImageCase {
  std::string name;
  std::vector<std::uint8_t> image;
  bool accepted;
};

class MicrocodeImageParseTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(MicrocodeImageParseTest, AcceptsOnlyWholeImages) {
  EXPECT_EQ(MicrocodeImage::Parse(GetParam().image).has_value(), GetParam().accepted);
}

std::vector<std::uint8_t> WithByte(std::vector<std::uint8_t> image, std::size_t at,
                                   std::uint8_t value) {
  image[at] = value;
  return image;
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> image, std::size_t size) {
  image.resize(size);
  return image;
}

// Data starts at byte 14, so byte 15 is the low byte of 0x1234 and changing it gives 0x1235;
// truncating to 19 keeps five of the six data bytes, and to 9 cuts the word count in half; a count
// of 2 or 0 disagrees with the one block present.
const ImageCase kImages[] = {
    {"Sound", OneBlock(3, 0x0001, 0x843F), true},
    {"WithoutCrcFlagTheCrcIsNotChecked", OneBlock(3, 0x0000, 0x0000), true},
    {"WrongMagic", WithByte(OneBlock(3, 0x0001, 0x843F), 1, 0x4D), false},
    {"NoBlocks", WithByte(OneBlock(3, 0x0001, 0x843F), 3, 0x00), false},
    {"CrcMismatch", OneBlock(3, 0x0001, 0x843E), false},
    {"DamagedWord", WithByte(OneBlock(3, 0x0001, 0x843F), 15, 0x35), false},
    {"BlockOfMoreThan7FFFWords", OneBlock(0x8000, 0x0000, 0), false},
    {"BlockBeyondTheEnd", Truncated(OneBlock(3, 0x0000, 0), 19), false},
    {"HeaderBeyondTheEnd", Truncated(OneBlock(3, 0x0000, 0), 9), false},
    {"MoreBlocksThanThereAre", WithByte(OneBlock(3, 0x0001, 0x843F), 3, 0x02), false},
    {"Empty", {}, false},
};
INSTANTIATE_TEST_SUITE_P(Images, MicrocodeImageParseTest, ::testing::ValuesIn(kImages),
                         regsetup::CaseName());

TEST(MicrocodeImageTest, AVersionRecordOutsideTheBlobIsNoVersion) {
  // An auxiliary block (flags 0x0008, no words) pointing past the end, then a data block.
  std::vector<std::uint8_t> image = {0x48, 0x4C, 0x00, 0x02, 0x00, 0x00, 0xFF,
                                     0xFF, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00};
  const std::vector<std::uint8_t> block = OneBlock(3, 0x0001, 0x843F);
  // Skipping the first four bytes drops OneBlock's own magic and block count, so only its block
  // header and data are appended.
  image.insert(image.end(), block.begin() + 4, block.end());
  const auto parsed = MicrocodeImage::Parse(image);
  ASSERT_TRUE(parsed);
  // The image still parses; only the version is missing, and the data block after the auxiliary
  // one is still found.
  EXPECT_FALSE(parsed->version());
  int blocks = 0;
  parsed->ForEachDataBlock([&](const MicrocodeImage::Block& data) {
    ++blocks;
    EXPECT_EQ(data.word(2), 0x9ABC);
  });
  EXPECT_EQ(blocks, 1);
}

}  // namespace
}  // namespace tvb::testing
