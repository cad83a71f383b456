// GUIDs and identifiers: text form, memory layout, request bytes, the well-known values.
#include "platform/ks/guid.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "platform/ks/identifier.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::ks {
namespace {

// The first three fields are stored little-endian, so data1 0x65E8773D appears as 3D 77 E8 65, and
// the last eight bytes keep their text order.
TEST(GuidTest, MemoryLayoutHasLittleEndianLeadingFields) {
  // {65E8773D-8F56-11D0-A3B9-00A0C9223196} as the kernel stores it.
  constexpr std::array<std::uint8_t, 16> kExpected = {0x3D, 0x77, 0xE8, 0x65, 0x56, 0x8F,
                                                      0xD0, 0x11, 0xA3, 0xB9, 0x00, 0xA0,
                                                      0xC9, 0x22, 0x31, 0x96};
  EXPECT_EQ(KSCATEGORY_CAPTURE.bytes, kExpected);
  // data1 reads the first four bytes back as an integer.
  EXPECT_EQ(KSCATEGORY_CAPTURE.data1(), 0x65E8773Du);
  // FromBytes takes the stored layout back to the same GUID.
  EXPECT_EQ(Guid::FromBytes(std::span<const std::uint8_t, 16>(kExpected)), KSCATEGORY_CAPTURE);
}

// Construction from parts is constexpr, so static_assert checks at compile time that it equals the
// constant built from text.
TEST(GuidTest, ComponentAndTextConstructionAgreeAtCompileTime) {
  constexpr Guid kFromParts(0x9B365890, 0x165F, 0x11D0,
                            {0xA1, 0x95, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4});
  static_assert(kFromParts == KSNAME_Filter);
  static_assert(GUID_NULL.IsNull() && !KSNAME_Filter.IsNull());
}

TEST(GuidTest, FormatsInUpperCaseWithBraces) {
  // Hex digits come out in upper case, in braces, with dashes in the 8-4-4-4-12 groups.
  EXPECT_EQ(KSCATEGORY_BDA_NETWORK_TUNER.ToString(), "{71985F48-1CA1-11D3-9CC8-00C04F7971E0}");
  EXPECT_EQ(GUID_NULL.ToString(), "{00000000-0000-0000-0000-000000000000}");
}

TEST(GuidTest, ParsesEitherCaseWithOrWithoutBraces) {
  // Lower-case input parses, and formatting turns it to upper case.
  const std::optional<Guid> lower = Guid::Parse("{2d7e9965-d630-4b0c-a98e-66dc47b6399a}");
  ASSERT_TRUE(lower.has_value());
  EXPECT_EQ(lower->ToString(), "{2D7E9965-D630-4B0C-A98E-66DC47B6399A}");
  // Text without braces is accepted too.
  EXPECT_EQ(Guid::Parse("A799A801-A46D-11D0-A18C-00A02401DCD4"), KSCATEGORY_CROSSBAR);
}

TEST(GuidTest, RejectsMalformedText) {
  const std::vector<std::string> malformed = {
      "",
      "{A799A801-A46D-11D0-A18C-00A02401DCD4",    // no closing brace
      "A799A801-A46D-11D0-A18C-00A02401DCD4}",    // no opening brace
      "{A799A801-A46D-11D0-A18C-00A02401DCD}",    // one digit short
      "{A799A801-A46D-11D0-A18C-00A02401DCD44}",  // one digit too many
      "{A799A801+A46D-11D0-A18C-00A02401DCD4}",   // wrong separator
      "{A799A80G-A46D-11D0-A18C-00A02401DCD4}",   // not a hex digit
      "{A799A801-A46D-11D0A-18C-00A02401DCD4}",   // dash misplaced
  };
  // Each malformed text must yield no value rather than a partly parsed GUID.
  for (const std::string& text : malformed) {
    EXPECT_FALSE(Guid::Parse(text).has_value()) << text;
  }
}

TEST(GuidTest, WellKnownCategoriesHaveTheirSystemValues) {
  struct Case {
    Guid guid;
    const char* text;
  };
  const Case cases[] = {
      {KSCATEGORY_CAPTURE, "{65E8773D-8F56-11D0-A3B9-00A0C9223196}"},
      {KSCATEGORY_VIDEO, "{6994AD05-93EF-11D0-A3CC-00A0C9223196}"},
      {KSCATEGORY_AUDIO, "{6994AD04-93EF-11D0-A3CC-00A0C9223196}"},
      {KSCATEGORY_TVTUNER, "{A799A800-A46D-11D0-A18C-00A02401DCD4}"},
      {KSCATEGORY_CROSSBAR, "{A799A801-A46D-11D0-A18C-00A02401DCD4}"},
      {KSCATEGORY_TVAUDIO, "{A799A802-A46D-11D0-A18C-00A02401DCD4}"},
      {KSCATEGORY_BDA_RECEIVER_COMPONENT, "{FD0A5AF4-B41D-11D2-9C95-00C04F7971E0}"},
      {CLSID_AudioInputDeviceCategory, "{33D9A762-90C8-11D0-BD43-00A0C911CE86}"},
      {KSNAME_Filter, "{9B365890-165F-11D0-A195-0020AFD156E4}"},
  };
  // Each constant must format to the text given beside it.
  for (const Case& c : cases) EXPECT_EQ(c.guid.ToString(), c.text);
}

TEST(IdentifierTest, RequestHeaderIsSetThenIdThenFlags) {
  const std::vector<std::uint8_t> bytes = RequestBytes(KSNAME_Filter, 0x01020304, 0x2);
  // A header is the 16-byte set GUID followed by the 32-bit id and the 32-bit flags.
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_TRUE(std::equal(KSNAME_Filter.bytes.begin(), KSNAME_Filter.bytes.end(), bytes.begin()));
  // Id 0x01020304 is written little-endian as 04 03 02 01, and flags 2 as 02 00 00 00.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 16, bytes.end()),
            (std::vector<std::uint8_t>{4, 3, 2, 1, 2, 0, 0, 0}));
  // Parsing the 24 bytes gives back the same set, id and flags.
  EXPECT_EQ(Identifier::FromBytes(std::span<const std::uint8_t, 24>(bytes.data(), 24)),
            (Identifier{KSNAME_Filter, 0x01020304, 0x2}));
}

TEST(IdentifierTest, NodeRequestAddsTopologyFlagNodeAndReservedWord) {
  const std::vector<std::uint8_t> bytes =
      NodeRequestBytes(KSCATEGORY_TVTUNER, 5, KSPROPERTY_TYPE_GET, 7);
  ASSERT_EQ(bytes.size(), 32u);
  // Bytes 20 to 23 hold the flags, now the get flag with the topology bit (0x10000001
  // little-endian), then node 7 and a reserved zero word follow, making 32 bytes.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.end()),
            (std::vector<std::uint8_t>{0x01, 0, 0, 0x10, 7, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tvb::ks
