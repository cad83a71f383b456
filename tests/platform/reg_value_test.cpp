// Tests of the registry data forms: UTF-8/UTF-16LE conversion and string and number data.
#include "platform/kernel/reg_value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tvb {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each case is checked in both directions, so utf8 and utf16 must be exact images of each other.
// The name becomes the test-name suffix through the lambda passed to INSTANTIATE_TEST_SUITE_P.
struct TextCase {
  const char* name;
  std::string utf8;
  Bytes utf16;
};

class TextConversionTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextConversionTest, ConvertsBothWays) {
  EXPECT_EQ(Utf8ToUtf16Le(GetParam().utf8), GetParam().utf16);
  EXPECT_EQ(Utf16LeToUtf8(GetParam().utf16), GetParam().utf8);
}

// Each UTF-16 code unit is written low byte first, so 'A' becomes 'A', 0. The four-byte sequence
// becomes two units, a high surrogate then a low one. An embedded zero byte is carried through as
// a zero unit rather than ending the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextConversionTest,
    testing::Values(TextCase{"Empty", "", {}}, TextCase{"Ascii", "Ab", {'A', 0, 'b', 0}},
                    TextCase{"TwoByte", "\xC3\xA9", {0xE9, 0x00}},
                    TextCase{"ThreeByte", "\xE2\x82\xAC", {0xAC, 0x20}},
                    TextCase{"SurrogatePair", "\xF0\x9F\x93\xBA", {0x3D, 0xD8, 0xFA, 0xDC}},
                    TextCase{"EmbeddedZero", std::string("a\0b", 3), {'a', 0, 0, 0, 'b', 0}}),
    [](const testing::TestParamInfo<TextCase>& p) { return p.param.name; });

// Bytes that do not form a complete, shortest-form UTF-8 sequence are each widened to one code
// unit with a zero high byte, so each of the three inputs gives two units.
TEST(TextConversion, InvalidUtf8BytesAreTakenAsLatin1) {
  // An ANSI "é" alone, and a truncated three-byte sequence.
  EXPECT_EQ(Utf8ToUtf16Le("\xE9x"), (Bytes{0xE9, 0, 'x', 0}));
  EXPECT_EQ(Utf8ToUtf16Le("\xE2\x82"), (Bytes{0xE2, 0, 0x82, 0}));
  // An overlong encoding of '/' is not accepted as '/'.
  EXPECT_EQ(Utf8ToUtf16Le("\xC0\xAF"), (Bytes{0xC0, 0, 0xAF, 0}));
}

// In this direction, any unit that cannot be decoded, and a trailing odd byte, becomes the
// three-byte UTF-8 replacement sequence. Decoding then goes on with the next unit, as the 'a'
// after the lone high surrogate shows.
TEST(TextConversion, BrokenUtf16BecomesReplacementCharacter) {
  EXPECT_EQ(Utf16LeToUtf8(Bytes{0x00, 0xD8, 'a', 0}),
            "\xEF\xBF\xBD"
            "a");                                                 // lone high surrogate
  EXPECT_EQ(Utf16LeToUtf8(Bytes{0x00, 0xDC}), "\xEF\xBF\xBD");    // lone low surrogate
  EXPECT_EQ(Utf16LeToUtf8(Bytes{'a', 0, 'b'}), "a\xEF\xBF\xBD");  // odd last byte
}

// 0x1234ABCD is stored lowest byte first as CD AB 34 12; QwordData does the same over eight bytes.
TEST(RegData, NumbersAreLittleEndian) {
  EXPECT_EQ(DwordData(0x1234ABCD), (Bytes{0xCD, 0xAB, 0x34, 0x12}));
  EXPECT_EQ(QwordData(0x0102030405060708), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
}

// StringFromData stops at the first zero unit and also accepts data with no terminator. Empty data
// gives the empty string, while StringData("") still writes one zero unit.
TEST(RegData, StringDataIsZeroTerminatedUtf16) {
  EXPECT_EQ(StringData("Hi"), (Bytes{'H', 0, 'i', 0, 0, 0}));
  EXPECT_EQ(StringData(""), (Bytes{0, 0}));
  EXPECT_EQ(StringFromData(StringData("Hi")), "Hi");
  EXPECT_EQ(StringFromData(Bytes{'H', 0, 'i', 0}), "Hi");  // unterminated
  EXPECT_EQ(StringFromData(Bytes{'H', 0, 0, 0, 'x', 0, 0, 0}), "H");
  EXPECT_EQ(StringFromData(Bytes{}), "");
}

TEST(RegData, MultiStringDataRoundTrips) {
  const std::vector<std::string> strings = {"one", "two", "\xC3\xA9t\xC3\xA9"};
  const Bytes data = MultiStringData(strings);
  // Each string takes its UTF-16 units plus one zero unit, and the list ends with one more zero
  // unit. That gives 4 + 4 + 4 + 1 units of two bytes, 26 bytes; each two-byte UTF-8 sequence in
  // the third string becomes a single unit.
  EXPECT_EQ(data.size(), 2u * (4 + 4 + 4 + 1));
  EXPECT_EQ(MultiStringFromData(data), strings);
  EXPECT_EQ(MultiStringData({}), (Bytes{0, 0}));
  EXPECT_TRUE(MultiStringFromData(Bytes{0, 0}).empty());
  EXPECT_TRUE(MultiStringFromData(Bytes{}).empty());
  // Missing final terminators still give the strings; an empty string ends the list.
  EXPECT_EQ(MultiStringFromData(Bytes{'a', 0, 0, 0, 'b', 0}), (std::vector<std::string>{"a", "b"}));
  // The empty string after "a" ends the list, so "b" is dropped.
  EXPECT_EQ(MultiStringFromData(Bytes{'a', 0, 0, 0, 0, 0, 'b', 0, 0, 0}),
            (std::vector<std::string>{"a"}));
}

struct CanonicalCase {
  const char* name;
  Bytes data;
  bool canonical;
};

class CanonicalStringTest : public testing::TestWithParam<CanonicalCase> {};

TEST_P(CanonicalStringTest, Classifies) {
  EXPECT_EQ(IsCanonicalStringData(GetParam().data), GetParam().canonical);
}

// Canonical data has even length and at least one unit, ends in exactly one zero unit with no
// earlier zero unit, and pairs every surrogate. Each failing case breaks one of these rules.
INSTANTIATE_TEST_SUITE_P(
    Data, CanonicalStringTest,
    testing::Values(CanonicalCase{"Empty", {0, 0}, true},
                    CanonicalCase{"Text", {'a', 0, 0, 0}, true}, CanonicalCase{"NoData", {}, false},
                    CanonicalCase{"Unterminated", {'a', 0}, false},
                    CanonicalCase{"OddLength", {'a', 0, 0, 0, 0}, false},
                    CanonicalCase{"InnerZero", {'a', 0, 0, 0, 'b', 0, 0, 0}, false},
                    CanonicalCase{"TwoTerminators", {'a', 0, 0, 0, 0, 0}, false},
                    CanonicalCase{"LoneSurrogate", {0x00, 0xD8, 0, 0}, false},
                    CanonicalCase{"SurrogatePair", {0x3D, 0xD8, 0xFA, 0xDC, 0, 0}, true}),
    [](const testing::TestParamInfo<CanonicalCase>& p) { return p.param.name; });

}  // namespace
}  // namespace tvb
