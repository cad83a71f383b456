// Tests of .reg import and export: a board profile round trip, legal syntax variants, errors,
// both file formats and rebasing onto a device's driver key.
#include "platform/kernel/reg_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry_key.h"

namespace tvb {

// Printed by failing comparisons of values.
void PrintTo(const RegValue& value, std::ostream* out) {
  *out << '"' << value.name << "\" type " << static_cast<unsigned>(value.type) << " data [";
  // Each byte is printed as a decimal number after a space, so a failing value comparison shows
  // exactly which bytes differ.
  for (const std::uint8_t byte : value.data) *out << ' ' << static_cast<unsigned>(byte);
  *out << " ]";
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// The profile's DRIVER prefix is mapped onto this driver key, so values from the file land under
// this path.
constexpr char kDriverKey[] =
    "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
    "{4d36e96c-e325-11ce-bfc1-08002be10318}\\0001";

// A board profile as regedit writes it (CRLF, blank line after each key block).
constexpr char kProfile[] =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[DRIVER]\r\n"
    "\r\n"
    "[DRIVER\\DriverData]\r\n"
    "\"BoardType\"=dword:00000003\r\n"
    "\"I2CSpeed\"=dword:00000001\r\n"
    "\"TunerI2CMaster\"=dword:00000002\r\n"
    "\"DemodI2CMaster\"=dword:00000003\r\n"
    "\"VideoStandard\"=dword:00000001\r\n"
    "\"gpio_pin_status_mask\"=dword:ffffffff\r\n"
    "\"QUIKSNAPGPIOPin\"=dword:0000001f\r\n"
    "\r\n"
    "[DRIVER\\DriverData\\XBarPin0]\r\n"
    "\"PinType\"=dword:00000001\r\n"
    "\"InputMux\"=dword:00000000\r\n"
    "\r\n"
    "[DRIVER\\DriverData\\XBarPin1]\r\n"
    "\"PinType\"=dword:00000002\r\n"
    "\"RelatedPinIndex\"=dword:00000000\r\n"
    "\r\n";

// On import, the leading "DRIVER" in key names is replaced with kDriverKey. On export, kDriverKey
// is turned back into "DRIVER".
const RegRebase kDriverRebase{"DRIVER", kDriverKey};

RegValue Value(std::string name, RegType type, Bytes data) {
  return RegValue{std::move(name), type, std::move(data)};
}

// The check is EXPECT because ASSERT cannot be used in a function that returns a value. A failed
// enumeration still returns an empty list and logs the path.
std::vector<RegValue> ValuesOf(Registry& registry, const std::string& path) {
  std::vector<RegValue> values;
  EXPECT_EQ(registry.EnumerateValues(path, &values), STATUS_SUCCESS) << path;
  return values;
}

TEST(RegFile, BoardProfileImportsUnderTheDriverKeyAndExportsBackUnchanged) {
  Registry registry;
  std::string error;
  // error is filled with a line-numbered message only when import fails. It is streamed here so a
  // failure shows why.
  ASSERT_EQ(ImportRegFile(kProfile, registry, &error, kDriverRebase), STATUS_SUCCESS) << error;

  RegistryKey data;
  // The key is opened under the full registry path, which shows that the DRIVER prefix was
  // rebased.
  ASSERT_EQ(registry.OpenKey(std::string(kDriverKey) + "\\DriverData", &data), STATUS_SUCCESS);
  std::uint32_t value = 0;
  EXPECT_EQ(data.QueryDword("BoardType", &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 3u);
  EXPECT_EQ(data.QueryDword("gpio_pin_status_mask", &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 0xFFFFFFFFu);
  EXPECT_EQ(data.QueryDword("QUIKSNAPGPIOPin", &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 31u);
  RegistryKey pin;
  ASSERT_EQ(data.OpenSubkey("XBarPin1", &pin), STATUS_SUCCESS);
  EXPECT_EQ(pin.QueryDword("PinType", &value), STATUS_SUCCESS);
  EXPECT_EQ(value, 2u);

  std::string exported;
  // The output must equal the profile exactly. That covers CRLF endings, the blank line after each
  // block, the empty [DRIVER] block, values in file order, and lower-case eight-digit dwords.
  ASSERT_EQ(ExportRegFile(registry, kDriverKey, RegFileFormat::kVersion5, &exported, kDriverRebase),
            STATUS_SUCCESS);
  EXPECT_EQ(exported, kProfile);
}

TEST(RegFile, ExportWithoutRebaseNamesTheRegistryPath) {
  Registry registry;
  std::string error;
  ASSERT_EQ(ImportRegFile(kProfile, registry, &error, kDriverRebase), STATUS_SUCCESS) << error;
  std::string exported;
  ASSERT_EQ(ExportRegFile(registry, std::string(kDriverKey) + "\\DriverData\\XBarPin0",
                          RegFileFormat::kRegedit4, &exported),
            STATUS_SUCCESS);
  // Without a rebase, the real path appears in the key header. Only the requested key is written,
  // since XBarPin0 has no subkeys.
  EXPECT_EQ(exported, "REGEDIT4\r\n\r\n[" + std::string(kDriverKey) +
                          "\\DriverData\\XBarPin0]\r\n"
                          "\"PinType\"=dword:00000001\r\n"
                          "\"InputMux\"=dword:00000000\r\n\r\n");
}

// One value line (or a small file body) in an unusual but legal form, and the value it makes
// under HKEY_CURRENT_USER\T.
struct SyntaxCase {
  const char* name;
  std::string header;
  std::string body;  // lines after "[HKEY_CURRENT_USER\T]"
  RegValue expected;
};

class RegFileSyntaxTest : public testing::TestWithParam<SyntaxCase> {};

constexpr char kV5[] = "Windows Registry Editor Version 5.00";
constexpr char kV4[] = "REGEDIT4";

TEST_P(RegFileSyntaxTest, ImportsTheValue) {
  const SyntaxCase& c = GetParam();
  // Each case gets a header, a blank line and a key header under HKEY_CURRENT_USER. Reading the
  // key back through "HKCU" shows that the long and short root names lead to the same key.
  const std::string file = c.header + "\r\n\r\n[HKEY_CURRENT_USER\\T]\r\n" + c.body + "\r\n";
  Registry registry;
  std::string error;
  ASSERT_EQ(ImportRegFile(file, registry, &error), STATUS_SUCCESS) << error;
  // Exactly one value must come out, so duplicates and deletions within a case are covered as
  // well.
  EXPECT_EQ(ValuesOf(registry, "HKCU\\T"), std::vector<RegValue>{c.expected});
}

// Value names compare without regard to case: "a" replaces "A" but keeps the first spelling. A
// repeated key header in another case, with trailing spaces, reopens the same key, and deleting
// the missing value "B" is ignored. hex(7) and hex(2) data is 8-bit text in REGEDIT4 files and
// UTF-16LE in version 5 files, yet both forms give the same stored value.
INSTANTIATE_TEST_SUITE_P(
    Forms, RegFileSyntaxTest,
    testing::Values(
        SyntaxCase{"SpacesAroundEquals", kV5, "\"A\"  =\t dword:00000001  ",
                   Value("A", RegType::kDword, DwordData(1))},
        SyntaxCase{"IndentedLine", kV5, "   \"A\"=dword:2",
                   Value("A", RegType::kDword, DwordData(2))},
        SyntaxCase{"ShortUpperCaseDword", kV5, "\"A\"=DWORD:1F",
                   Value("A", RegType::kDword, DwordData(0x1F))},
        SyntaxCase{"CommentsAndBlankLines", kV5,
                   "; a comment\r\n\r\n  ; indented comment\r\n\"A\"=dword:3\r\n;\r\n",
                   Value("A", RegType::kDword, DwordData(3))},
        SyntaxCase{"Escapes", kV5, R"("A\\B \"q\""="C:\\path\\")",
                   Value(R"(A\B "q")", RegType::kSz, StringData(R"(C:\path\)"))},
        SyntaxCase{"SemicolonAndBracketsInString", kV5, R"("A"="x;y]=[z")",
                   Value("A", RegType::kSz, StringData("x;y]=[z"))},
        SyntaxCase{"EqualsInName", kV5, R"("a=b"=dword:1)",
                   Value("a=b", RegType::kDword, DwordData(1))},
        SyntaxCase{"DefaultValue", kV5, "@=\"default\"",
                   Value("", RegType::kSz, StringData("default"))},
        SyntaxCase{"EmptyString", kV5, "\"A\"=\"\"", Value("A", RegType::kSz, StringData(""))},
        SyntaxCase{"Utf8String", kV5, "\"A\"=\"\xC3\xA9\"",
                   Value("A", RegType::kSz, Bytes{0xE9, 0, 0, 0})},
        SyntaxCase{"BinaryWithContinuations", kV5, "\"A\"=hex:01,02,\\\r\n  03 , 04,\\\r\n\t05",
                   Value("A", RegType::kBinary, Bytes{1, 2, 3, 4, 5})},
        SyntaxCase{"ContinuationWithLfOnly", kV5, "\"A\"=hex:01,\\\n  02",
                   Value("A", RegType::kBinary, Bytes{1, 2})},
        SyntaxCase{"SingleDigitBytesTrailingComma", kV5, "\"A\"=hex:1,a,FF,",
                   Value("A", RegType::kBinary, Bytes{1, 10, 255})},
        SyntaxCase{"EmptyBinary", kV5, "\"A\"=hex:", Value("A", RegType::kBinary, {})},
        SyntaxCase{"NoneType", kV5, "\"A\"=hex(0):", Value("A", RegType::kNone, {})},
        SyntaxCase{"MultiStringVersion5", kV5, "\"A\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00",
                   Value("A", RegType::kMultiSz, MultiStringData({"a", "bc"}))},
        SyntaxCase{"MultiStringRegedit4", kV4, "\"A\"=hex(7):61,00,62,63,00,00",
                   Value("A", RegType::kMultiSz, MultiStringData({"a", "bc"}))},
        SyntaxCase{"ExpandStringVersion5", kV5, "\"A\"=hex(2):25,00,58,00,25,00,00,00",
                   Value("A", RegType::kExpandSz, StringData("%X%"))},
        SyntaxCase{"ExpandStringRegedit4", kV4, "\"A\"=hex(2):25,58,25,00",
                   Value("A", RegType::kExpandSz, StringData("%X%"))},
        SyntaxCase{"AnsiStringRegedit4", kV4, "\"A\"=hex(1):e9,00",
                   Value("A", RegType::kSz, Bytes{0xE9, 0, 0, 0})},
        SyntaxCase{"Qword", kV5, "\"A\"=hex(b):08,07,06,05,04,03,02,01",
                   Value("A", RegType::kQword, QwordData(0x0102030405060708))},
        SyntaxCase{"OtherType", kV5, "\"A\"=hex(100):ab",
                   Value("A", static_cast<RegType>(0x100), Bytes{0xAB})},
        SyntaxCase{"ValueReplacedLaterInFile", kV5, "\"A\"=dword:1\r\n\"a\"=\"two\"",
                   Value("A", RegType::kSz, StringData("two"))},
        SyntaxCase{"KeyHeaderAgainWithTrailingSpace", kV5,
                   "\"A\"=dword:1\r\n[hkey_current_user\\t]   \r\n\"B\"=-",
                   Value("A", RegType::kDword, DwordData(1))}),
    [](const testing::TestParamInfo<SyntaxCase>& p) { return p.param.name; });

// The two bytes are the UTF-16LE byte order mark, followed by the text converted unit by unit.
// This lets a test feed a file in the encoding regedit uses for version 5.
std::string Utf16LeWithBom(const std::string& utf8) {
  const Bytes units = Utf8ToUtf16Le(utf8);
  std::string file = "\xFF\xFE";
  file.append(units.begin(), units.end());
  return file;
}

TEST(RegFile, ReadsUtf16AndUtf8WithByteOrderMark) {
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKCU\\T]\r\n\"N\"=\"\xE2\x82\xAC\"\r\n";
  // The UTF-16LE file with its mark and the UTF-8 file with its mark must both import to the same
  // stored string.
  for (const std::string& file : {Utf16LeWithBom(text), "\xEF\xBB\xBF" + text}) {
    Registry registry;
    std::string error;
    ASSERT_EQ(ImportRegFile(file, registry, &error), STATUS_SUCCESS) << error;
    EXPECT_EQ(ValuesOf(registry, "HKCU\\T"),
              std::vector<RegValue>{Value("N", RegType::kSz, StringData("\xE2\x82\xAC"))});
  }
}

TEST(RegFile, DeletionsRemoveKeysAndValuesAndIgnoreMissingOnes) {
  Registry registry;
  std::string error;
  ASSERT_EQ(ImportRegFile(kProfile, registry, &error, kDriverRebase), STATUS_SUCCESS) << error;
  // "[-key]" removes a key, and "=-" removes a value. Removing a missing key or value is not an
  // error. The DriverData header is repeated because values may not follow a deleted-key line.
  const std::string deletions =
      "REGEDIT4\n"
      "[-DRIVER\\DriverData\\XBarPin0]\n"
      "[-DRIVER\\DriverData\\NoSuchKey]\n"
      "[DRIVER\\DriverData]\n"
      "\"BoardType\"=-\n"
      "\"NoSuchValue\"=-\n";
  ASSERT_EQ(ImportRegFile(deletions, registry, &error, kDriverRebase), STATUS_SUCCESS) << error;

  const std::string data = std::string(kDriverKey) + "\\DriverData";
  std::vector<std::string> subkeys;
  ASSERT_EQ(registry.EnumerateSubkeys(data, &subkeys), STATUS_SUCCESS);
  // Only XBarPin1 is left, so the deletion removed XBarPin0 and the missing key changed nothing.
  EXPECT_EQ(subkeys, std::vector<std::string>{"XBarPin1"});
  RegValue value;
  EXPECT_EQ(registry.QueryValue(data, "BoardType", &value), STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(registry.QueryValue(data, "I2CSpeed", &value), STATUS_SUCCESS);
}

// A broken file: nothing of it is applied and the message names the line.
struct ErrorCase {
  const char* name;
  std::string file;
  std::string message_start;
};

class RegFileErrorTest : public testing::TestWithParam<ErrorCase> {};

TEST_P(RegFileErrorTest, RejectsTheFileAndNamesTheLine) {
  Registry registry;
  std::string error;
  EXPECT_EQ(ImportRegFile(GetParam().file, registry, &error, kDriverRebase),
            STATUS_INVALID_PARAMETER);
  // Only the start of the message is compared, so text after the part naming the line may change
  // freely.
  EXPECT_EQ(error.substr(0, GetParam().message_start.size()), GetParam().message_start) << error;
  // The key of line 2, if any, was not created: the file is applied only once it all parsed.
  RegistryKey key;
  EXPECT_EQ(registry.OpenKey(kDriverKey, &key), STATUS_OBJECT_NAME_NOT_FOUND);
}

// Line numbers start at 1 and count blank lines. A bad byte on a continuation line names that line
// (4), while a continuation running past the end names the value's first line (3). DRIVERX lies
// outside DRIVER because the prefix must match a whole component. Nine dword digits are too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegFileErrorTest,
    testing::Values(
        ErrorCase{"EmptyFile", "", "line 1: not a registry file"},
        ErrorCase{"WrongHeader", "Windows Registry Editor Version 4.00\r\n",
                  "line 1: not a registry file"},
        ErrorCase{"BigEndian", "\xFE\xFF", "line 1: UTF-16 big-endian"},
        ErrorCase{"ValueBeforeKey", "REGEDIT4\n\"A\"=dword:1\n", "line 2: value outside a key"},
        ErrorCase{"ValueAfterDeletedKey", "REGEDIT4\n[-DRIVER\\X]\n\"A\"=dword:1\n",
                  "line 3: value outside a key"},
        ErrorCase{"UnclosedKey", "REGEDIT4\n[DRIVER\n", "line 2: expected ']'"},
        ErrorCase{"TextAfterKey", "REGEDIT4\n[DRIVER] x\n", "line 2: expected ']'"},
        ErrorCase{"KeyOutsideRebaseRoot", "REGEDIT4\n[DRIVER]\n[HKLM\\SOFTWARE]\n",
                  "line 3: key \"HKLM\\SOFTWARE\" is outside"},
        ErrorCase{"SimilarPrefixIsOutside", "REGEDIT4\n[DRIVER]\n[DRIVERX]\n", "line 3: key"},
        ErrorCase{"EmptyComponent", "REGEDIT4\n[DRIVER]\n[DRIVER\\\\A]\n",
                  "line 3: invalid key name"},
        ErrorCase{"MissingEquals", "REGEDIT4\n[DRIVER]\n\"A\" dword:1\n", "line 3: expected '='"},
        ErrorCase{"BareName", "REGEDIT4\n[DRIVER]\nA=dword:1\n", "line 3: expected a key"},
        ErrorCase{"LongDword", "REGEDIT4\n[DRIVER]\n\"A\"=dword:123456789\n", "line 3: dword:"},
        ErrorCase{"BadDwordDigit", "REGEDIT4\n[DRIVER]\n\"A\"=dword:1g\n", "line 3: dword:"},
        ErrorCase{"EmptyDword", "REGEDIT4\n[DRIVER]\n\"A\"=dword:\n", "line 3: dword:"},
        ErrorCase{"UnknownEscape", "REGEDIT4\n[DRIVER]\n\"A\"=\"a\\nb\"\n",
                  "line 3: unknown escape"},
        ErrorCase{"UnclosedString", "REGEDIT4\n[DRIVER]\n\"A\"=\"abc\n", "line 3: quoted string"},
        ErrorCase{"TextAfterString", "REGEDIT4\n[DRIVER]\n\"A\"=\"a\" b\n",
                  "line 3: unexpected text"},
        ErrorCase{"UnknownData", "REGEDIT4\n[DRIVER]\n\"A\"=str:x\n", "line 3: unknown value data"},
        ErrorCase{"BadHexType", "REGEDIT4\n[DRIVER]\n\"A\"=hex(x):00\n", "line 3: hex(...)"},
        ErrorCase{"HexWithoutColon", "REGEDIT4\n[DRIVER]\n\"A\"=hex 00\n", "line 3: expected ':'"},
        ErrorCase{"BadByteOnContinuation", "REGEDIT4\n[DRIVER]\n\"A\"=hex:00,\\\n  100\n",
                  "line 4: bad byte \"100\""},
        ErrorCase{"DoubleComma", "REGEDIT4\n[DRIVER]\n\"A\"=hex:00,,01\n", "line 3: bad byte"},
        ErrorCase{"ContinuationAtEnd", "REGEDIT4\n[DRIVER]\n\"A\"=hex:00,\\\n",
                  "line 3: the data continues past the end"},
        ErrorCase{"ErrorAfterGoodLines", "REGEDIT4\n[DRIVER]\n\"A\"=dword:1\n\n\"B\"=dword:x\n",
                  "line 5: dword:"}),
    [](const testing::TestParamInfo<ErrorCase>& p) { return p.param.name; });

TEST(RegFile, UnknownRootAndRootDeletionAreRejected) {
  Registry registry;
  std::string error;
  EXPECT_EQ(ImportRegFile("REGEDIT4\n[HKEY_NOWHERE\\A]\n", registry, &error),
            STATUS_INVALID_PARAMETER);
  // Without a rebase, a key must begin with a known root name. The message quotes the whole key as
  // written.
  EXPECT_EQ(error, "line 2: unknown root key in \"HKEY_NOWHERE\\A\"");
  EXPECT_EQ(ImportRegFile("REGEDIT4\n\n[-HKEY_LOCAL_MACHINE]\n", registry, &error),
            STATUS_INVALID_PARAMETER);
  EXPECT_EQ(error, "line 3: a root key cannot be deleted");
}

TEST(RegFile, ExportOfMissingKeyFails) {
  Registry registry;
  // The output string is left untouched when the key is missing.
  std::string file = "unchanged";
  EXPECT_EQ(ExportRegFile(registry, "HKLM\\Nothing", RegFileFormat::kVersion5, &file),
            STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(file, "unchanged");
}

TEST(RegFile, ExportOutsideTheRebaseRootFails) {
  Registry registry;
  // With a rebase, exporting a key outside kDriverKey is refused with invalid parameter. It is not
  // written under its full path.
  ASSERT_EQ(registry.CreateKey("HKLM\\SOFTWARE", nullptr), STATUS_SUCCESS);
  std::string file;
  EXPECT_EQ(
      ExportRegFile(registry, "HKLM\\SOFTWARE", RegFileFormat::kVersion5, &file, kDriverRebase),
      STATUS_INVALID_PARAMETER);
}

// Values of every kind, including data that no quoted form can carry.
void FillAssortedValues(Registry& registry) {
  // These values include forms that quoted syntax cannot carry byte for byte. Among them are a
  // string with CR LF, strings without a terminator, 32 identical non-zero bytes as kSz, and a
  // dword of only two bytes.
  RegistryKey key;
  ASSERT_EQ(registry.CreateKey("HKCU\\Assorted", &key), STATUS_SUCCESS);
  ASSERT_EQ(key.SetDword("Dword", 0xDEADBEEF), STATUS_SUCCESS);
  ASSERT_EQ(key.SetString("", "default \"quoted\" C:\\dir\\"), STATUS_SUCCESS);
  ASSERT_EQ(key.SetString("Text", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"), STATUS_SUCCESS);
  ASSERT_EQ(key.SetString("Expand", "%SystemRoot%\\x", RegType::kExpandSz), STATUS_SUCCESS);
  ASSERT_EQ(key.SetMultiString("Multi", {"one", "two"}), STATUS_SUCCESS);
  ASSERT_EQ(key.SetQword("Qword", 0x0102030405060708), STATUS_SUCCESS);
  ASSERT_EQ(key.SetString("Lines", "a\r\nb"), STATUS_SUCCESS);
  ASSERT_EQ(key.SetValue("Unterminated", RegType::kSz, Bytes{'a', 0, 'b', 0, 'c', 0}),
            STATUS_SUCCESS);
  ASSERT_EQ(key.SetValue("Capabilities", RegType::kSz, Bytes(32, 0x5A)), STATUS_SUCCESS);
  // A dword with two bytes cannot be written as dword:. The export test expects it as hex(4) with
  // exactly those bytes.
  ASSERT_EQ(key.SetValue("ShortDword", RegType::kDword, Bytes{1, 2}), STATUS_SUCCESS);
  Bytes long_blob(100);
  for (std::size_t i = 0; i < long_blob.size(); ++i) long_blob[i] = static_cast<std::uint8_t>(i);
  // At 100 bytes the data is long enough to wrap onto continuation lines, so the round trip covers
  // reading them back.
  ASSERT_EQ(key.SetBinary("Long", long_blob), STATUS_SUCCESS);
  ASSERT_EQ(key.SetBinary("Empty", Bytes{}), STATUS_SUCCESS);
  // A two-component path creates both Sub and Deeper. Neither has values, so they appear in
  // exports only as key headers.
  ASSERT_EQ(key.CreateSubkey("Sub\\Deeper", nullptr), STATUS_SUCCESS);
}

class RegFileRoundTripTest : public testing::TestWithParam<RegFileFormat> {};

TEST_P(RegFileRoundTripTest, ExportThenImportGivesTheSameTree) {
  Registry original;
  FillAssortedValues(original);
  std::string first;
  // The file is exported, imported into an empty registry and exported again. Equal text, plus
  // equal value lists, shows that the format keeps the type and exact bytes of every value here.
  ASSERT_EQ(ExportRegFile(original, "HKCU\\Assorted", GetParam(), &first), STATUS_SUCCESS);

  Registry copy;
  std::string error;
  ASSERT_EQ(ImportRegFile(first, copy, &error), STATUS_SUCCESS) << error << "\n" << first;
  std::string second;
  ASSERT_EQ(ExportRegFile(copy, "HKCU\\Assorted", GetParam(), &second), STATUS_SUCCESS);
  EXPECT_EQ(second, first);
  EXPECT_EQ(ValuesOf(copy, "HKCU\\Assorted"), ValuesOf(original, "HKCU\\Assorted"));
  RegistryKey deeper;
  EXPECT_EQ(copy.OpenKey("HKCU\\Assorted\\Sub\\Deeper", &deeper), STATUS_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Formats, RegFileRoundTripTest,
                         testing::Values(RegFileFormat::kVersion5, RegFileFormat::kRegedit4),
                         [](const testing::TestParamInfo<RegFileFormat>& p) {
                           // Gives each instance a readable name in test output, since the enum
                           // value alone would print as a number.
                           return p.param == RegFileFormat::kVersion5 ? "Version5" : "Regedit4";
                         });

// The lines that export writes for each kind of value, in each format.
TEST(RegFile, ExportWritesRegeditForms) {
  Registry registry;
  FillAssortedValues(registry);
  std::string v5;
  ASSERT_EQ(ExportRegFile(registry, "HKCU\\Assorted", RegFileFormat::kVersion5, &v5),
            STATUS_SUCCESS);
  std::string v4;
  ASSERT_EQ(ExportRegFile(registry, "HKCU\\Assorted", RegFileFormat::kRegedit4, &v4),
            STATUS_SUCCESS);

  // The Empty binary appears as "hex:" with no bytes.
  const std::vector<std::string> both = {
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Assorted]\r\n",
      "\"Dword\"=dword:deadbeef\r\n", "@=\"default \\\"quoted\\\" C:\\\\dir\\\\\"\r\n",
      "\"Text\"=\"\xC3\xA9t\xC3\xA9 \xE2\x82\xAC\"\r\n",
      "\"Qword\"=hex(b):08,07,06,05,04,03,02,01\r\n", "\"ShortDword\"=hex(4):01,02\r\n",
      "\"Empty\"=hex:\r\n",
      // Long data wraps after column 76 with a backslash and a two-space indent.
      "\"Long\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
      "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\r\n",
      "\r\n[HKEY_CURRENT_USER\\Assorted\\Sub]\r\n\r\n[HKEY_CURRENT_USER\\Assorted\\Sub\\Deeper]"
      "\r\n\r\n"};
  for (std::string expected : both) {
    EXPECT_NE(v5.find(expected), std::string::npos) << expected << "\nin\n" << v5;
    // 36 is the length of the version 5 header line. Replacing it with REGEDIT4 gives the REGEDIT4
    // form of the first fragment, and every other fragment is the same in both formats.
    if (expected.starts_with("Windows")) expected.replace(0, 36, "REGEDIT4");
    EXPECT_NE(v4.find(expected), std::string::npos) << expected << "\nin\n" << v4;
  }
  // Text inside hex data: UTF-16LE in version 5, 8-bit in REGEDIT4.
  EXPECT_NE(v5.find("\"Multi\"=hex(7):6f,00,6e,00,65,00,00,00,74,00,77,00,6f,00,00,00,00,00\r\n"),
            std::string::npos);
  // In REGEDIT4, each character is one byte, each string ends with a NUL, and one more NUL ends
  // the list.
  EXPECT_NE(v4.find("\"Multi\"=hex(7):6f,6e,65,00,74,77,6f,00,00\r\n"), std::string::npos);
  EXPECT_NE(v4.find("\"Expand\"=hex(2):25,53,79,73,74,65,6d,52,6f,6f,74,25,5c,78,00\r\n"),
            std::string::npos);
  // Strings that a quoted form cannot carry byte for byte.
  EXPECT_NE(v5.find("\"Lines\"=hex(1):61,00,0d,00,0a,00,62,00,00,00\r\n"), std::string::npos);
  // Unterminated is written without an added terminator, so importing it gives back exactly its
  // six bytes.
  EXPECT_NE(v5.find("\"Unterminated\"=hex(1):61,00,62,00,63,00\r\n"), std::string::npos);
}

}  // namespace
}  // namespace tvb
