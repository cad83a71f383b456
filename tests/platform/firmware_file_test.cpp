// Tests of firmware files: path mapping into the firmware directory, refusal of paths that leave
// it, and sequential chunked reads to the end of the file.
#include "platform/kernel/firmware_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tvb {
namespace {

namespace fs = std::filesystem;

// Most tests open the file through this path. Everything after the drivers prefix names a file
// inside the firmware directory, so once SetUp has run it reaches directory_/tamberD.rom.
constexpr char kAudioFirmware[] = "\\systemroot\\system32\\drivers\\tamberD.rom";

// A fresh firmware directory inside a scratch directory; the scratch directory also holds a
// file beside the firmware directory that no kernel path may reach.
class FirmwareFileTest : public testing::Test {
 protected:
  // The process id and the test name keep concurrent runs and separate tests apart. remove_all
  // clears anything left by an earlier run that stopped before TearDown, and then the firmware
  // directory is created fresh.
  void SetUp() override {
    std::string test_name = testing::UnitTest::GetInstance()->current_test_info()->name();
    // Parameterized test names contain '/'. Left in place, it would turn the scratch name into a
    // nested path.
    std::replace(test_name.begin(), test_name.end(), '/', '_');  // parameterized names
    scratch_ = fs::temp_directory_path() /
               ("tvb_firmware_" + std::to_string(::getpid()) + "_" + test_name);
    fs::remove_all(scratch_);
    directory_ = scratch_ / "firmware";
    fs::create_directories(directory_);
    // secret.rom sits beside the firmware directory, not inside it. The refused-path cases aim at
    // it, so opening it would mean a path got out of the directory.
    Write(scratch_ / "secret.rom", Bytes(4, 0x55));
    // The directory is static state shared by every FirmwareFile. It has to be set before any Open
    // in the test, and TearDown clears it again.
    FirmwareFile::SetDirectory(directory_.string());
  }

  void TearDown() override {
    // An empty directory makes Directory fall back to its default, the environment variable or
    // "firmware", so the next test never sees this test's scratch path.
    FirmwareFile::SetDirectory("");
    fs::remove_all(scratch_);
  }

  using Bytes = std::vector<std::uint8_t>;

  static void Write(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }

  // Byte i is i*7+1 kept to 8 bits. For example, bytes 0, 1 and 4 are 1, 8 and 29, so a read from
  // the wrong offset gives different bytes and the comparison fails.
  static Bytes Pattern(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return bytes;
  }

  fs::path scratch_;
  fs::path directory_;
};

TEST_F(FirmwareFileTest, ReadsSequentiallyInChunksUntilEndOfFile) {
  const Bytes content = Pattern(600);
  Write(directory_ / "tamberD.rom", content);

  FirmwareFile file;
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Size(), 600u);

  Bytes read;
  std::vector<std::uint32_t> chunks;
  std::uint8_t buffer[256];
  std::uint32_t count = 0;
  NTSTATUS status = STATUS_SUCCESS;
  // The loop stops at the first status other than success. Every successful chunk's count is
  // recorded, so both the chunk sizes and the joined content can be checked.
  while ((status = file.Read(buffer, sizeof buffer, &count)) == STATUS_SUCCESS) {
    chunks.push_back(count);
    read.insert(read.end(), buffer, buffer + count);
  }
  EXPECT_EQ(status, STATUS_END_OF_FILE);
  EXPECT_EQ(count, 0u);
  // 600 bytes read 256 at a time give 256, 256 and then 600-512=88. The fourth read is the one
  // that returns end of file with count 0.
  EXPECT_EQ(chunks, (std::vector<std::uint32_t>{256, 256, 88}));
  EXPECT_EQ(read, content);
  // The end stays the end.
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_END_OF_FILE);
}

TEST_F(FirmwareFileTest, FileOfExactlyTwoChunksEndsWithEndOfFile) {
  Write(directory_ / "tamberD.rom", Pattern(512));
  FirmwareFile file;
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  std::uint8_t buffer[256];
  std::uint32_t count = 0;
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 256u);
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 256u);
  // A size that is an exact multiple of the chunk ends with end of file and count 0, not with an
  // extra successful read of zero bytes.
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_END_OF_FILE);
  EXPECT_EQ(count, 0u);
}

TEST_F(FirmwareFileTest, EmptyFileEndsAtOnce) {
  Write(directory_ / "tamberD.rom", {});
  FirmwareFile file;
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  EXPECT_EQ(file.Size(), 0u);
  std::uint8_t buffer[16];
  // count starts at 99, so the expectation below proves that Read writes 0 on end of file rather
  // than leaving count as it was.
  std::uint32_t count = 99;
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_END_OF_FILE);
  EXPECT_EQ(count, 0u);
}

TEST_F(FirmwareFileTest, ZeroLengthReadSucceedsWithoutMoving) {
  Write(directory_ / "tamberD.rom", Pattern(3));
  FirmwareFile file;
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  std::uint8_t buffer[4];
  std::uint32_t count = 99;
  // A zero-length read succeeds and reports 0 without consuming anything, since the next read
  // still gets all 3 bytes.
  EXPECT_EQ(file.Read(buffer, 0, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_SUCCESS);
  EXPECT_EQ(count, 3u);
}

TEST_F(FirmwareFileTest, PrefixAndNameMatchWithoutRegardToCase) {
  // The names on disk differ in case from the names requested. Open must match the fixed prefix
  // and every component, including the subdirectory "Sub", without regard to case.
  Write(directory_ / "tamberd.rom", Pattern(5));
  fs::create_directories(directory_ / "Sub");
  Write(directory_ / "Sub" / "Qz812Enc.ROM", Pattern(8));

  FirmwareFile file;
  EXPECT_EQ(file.Open("\\SystemRoot\\System32\\DRIVERS\\TAMBERD.ROM"), STATUS_SUCCESS);
  EXPECT_EQ(file.Size(), 5u);
  EXPECT_EQ(file.Open("\\systemroot\\system32\\drivers\\sub\\qz812enc.rom"), STATUS_SUCCESS);
  EXPECT_EQ(file.Size(), 8u);
}

TEST_F(FirmwareFileTest, ExactNameWinsOverOtherSpellings) {
  // The three spellings differ only in case, and their sizes 1, 2 and 3 let Size show which one
  // Open picked.
  Write(directory_ / "TAMBERD.ROM", Pattern(1));
  Write(directory_ / "tamberD.rom", Pattern(2));
  Write(directory_ / "tamberd.rom", Pattern(3));
  FirmwareFile file;
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  EXPECT_EQ(file.Size(), 2u);
  // Without an exact match the first spelling in name order is taken, whatever the directory order.
  ASSERT_EQ(file.Open("\\systemroot\\system32\\drivers\\Tamberd.rom"), STATUS_SUCCESS);
  // Size 1 means TAMBERD.ROM was picked, the first of the three in name order, even though none of
  // them matches this spelling exactly.
  EXPECT_EQ(file.Size(), 1u);
}

TEST_F(FirmwareFileTest, MissingFileAndFolderAreOrdinaryFailures) {
  FirmwareFile file;
  // A missing file gives name-not-found. A missing intermediate directory gives path-not-found
  // instead, as the next call shows.
  EXPECT_EQ(file.Open(kAudioFirmware), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Open("\\systemroot\\system32\\drivers\\nosuchdir\\a.rom"),
            STATUS_OBJECT_PATH_NOT_FOUND);
  // A directory with the firmware file's name is not treated as the file, so Open still reports
  // the name as not found.
  fs::create_directories(directory_ / "tamberD.rom");
  EXPECT_EQ(file.Open(kAudioFirmware), STATUS_OBJECT_NAME_NOT_FOUND);
}

TEST_F(FirmwareFileTest, MissingFirmwareDirectoryMeansMissingFile) {
  // The configured directory itself does not exist. That is reported like a missing file, not as a
  // path error.
  FirmwareFile::SetDirectory((scratch_ / "absent").string());
  FirmwareFile file;
  EXPECT_EQ(file.Open(kAudioFirmware), STATUS_OBJECT_NAME_NOT_FOUND);
}

class FirmwarePathTest : public FirmwareFileTest,
                         public testing::WithParamInterface<const char*> {};

TEST_P(FirmwarePathTest, PathsLeavingTheDirectoryAreRefused) {
  FirmwareFile file;
  // The expectation also streams the path, so a failure names the offending case.
  EXPECT_EQ(file.Open(GetParam()), STATUS_OBJECT_PATH_NOT_FOUND) << GetParam();
  EXPECT_FALSE(file.IsOpen());
}

// Each of these paths must fail with path-not-found and leave the object closed. They cover dot
// and dot-dot components, forward slashes, drive letters, a stream suffix, empty components,
// trailing separators, the bare or slash-ended prefix, other prefixes, relative names and the
// empty string.
INSTANTIATE_TEST_SUITE_P(Paths, FirmwarePathTest,
                         testing::Values("\\systemroot\\system32\\drivers\\..\\secret.rom",
                                         "\\systemroot\\system32\\drivers\\sub\\..\\..\\secret.rom",
                                         "\\systemroot\\system32\\drivers\\.\\tamberD.rom",
                                         "\\systemroot\\system32\\drivers\\../secret.rom",
                                         "\\systemroot\\system32\\drivers\\/etc/passwd",
                                         "\\systemroot\\system32\\drivers\\C:secret.rom",
                                         "\\systemroot\\system32\\drivers\\tamberD.rom:stream",
                                         "\\systemroot\\system32\\drivers\\\\tamberD.rom",
                                         "\\systemroot\\system32\\drivers\\tamberD.rom\\",
                                         "\\systemroot\\system32\\drivers\\",
                                         "\\systemroot\\system32\\drivers",
                                         "\\systemroot\\system32\\tamberD.rom",
                                         "\\??\\C:\\Windows\\tamberD.rom", "C:\\tamberD.rom",
                                         "/etc/passwd", "tamberD.rom", "..\\secret.rom", ""));

TEST_F(FirmwareFileTest, NulInNameIsRefused) {
  FirmwareFile file;
  // The NUL is added by concatenation because a string literal would end there. Open receives the
  // whole std::string and must refuse it, not open the name before the NUL.
  const std::string path = std::string("\\systemroot\\system32\\drivers\\tamberD.rom") + '\0' + "x";
  EXPECT_EQ(file.Open(path), STATUS_OBJECT_PATH_NOT_FOUND);
}

TEST_F(FirmwareFileTest, ClosedFileRefusesReads) {
  FirmwareFile file;
  std::uint8_t buffer[4];
  std::uint32_t count = 99;
  // An object that was never opened reports invalid device state and still sets count to 0 from
  // 99.
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_INVALID_DEVICE_STATE);
  EXPECT_EQ(count, 0u);
  Write(directory_ / "tamberD.rom", Pattern(4));
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  file.Close();
  // A second Close on an already closed file is accepted and changes nothing. After it, Size
  // reports 0.
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(file.Size(), 0u);
  EXPECT_EQ(file.Read(buffer, sizeof buffer, &count), STATUS_INVALID_DEVICE_STATE);
}

TEST_F(FirmwareFileTest, FailedReopenLeavesNothingOpen) {
  Write(directory_ / "tamberD.rom", Pattern(4));
  FirmwareFile file;
  ASSERT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);
  // The failed Open does not keep the earlier, successfully opened file open.
  EXPECT_EQ(file.Open("\\systemroot\\system32\\drivers\\missing.rom"),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(FirmwareFileTest, MoveHandsTheOpenFileOver) {
  Write(directory_ / "tamberD.rom", Pattern(10));
  FirmwareFile first;
  ASSERT_EQ(first.Open(kAudioFirmware), STATUS_SUCCESS);
  std::uint8_t buffer[4];
  std::uint32_t count = 0;
  ASSERT_EQ(first.Read(buffer, sizeof buffer, &count), STATUS_SUCCESS);

  // Moving carries both the open file and its read position. Four bytes were read before the move,
  // so the next read starts at Pattern(10)[4].
  FirmwareFile second(std::move(first));
  EXPECT_FALSE(first.IsOpen());  // the moved-from state is defined
  EXPECT_EQ(second.Size(), 10u);
  // Reading goes on where it stopped.
  ASSERT_EQ(second.Read(buffer, sizeof buffer, &count), STATUS_SUCCESS);
  EXPECT_EQ(buffer[0], Pattern(10)[4]);
  FirmwareFile third;
  // Move assignment also leaves its source closed.
  third = std::move(second);
  EXPECT_TRUE(third.IsOpen());
  EXPECT_FALSE(second.IsOpen());
}

TEST_F(FirmwareFileTest, DefaultDirectoryComesFromTheEnvironmentElseFirmware) {
  // The variable's value is copied out before the test changes it, so it can be put back for later
  // tests in the same process.
  const char* saved = std::getenv("TVB_FIRMWARE_DIR");
  const std::string saved_value = saved != nullptr ? saved : "";

  // With no directory set, Directory reads TVB_FIRMWARE_DIR when it is called. That is why its
  // result changes after unsetenv without another SetDirectory.
  FirmwareFile::SetDirectory("");
  ::setenv("TVB_FIRMWARE_DIR", directory_.c_str(), 1);
  EXPECT_EQ(FirmwareFile::Directory(), directory_.string());
  Write(directory_ / "tamberD.rom", Pattern(4));
  FirmwareFile file;
  EXPECT_EQ(file.Open(kAudioFirmware), STATUS_SUCCESS);

  ::unsetenv("TVB_FIRMWARE_DIR");
  // Without the variable and without a set directory, the default is the relative path "firmware".
  EXPECT_EQ(FirmwareFile::Directory(), "firmware");
  // A non-empty directory set here is returned as given. TearDown resets it to empty afterwards.
  FirmwareFile::SetDirectory("/some/where");
  EXPECT_EQ(FirmwareFile::Directory(), "/some/where");

  // The variable is restored only if it existed before. If it was absent, the unsetenv above has
  // already left it absent.
  if (saved != nullptr) ::setenv("TVB_FIRMWARE_DIR", saved_value.c_str(), 1);
}

}  // namespace
}  // namespace tvb
