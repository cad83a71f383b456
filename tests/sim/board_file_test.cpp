// Board files: every shipped board and its profile, the board identity its product id stands
// for, the built-in default board against its file, and malformed files.
#include "sim/board_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "sim/board_layouts.h"
#include "sim/descriptor_set.h"
#include "sim/strap_layout.h"
#include "tests/support/scratch_directory.h"

namespace tvb::sim {
namespace {

namespace fs = std::filesystem;

// Every profile import in these tests goes under this one key, and the tests then read what it
// wrote from its DriverData subkey.
constexpr char kDriverKey[] =
    "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Class\\{4d36e96c-e325-11ce-bfc1-08002be10318}\\0003";
// Every shipped board file must carry this vendor id; kMinimal has it in hexadecimal, and the
// parse test gives it as decimal 31339, which is the same value.
constexpr std::uint16_t kBoardVendorId = 0x7A6B;

// What a product id of the board vendor says about the board, decoded here from the id's
// nibbles: tuner kind (bits 15..12), digital demodulator type and second receiver (11..8),
// analog front end (7..4).
struct Identity {
  // Taken from the top nibble through kTunerKinds; a nibble above 3 gives 0 here and a
  // tuner_address of 0, which means no tuner.
  int tuner_kind;
  int tuner_address;
  int analog_front_end;
  int digital_front_end;
  int dual_demod_mode;
  // Defaulted equality lets EXPECT_EQ compare a decoded id with a table entry field by field.
  bool operator==(const Identity&) const = default;
};

// Indexed by the nibble.
constexpr int kAnalogFrontEnds[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 4, 0, 1, 2, 3};
// Nibble 0xA gives front end 0 here; that nibble marks the second receiver instead
// (kSecondReceiverNibble).
constexpr int kDigitalFrontEnds[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 5, 4, 3, 2, 1};
constexpr int kSecondReceiverNibble = 0xA;

// Worked example: 0x1F41 has tuner nibble 1 (kind 2 at 0xC0), digital nibble 0xF (front end 1) and
// analog nibble 4 (0), with no 0xA, so it gives {2, 0xC0, 0, 1, 0}, the identity of atsc-hybrid;
// the low nibble is not read.
Identity Decode(std::uint16_t product) {
  const int tuner = product >> 12;
  const int digital = (product >> 8) & 0xF;
  constexpr int kTunerKinds[] = {1, 2, 4, 5};
  return Identity{tuner <= 3 ? kTunerKinds[tuner] : 0, tuner <= 3 ? 0xC0 : 0,
                  kAnalogFrontEnds[(product >> 4) & 0xF], kDigitalFrontEnds[digital],
                  digital == kSecondReceiverNibble ? 2 : 0};
}

// The shipped boards and what their files must say.
struct ShippedBoard {
  const char* name;
  Identity identity;
  // Also decides whether the board's serial number must be empty and whether I2CSpeed 3 is
  // allowed.
  bool revision_zero;
  // Compared with the name of the StrapLayout that the board's revision and strap select.
  const char* personality;  // StrapLayout name
  BusSpeed speed;
  std::uint32_t board_type;
  std::uint32_t tuners;          // "NoOfTuners"
  std::uint32_t video_standard;  // "VideoStandard"
  std::uint32_t ts1_source;      // "TS1_Source"
  // Number of XBarPin subkeys that DriverData must hold after import, numbered from 0.
  std::size_t crossbar_inputs;
};

// Front-end types: 1, 4 and 6 are 8-VSB/QAM, 3 DVB-T, 5 DVB-T/DVB-C; dual demodulator mode 2
// adds a DVB-T second receiver. Analog front end 4 has no analog tuner path.
// clang-format off
constexpr ShippedBoard kShippedBoards[] = {
    {"atsc-hybrid", {2, 0xC0, 0, 1, 0}, false, "analog+ts1", BusSpeed::kHigh, 12, 1, 0x1, 0x10, 5},
    {"capture-stick", {0, 0, 4, 0, 0}, false, "analog", BusSpeed::kHigh, 13, 0, 0x1, 0xFF, 3},
    {"dual-dvbt", {4, 0xC0, 0, 0, 2}, false, "analog+ts1+ts2", BusSpeed::kHigh, 13, 1, 0x10, 0xFF, 4},
    {"dvb-hybrid", {5, 0xC0, 0, 5, 0}, false, "analog+ts1", BusSpeed::kHigh, 13, 1, 0x10, 0x10, 5},
    {"dvbt-hybrid", {4, 0xC0, 0, 3, 0}, false, "analog+ts1", BusSpeed::kHigh, 13, 1, 0x10, 0x10, 5},
    {"encoder-stick", {2, 0xC0, 0, 0, 0}, false, "analog+ts1", BusSpeed::kHigh, 11, 1, 0x1, 0x10, 5},
    {"qam-hybrid", {2, 0xC0, 0, 1, 0}, false, "analog+ts1", BusSpeed::kHigh, 12, 1, 0x1, 0x10, 5},
    {"rev0-hybrid", {4, 0xC0, 0, 4, 0}, true, "ts1/analog/analog", BusSpeed::kHigh, 13, 1, 0x1, 0x10, 5},
    {"snapshot-stick", {0, 0, 4, 0, 0}, false, "analog", BusSpeed::kHigh, 12, 0, 0x1, 0xFF, 3},
    {"vsb-hybrid", {4, 0xC0, 0, 6, 0}, false, "analog+ts1", BusSpeed::kHigh, 13, 1, 0x1, 0x10, 5},
};
// clang-format on

// Every value name a board profile may hold under DriverData, spelt as the driver reads it.
constexpr const char* kProfileValueNames[] = {
    "BoardType",
    "Enable_SW_Encoder",
    "Audio_Volume",
    "NoOfTuners",
    "I2CSpeed",
    "TunerI2CMaster",
    "DemodI2CMaster",
    "TunerType",
    "VideoStandard",
    "DisableAudioOutPin",
    "EnableHANCAudioOut",
    "EnableSliceCC",
    "TS1_Source",
    "TunerCategory",
    "demod_reset_gpio_bit",
    "if_select_gpio_bit",
    "tuner_i2c_enable_gpio_bit",
    "gpio_pin_status_mask",
    "ctrl_pin_status_mask",
    "XC_GPIO_I2C_SCL",
    "XC_GPIO_I2C_SDA",
    "tuner_reset_gpio_bit",
    "tuner_sif_fm_gpio_bit",
    "QUIKSNAPGPIOPin",
    "QUIKSNAPHotKeyCombination",
    "QUIKSNAPHotKeyCode",
    "VideoInputPin",
    "AudioInputPin",
    "ForceAudioWithVideoPin",
    "TunerCountryCode",
    "TunerUsePllTuningStrategy",
    "BDA_Demod_GPIO_PIN",
};
// The only value names an XBarPinN subkey may hold; only PinType is required.
constexpr const char* kCrossbarValueNames[] = {"PinType",         "InputMux", "InputMux2",
                                               "RelatedPinIndex", "GpioMask", "GpioSettings"};

// The auto parameter lets this take either name table; each entry is compared with the std::string
// by its characters.
bool Contains(const auto& names, const std::string& name) {
  return std::any_of(std::begin(names), std::end(names),
                     [&](const char* known) { return name == known; });
}

// Each TEST_P below runs once per entry of kShippedBoards and is named by BoardName.
class ShippedBoardTest : public ::testing::TestWithParam<ShippedBoard> {
 protected:
  // Finds the board's file and imports its profile; data_ is then its DriverData key.
  void ImportProfile() {
    // The ASSERTs here only leave this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
    // stop the test itself.
    std::string error;
    file_ = BoardFile::Find(GetParam().name, &error);
    ASSERT_TRUE(file_) << error;
    // The import fills registry_, which this fixture creates fresh for each test, so boards never
    // see each other's values.
    ASSERT_EQ(file_->ImportProfile(registry_, kDriverKey, &error), STATUS_SUCCESS) << error;
    // Import must have created the DriverData subkey; data_ stays open on it for the test body.
    ASSERT_EQ(registry_.OpenKey(std::string(kDriverKey) + "\\DriverData", &data_), STATUS_SUCCESS);
  }

  // Empty until ImportProfile finds the file.
  std::optional<BoardFile> file_;
  Registry registry_;
  RegistryKey data_;
};

TEST_P(ShippedBoardTest, FileDescribesTheBoardItsNameAndIdentitySay) {
  const ShippedBoard& expected = GetParam();
  std::string error;
  const auto file = BoardFile::Find(expected.name, &error);
  ASSERT_TRUE(file) << error;
  const BoardDescription& board = file->board;
  EXPECT_EQ(board.name, expected.name);
  EXPECT_EQ(board.identity.vendor_id, kBoardVendorId);
  // The hexadecimal id is printed on failure, so a wrong nibble can be traced through Decode.
  EXPECT_EQ(Decode(board.identity.product_id), expected.identity)
      << "product id 0x" << std::hex << board.identity.product_id;
  // In the parse test, a bcd_device of 0 is enough to make IsRevisionZero true.
  EXPECT_EQ(board.IsRevisionZero(), expected.revision_zero);
  // Revision-0 boards carry no serial number; every other board has one.
  EXPECT_EQ(board.identity.serial_number.empty(), expected.revision_zero);
  EXPECT_FALSE(board.identity.product.empty());
  EXPECT_FALSE(file->description.empty());
  EXPECT_FALSE(file->tuner.empty());

  // Example: strap 0xFD on revision 0 selects ts1/analog/analog, which has three configurations.
  // matched is false when no layout fits the strap.
  const StrapLayout layout = StrapLayout::For(expected.revision_zero, board.strap);
  EXPECT_TRUE(layout.matched);
  EXPECT_EQ(layout.name, expected.personality);
  EXPECT_EQ(board.speed, expected.speed);
  // The file's configurations must line up one for one with what the strap layout offers.
  EXPECT_EQ(board.configurations.size(), layout.configurations.size());
  EXPECT_EQ(file->profile.filename(), std::string(expected.name) + ".reg");
  // The camera on the jacks sends what the board's region uses ("VideoStandard" 1 is NTSC-M).
  EXPECT_EQ(file->baseband_signal,
            expected.video_standard == 0x1 ? AnalogStandard::kNtscM : AnalogStandard::kPalBg);
}

TEST_P(ShippedBoardTest, ProfileImportsUnderTheDriverKey) {
  const ShippedBoard& expected = GetParam();
  ASSERT_NO_FATAL_FAILURE(ImportProfile());
  RegistryKey& data = data_;
  std::vector<RegValue> values;
  // Every value, wherever the profile put it, must be a DWORD with a known name; a misspelt name
  // fails here, not as a missing value.
  ASSERT_EQ(data.EnumerateValues(&values), STATUS_SUCCESS);
  for (const RegValue& value : values) {
    EXPECT_TRUE(Contains(kProfileValueNames, value.name)) << "unknown value " << value.name;
    EXPECT_EQ(value.type, RegType::kDword) << value.name;
  }
  // 0xDEADBEEF is left in place when the query fails, so the checks below can tell a value that
  // was never read from one that was.
  const auto dword = [&](const char* name) {
    std::uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(data.QueryDword(name, &value), STATUS_SUCCESS) << name;
    return value;
  };
  // Only a board with the encoder chip fitted goes without the software encoder.
  EXPECT_EQ(dword("Enable_SW_Encoder"), file_->encoder_chip ? 0u : 1u);
  EXPECT_EQ(dword("BoardType"), expected.board_type);
  EXPECT_EQ(dword("NoOfTuners"), expected.tuners);
  EXPECT_EQ(dword("VideoStandard"), expected.video_standard);
  EXPECT_EQ(dword("TS1_Source"), expected.ts1_source);
  // 0 to 3 on any board; a revision-0 board may use only 0 to 2.
  EXPECT_LE(dword("I2CSpeed"), 3u);
  if (expected.revision_zero) {
    EXPECT_NE(dword("I2CSpeed"), 3u);  // revision 0 knows no speed 3
  }
  EXPECT_NE(dword("TunerI2CMaster"), 0xDEADBEEFu);
  EXPECT_NE(dword("DemodI2CMaster"), 0xDEADBEEFu);

  // Crossbar inputs XBarPin0, 1, ... without a gap, each with a pin type.
  std::vector<std::string> subkeys;
  ASSERT_EQ(data.EnumerateSubkeys(&subkeys), STATUS_SUCCESS);
  // Together with the loop below, which opens XBarPin0 up to XBarPin(n-1), a matching count means
  // the subkeys are exactly those names, with no gap and no stray key.
  EXPECT_EQ(subkeys.size(), expected.crossbar_inputs);
  for (std::size_t i = 0; i < subkeys.size(); ++i) {
    RegistryKey pin;
    ASSERT_EQ(data.OpenSubkey("XBarPin" + std::to_string(i), &pin), STATUS_SUCCESS) << i;
    std::uint32_t type = 0;
    // PinType is the one value every crossbar pin must have.
    EXPECT_EQ(pin.QueryDword("PinType", &type), STATUS_SUCCESS) << i;
    std::vector<RegValue> pin_values;
    ASSERT_EQ(pin.EnumerateValues(&pin_values), STATUS_SUCCESS);
    for (const RegValue& value : pin_values) {
      EXPECT_TRUE(Contains(kCrossbarValueNames, value.name)) << "unknown value " << value.name;
    }
  }
}

// The button a board file fits is the one its profile names: boards of "BoardType" 12 carry
// one on "QUIKSNAPGPIOPin"; the others name no pin (255) and fit none.
TEST_P(ShippedBoardTest, SnapshotButtonIsWhereTheProfileSaysIt) {
  ASSERT_NO_FATAL_FAILURE(ImportProfile());
  std::uint32_t pin = 0;
  ASSERT_EQ(data_.QueryDword("QUIKSNAPGPIOPin", &pin), STATUS_SUCCESS);
  // Boards with BoardType 12 here are atsc-hybrid, qam-hybrid and snapshot-stick.
  if (GetParam().board_type == 12) {
    ASSERT_TRUE(file_->snapshot_pin);
    EXPECT_EQ(*file_->snapshot_pin, pin);
    std::uint32_t combination = 0xDEADBEEF;
    std::uint32_t code = 0xDEADBEEF;
    // Only that both hotkey values exist is checked; their contents are not.
    EXPECT_EQ(data_.QueryDword("QUIKSNAPHotKeyCombination", &combination), STATUS_SUCCESS);
    EXPECT_EQ(data_.QueryDword("QUIKSNAPHotKeyCode", &code), STATUS_SUCCESS);
  } else {
    // 255 (0xFF) in the profile means no pin, so the file must fit no button and schedule no
    // presses.
    EXPECT_EQ(pin, 0xFFu);
    EXPECT_FALSE(file_->snapshot_pin);
    EXPECT_TRUE(file_->snapshot_presses.empty());
  }
}

// gtest accepts only letters, digits and '_' in parameter names, so "atsc-hybrid" becomes
// "atsc_hybrid". The cast keeps isalnum away from negative chars.
std::string TestName(const char* text) {
  std::string name = text;
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

std::string BoardName(const ::testing::TestParamInfo<ShippedBoard>& board) {
  return TestName(board.param.name);
}

INSTANTIATE_TEST_SUITE_P(Boards, ShippedBoardTest, ::testing::ValuesIn(kShippedBoards), BoardName);

// The comparison is order-sensitive, so kShippedBoards must list the boards in the order Names
// returns them; the table is kept alphabetical.
TEST(BoardFileTest, BoardsFolderHoldsTheShippedBoards) {
  std::vector<std::string> expected;
  for (const ShippedBoard& board : kShippedBoards) expected.push_back(board.name);
  EXPECT_EQ(BoardFile::Names(), expected);
}

// The built-in default board is the file's board: same identity, strap and descriptors.
TEST(BoardFileTest, DefaultBoardIsTheAtscHybridFile) {
  std::string error;
  const auto file = BoardFile::Find("atsc-hybrid", &error);
  ASSERT_TRUE(file) << error;
  // Built in code, not read from a file; every check below compares it with the file board.
  const BoardDescription board = DefaultBoard();
  EXPECT_EQ(board.name, file->board.name);
  EXPECT_EQ(board.strap, file->board.strap);
  EXPECT_EQ(board.speed, file->board.speed);
  // Both sets are built from their board description, so equal bytes mean both descriptions
  // produce the same USB descriptors.
  const DescriptorSet built_in(board);
  const DescriptorSet from_file(file->board);
  EXPECT_TRUE(std::ranges::equal(built_in.Device(), from_file.Device()));
  // ASSERT, so the loop below never indexes a configuration that only one side has.
  ASSERT_EQ(board.configurations.size(), file->board.configurations.size());
  for (std::size_t i = 0; i < board.configurations.size(); ++i) {
    EXPECT_TRUE(std::ranges::equal(built_in.Configuration(i), from_file.Configuration(i)));
  }
  // String descriptors 0 to 3; in USB, index 0 is the language-id table and the others are the
  // identity strings.
  for (std::uint8_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(std::ranges::equal(built_in.String(i), from_file.String(i))) << int{i};
  }
}

// --- Parsing -------------------------------------------------------------------------------

constexpr char kMinimal[] =
    "name = test\n"
    "vendor_id = 0x7A6B\n"
    "product_id = 0x1F41\n"
    "bcd_device = 0x0100\n"
    "strap = 0x85\n"
    "profile = test.reg\n";

// One file exercises the lexer rules: CRLF endings, a comment line, a blank line, padding around
// key and value, a value holding '=' and '#', decimal and "0X" numbers, and a last line with no
// newline.
TEST(BoardFileTest, ParsesKeysNumbersAndFreeText) {
  std::string error;
  const auto file = BoardFile::Parse(
      "# comment\r\n"
      "\r\n"
      "  name=rig-2  \r\n"
      "description = a board = with an equals sign # and a hash\r\n"
      "vendor_id = 31339\r\n"
      "product_id = 0X2a30\r\n"
      "bcd_device = 0\r\n"
      "manufacturer = Maker\r\n"
      "product = The Product\r\n"
      "serial = S-1\r\n"
      "strap = 0x000000FD\r\n"
      "tuner = kind 4 at 0xC0\r\n"
      "demodulator = none\r\n"
      "encoder = none\r\n"
      "profile = sub/rig.reg",
      "/boards", &error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->board.name, "rig-2");
  // Only the first '=' splits a line, and '#' starts a comment only at the start of a line, so
  // both stay in the value.
  EXPECT_EQ(file->description, "a board = with an equals sign # and a hash");
  EXPECT_EQ(file->board.identity.vendor_id, 0x7A6B);
  EXPECT_EQ(file->board.identity.product_id, 0x2A30);
  // bcd_device = 0 is what makes this board revision 0.
  EXPECT_TRUE(file->board.IsRevisionZero());
  EXPECT_EQ(file->board.identity.manufacturer, "Maker");
  EXPECT_EQ(file->board.identity.product, "The Product");
  EXPECT_EQ(file->board.identity.serial_number, "S-1");
  // Leading zeros are accepted; the number is kept as a 32-bit value.
  EXPECT_EQ(file->board.strap, 0xFDu);
  EXPECT_EQ(file->board.configurations.size(), 3u);  // ts1/analog/analog on revision 0
  EXPECT_EQ(file->tuner, "kind 4 at 0xC0");
  // A relative profile path is joined to the folder passed to Parse, here "/boards".
  EXPECT_EQ(file->profile, fs::path("/boards/sub/rig.reg"));

  // kMinimal holds only the required keys, so the checks below show the defaults of the optional
  // ones, such as tuner_port 2.
  const auto minimal = BoardFile::Parse(kMinimal, "/boards", &error);
  ASSERT_TRUE(minimal) << error;
  EXPECT_TRUE(minimal->board.identity.serial_number.empty());
  EXPECT_TRUE(minimal->encoder.empty());
  EXPECT_FALSE(minimal->tuner_chip);
  EXPECT_EQ(minimal->tuner_port, 2);
  EXPECT_TRUE(minimal->air.empty());

  const auto tuned = BoardFile::Parse(
      std::string(kMinimal) + "tuner_chip = 6\ntuner_port = 1\nair = ../airs/home.air\n", "/boards",
      &error);
  ASSERT_TRUE(tuned) << error;
  EXPECT_EQ(tuned->tuner_chip, 6);
  EXPECT_EQ(tuned->tuner_port, 1);
  // The path is joined as written; ".." is kept, not resolved.
  EXPECT_EQ(tuned->air, fs::path("/boards/../airs/home.air"));
  EXPECT_FALSE(tuned->snapshot_pin);

  const auto button = BoardFile::Parse(
      std::string(kMinimal) +
          "snapshot_button = 31\nsnapshot_press = 1.0 s for 0.5 s,2500 ms for 20ms , 3s for "
          "0.0000001 s\n",
      "/boards", &error);
  // Presses are stored in 100 ns ticks: 1.0 s is 10,000,000, 2500 ms is 25,000,000 and 20ms is
  // 200,000. 0.0000001 s is one tick, the smallest allowed; a tenth of that is rejected among the
  // malformed cases. Spaces around commas and units are optional.
  ASSERT_TRUE(button) << error;
  EXPECT_EQ(button->snapshot_pin, 31);
  EXPECT_EQ(button->snapshot_presses,
            (std::vector<SnapshotButton::ScheduledPress>{
                {10'000'000, 5'000'000}, {25'000'000, 200'000}, {30'000'000, 1}}));
}

// error is a prefix: the parser's full message may go on after it.
struct MalformedCase {
  const char* what;
  std::string text;
  std::string error;
};

std::string WithLine(const std::string& line) {
  return std::string(kMinimal) + line + "\n";
}

const MalformedCase kMalformed[] = {
    {"no equals sign", WithLine("strap 0x85"), "line 7: expected \"key = value\""},
    {"empty key", WithLine("= 5"), "line 7: no key before '='"},
    {"unknown key", WithLine("strapp = 1"), "line 7: unknown key \"strapp\""},
    {"no value", WithLine("serial ="), "line 7: \"serial\" has no value"},
    {"key twice", WithLine("strap = 0x87"), "line 7: \"strap\" given twice (first on line 5)"},
    {"control character", WithLine("serial = a\x01z"), "line 7: control character"},
    {"bad name", "name = Big_Board\n", "line 1: \"name\" takes 1 to 64 of a-z"},
    {"name starting with '-'", "name = -x\n", "line 1: \"name\" takes"},
    {"hex without digits", "vendor_id = 0x\n", "line 1: \"vendor_id\" takes a number"},
    {"negative number", "vendor_id = -1\n", "line 1: \"vendor_id\" takes a number"},
    {"plus sign", "vendor_id = +1\n", "line 1: \"vendor_id\" takes a number"},
    {"trailing junk", "product_id = 12abc\n", "line 1: \"product_id\" takes a number"},
    {"space inside", "product_id = 1 2\n", "line 1: \"product_id\" takes a number"},
    {"16-bit overflow", "bcd_device = 0x10000\n",
     "line 1: \"bcd_device\" takes a number from 0 "
     "to 0xFFFF"},
    {"32-bit overflow", "strap = 0x100000000\n",
     "line 1: \"strap\" takes a number from 0 to "
     "0xFFFFFFFF"},
    {"decimal overflow", "strap = 4294967296\n", "line 1: \"strap\" takes a number"},
    {"non-ASCII USB string", "product = Tv\xC3\xA9\n", "line 1: \"product\" takes up to 126"},
    {"USB string too long", "serial = " + std::string(127, 'x') + "\n",
     "line 1: \"serial\" takes up to 126"},
    {"profile not a .reg file", "profile = board.txt\n", "line 1: \"profile\" names a registry"},
    {"unknown standard", "baseband_signal = PAL\n", "line 1: \"baseband_signal\" takes a standard"},
    {"tuner chip of kind 7", "tuner_chip = 7\n", "line 1: \"tuner_chip\" takes a tuner kind"},
    {"demodulator of type 7", "demod_chip = 7\n",
     "line 1: \"demod_chip\" takes a demodulator front-end type"},
    {"tuner on port 0", "tuner_port = 0\n", "line 1: \"tuner_port\" takes I2C port 1 or 2"},
    {"demodulator of type 0", "demod_chip = 0\n",
     "line 1: \"demod_chip\" takes a demodulator front-end type: 1 to 6"},
    {"demodulator on TS3", "demod_ts = 3\n",
     "line 1: \"demod_ts\" takes transport-stream input 1 or 2"},
    {"reset line on pin 32", "demod_reset_pin = 32\n",
     "line 1: \"demod_reset_pin\" takes a number from 0 to 31"},
    {"air not an .air file", "air = europe.txt\n", "line 1: \"air\" names an air file"},
    {"button on pin 32", "snapshot_button = 32\n",
     "line 1: \"snapshot_button\" takes a number from 0 to 31"},
    {"press without a length", WithLine("snapshot_press = 1 s"),
     "line 7: \"snapshot_press\" takes presses such as"},
    {"press without a unit", WithLine("snapshot_press = 1 for 2 s"),
     "line 7: \"snapshot_press\" takes presses"},
    {"press of no time", WithLine("snapshot_press = 1 s for 0 ms"),
     "line 7: \"snapshot_press\" takes presses"},
    {"press finer than the clock", WithLine("snapshot_press = 1 s for 0.00000001 s"),
     "line 7: \"snapshot_press\" takes presses"},
    {"empty press in the list", WithLine("snapshot_press = 1 s for 1 s,"),
     "line 7: \"snapshot_press\" takes presses"},
    {"press without a button", WithLine("snapshot_press = 1 s for 1 s"),
     "line 7: \"snapshot_press\" needs \"snapshot_button\""},
    {"missing strap", "name = x\nvendor_id = 1\nproduct_id = 2\nbcd_device = 3\nprofile = x.reg\n",
     "missing key \"strap\""},
};

class MalformedBoardFileTest : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedBoardFileTest, IsRejectedWithItsLine) {
  std::string error;
  // Parse must return no file, not a partly filled one.
  EXPECT_FALSE(BoardFile::Parse(GetParam().text, "/boards", &error));
  EXPECT_TRUE(error.starts_with(GetParam().error)) << error;
}

std::string MalformedName(const ::testing::TestParamInfo<MalformedCase>& malformed) {
  return TestName(malformed.param.what);
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedBoardFileTest, ::testing::ValuesIn(kMalformed),
                         MalformedName);

// --- Files ---------------------------------------------------------------------------------

class BoardFolderTest : public ::testing::Test {
 protected:
  // Binary mode writes "\r\n" and "\n" exactly as given, with no newline translation.
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(directory_ / name, std::ios::binary) << text;
  }

  // scratch_ is declared before directory_ and so constructed first; directory_ reads its path
  // during construction.
  tvb::testing::ScratchDirectory scratch_{"tvb-sim"};
  const fs::path directory_ = scratch_.path();
};

TEST_F(BoardFolderTest, LoadsByNameOrPathAndImportsTheProfile) {
  Write("test.board", kMinimal);
  // A regedit-style file; its DRIVER root is imported under kDriverKey, which is where BoardType 7
  // is read back below.
  Write("test.reg",
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[DRIVER\\DriverData]\r\n\"BoardType\"=dword:00000007\r\n");
  std::string error;
  const auto by_name = BoardFile::Find("test", &error, directory_);
  ASSERT_TRUE(by_name) << error;
  // A full path needs no folder argument, and the profile is then found beside the board file.
  const auto by_path = BoardFile::Find((directory_ / "test.board").string(), &error);
  ASSERT_TRUE(by_path) << error;
  EXPECT_EQ(by_path->profile, directory_ / "test.reg");
  // Names lists the board files by stem, without ".board".
  EXPECT_EQ(BoardFile::Names(directory_), std::vector<std::string>{"test"});

  Registry registry;
  ASSERT_EQ(by_name->ImportProfile(registry, kDriverKey, &error), STATUS_SUCCESS) << error;
  RegistryKey data;
  ASSERT_EQ(registry.OpenKey(std::string(kDriverKey) + "\\DriverData", &data), STATUS_SUCCESS);
  std::uint32_t board_type = 0;
  EXPECT_EQ(data.QueryDword("BoardType", &board_type), STATUS_SUCCESS);
  EXPECT_EQ(board_type, 7u);
}

TEST_F(BoardFolderTest, ErrorsNameTheFileAndLine) {
  std::string error;
  EXPECT_FALSE(BoardFile::Find("absent", &error, directory_));
  // An empty folder is reported as "(boards: none)".
  EXPECT_EQ(error, "no board \"absent\" in " + directory_.string() + " (boards: none)");
  // A name is not a path: no way out of the folder.
  EXPECT_FALSE(BoardFile::Find("..", &error, directory_));

  // 0x1FFFF is one bit over the 16-bit limit; the message is prefixed with the file's path and
  // quotes the value as written.
  Write("broken.board", "name = broken\nvendor_id = 0x1FFFF\n");
  EXPECT_FALSE(BoardFile::Find("broken", &error, directory_));
  EXPECT_EQ(error, (directory_ / "broken.board").string() +
                       ": line 2: \"vendor_id\" takes a number from 0 to 0xFFFF (decimal or "
                       "0x-hexadecimal), not \"0x1FFFF\"");

  // The profile must be there.
  Write("test.board", kMinimal);
  EXPECT_FALSE(BoardFile::Find("test", &error, directory_));
  EXPECT_EQ(error, (directory_ / "test.board").string() +
                       ": line 6: profile not found: " + (directory_ / "test.reg").string());

  EXPECT_FALSE(BoardFile::Load(directory_ / "none.board", &error));
  EXPECT_EQ(error, (directory_ / "none.board").string() + ": cannot be read");

  // A malformed profile: nothing imported, the error names the .reg file and its line.
  Write("test.reg",
        "Windows Registry Editor Version 5.00\n\n[DRIVER\\DriverData]\n\"x\"=dword:zz\n");
  // Find only checks that the profile exists, so the broken .reg still loads here; its error
  // appears only on import.
  const auto file = BoardFile::Find("test", &error, directory_);
  ASSERT_TRUE(file) << error;
  Registry registry;
  EXPECT_EQ(file->ImportProfile(registry, kDriverKey, &error), STATUS_INVALID_PARAMETER);
  EXPECT_TRUE(error.starts_with((directory_ / "test.reg").string() + ": line 4: ")) << error;
  RegistryKey key;
  // The failed import created not even the driver key, so a bad profile leaves the registry
  // untouched.
  EXPECT_EQ(registry.OpenKey(kDriverKey, &key), STATUS_OBJECT_NAME_NOT_FOUND);
}

}  // namespace
}  // namespace tvb::sim
