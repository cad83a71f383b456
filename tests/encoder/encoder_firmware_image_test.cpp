// The encoder firmware file's conversion into host-port bus words: the words of one firmware
// word, and files of the right and wrong sizes and contents.
#include "encoder/encoder_firmware_image.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/firmware_file.h"
#include "sim/encoder_rom_image.h"
#include "tests/support/case_name.h"
#include "usb/pool_array.h"

namespace tvb {
namespace {

// Reassembles a little-endian 32-bit word from four bytes; the caller must supply four readable
// bytes.
std::uint32_t BusWord(const std::uint8_t* bytes) {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Splits bytes into words four at a time; a trailing partial word is dropped.
std::vector<std::uint32_t> BusWords(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint32_t> words;
  for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) words.push_back(BusWord(&bytes[at]));
  return words;
}

// The seven write cycles of a memory write of 0x11223344 to word 1, then six idle words.
TEST(EncoderFirmwareImageTest, OneWordBecomesSevenCyclesAndSixIdleWords) {
  // The 20 expected words fix kBusWordBytes at 80 bytes per firmware word: 14 cycle words, two per
  // write cycle, then six idle words of all ones.
  std::array<std::uint8_t, EncoderFirmwareImage::kBusWordBytes> out{};
  EncoderFirmwareImage::BusWordsOf(0x11223344, 1, out);
  EXPECT_EQ(BusWords(out),
            (std::vector<std::uint32_t>{
                0x1120800,  0x1121C00,  0xCE2800,   0xCE3C00,   0x8A4800,   0x8A5C00,  0x466800,
                0x467C00,   0x1028800,  0x1029C00,  0x2A800,    0x2BC00,    0x6C800,   0x6DC00,
                0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}));
}

TEST(EncoderFirmwareImageTest, HighAddressBitsGoToTheFirstAddressByte) {
  std::array<std::uint8_t, EncoderFirmwareImage::kBusWordBytes> out{};
  // For address 0x0012F9AB, words 8, 10 and 12 carry its bytes from high to low, in their bits
  // from 18 up.
  EncoderFirmwareImage::BusWordsOf(0, 0x0012F9AB, out);
  const std::vector<std::uint32_t> words = BusWords(out);
  EXPECT_EQ(words[8] >> 18, 0x52u);  // 0x12 with the write bit
  EXPECT_EQ(words[10] >> 18, 0xF9u);
  EXPECT_EQ(words[12] >> 18, 0xABu);
}

// bytes is the length of the written file, 0 writing none; status is what Convert must return.
struct FileCase {
  const char* name;
  std::size_t bytes;     // the file's length; 0: no file
  bool break_signature;  // the signature's first word is changed
  NTSTATUS status;
};

class FirmwareFileCaseTest : public ::testing::TestWithParam<FileCase> {
 protected:
  // Points the firmware directory at a temp directory named by process id and case, so separate
  // processes and separate cases don't share a file; TearDown restores the old directory and
  // deletes this one.
  void SetUp() override {
    saved_ = FirmwareFile::Directory();
    directory_ = std::filesystem::temp_directory_path() /
                 ("tvb_encoder_rom_" + std::to_string(::getpid()) + "_" + GetParam().name);
    std::filesystem::create_directories(directory_);
    FirmwareFile::SetDirectory(directory_.string());
  }
  void TearDown() override {
    FirmwareFile::SetDirectory(saved_);
    std::filesystem::remove_all(directory_);
  }

  std::filesystem::path directory_;
  std::string saved_;
};

// The file as the board ships it, cut or lengthened to the case's length; the tail beyond
// the image is a pattern.
std::vector<std::uint8_t> FileBytes(const FileCase& file) {
  std::vector<std::uint32_t> words = sim::EncoderRomImage::Make(
      sim::EncoderRomImage::kBuiltVersion, sim::EncoderRomImage::kBuiltSignatureAddress);
  // Flipping the low bit of the signature word breaks only the signature; resize then truncates,
  // or pads with 0xA5 bytes.
  if (file.break_signature) words[sim::EncoderRomImage::kBuiltSignatureAddress] ^= 1;
  std::vector<std::uint8_t> bytes = sim::EncoderRomImage::Bytes(words);
  bytes.resize(file.bytes, 0xA5);
  return bytes;
}

TEST_P(FirmwareFileCaseTest, ConvertsOnlyAWholeImageWithTheSignature) {
  const FileCase& file = GetParam();
  const std::vector<std::uint8_t> bytes = FileBytes(file);
  // No file at all when bytes is 0, which Convert reports as STATUS_OBJECT_NAME_NOT_FOUND.
  if (file.bytes != 0) {
    std::ofstream out(directory_ / "qz812enc.rom", std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  PoolArray<std::uint8_t> image = PoolArray<std::uint8_t>::Make(EncoderFirmwareImage::kImageBytes);
  ASSERT_TRUE(image);

  EXPECT_EQ(EncoderFirmwareImage::Convert(EncoderFirmwareImage::kPath, image.span()), file.status);
  if (file.status != STATUS_SUCCESS) return;
  // Every firmware word of the file's first 256,000 bytes, at its address, and nothing more.
  std::array<std::uint8_t, EncoderFirmwareImage::kBusWordBytes> expected{};
  // Addresses 0 and 63999 are the first and last of the 64,000 words in 256,000 bytes; word n
  // lands at n x kBusWordBytes, and the Longer case's extra bytes are not converted.
  for (std::uint32_t address : {0u, 1u, 132u, 63999u}) {
    EncoderFirmwareImage::BusWordsOf(BusWord(&bytes[address * 4]), address, expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(),
                           image.data() + address * EncoderFirmwareImage::kBusWordBytes))
        << "word " << address;
  }
  // The image's last four bytes stay idle, all ones.
  EXPECT_EQ(BusWord(image.data() + EncoderFirmwareImage::kImageBytes - 4), 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(
    Files, FirmwareFileCaseTest,
    ::testing::Values(FileCase{"Exact", 256000, false, STATUS_SUCCESS},
                      FileCase{"Longer", 256000 + 4093, false, STATUS_SUCCESS},
                      FileCase{"OneByteShort", 255999, false, STATUS_END_OF_FILE},
                      FileCase{"Empty", 0, false, STATUS_OBJECT_NAME_NOT_FOUND},
                      FileCase{"WithoutSignature", 256000, true, STATUS_INVALID_IMAGE_FORMAT}),
    testing::CaseName());

TEST(EncoderFirmwareImageTest, WithoutAChunkBufferNothingIsConverted) {
  PoolArray<std::uint8_t> image = PoolArray<std::uint8_t>::Make(EncoderFirmwareImage::kImageBytes);
  // The image is allocated before faults start, so the failing allocation is one inside Convert;
  // ResetFaults restores allocation for later tests.
  Pool::FailFrom(1);
  EXPECT_EQ(EncoderFirmwareImage::Convert(EncoderFirmwareImage::kPath, image.span()),
            STATUS_INSUFFICIENT_RESOURCES);
  Pool::ResetFaults();
}

}  // namespace
}  // namespace tvb
