// The country table: first match wins, the sound standard follows the video standard, and
// codes without an entry are not found.
#include "decoders/country_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace tvb {
namespace {

struct CountryCase {
  std::uint32_t code;
  std::uint32_t video;
  std::uint32_t audio;
};

TEST(CountryTableTest, DefaultStandardsOfCountries) {
  const CountryCase cases[] = {
      {1, 0x1, 1},        // United States: NTSC-M, BTSC
      {82, 0x1, 7},       // Korea: NTSC-M with its own sound standard
      {81, 0x2, 2},       // Japan: NTSC-M-J
      {49, 0x10, 3},      // Germany: PAL-B/G
      {86, 0x20, 4},      // China: PAL-D/K
      {44, 0x100, 6},     // United Kingdom: PAL-I
      {55, 0x200, 1},     // Brazil: PAL-M
      {595, 0x400, 1},    // Paraguay: PAL-N
      {598, 0x400, 1},    // the last PAL-N entry
      {54, 0x100000, 0},  // Argentina: PAL-N combination has no sound standard
      {20, 0x1000, 3},    // Egypt: SECAM-B
      {7, 0x2000, 4},     // Russia: SECAM-D, listed five times
      {33, 0x40000, 5},   // France: SECAM-L
      {41, 0x10, 3},      // listed twice
      {263, 0x10, 3},     // the table's last entry
  };
  for (const CountryCase& c : cases) {
    const std::optional<CountryStandards> found = LookUpCountry(c.code);
    ASSERT_TRUE(found.has_value()) << c.code;
    EXPECT_EQ(*found, (CountryStandards{c.video, c.audio})) << c.code;
  }
}

TEST(CountryTableTest, CodesWithoutAnEntryAreNotFound) {
  for (const std::uint32_t code : {0u, 3u, 999u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(LookUpCountry(code).has_value()) << code;
  }
}

}  // namespace
}  // namespace tvb
