// The tables behind the tuning options: frequencies as typed, the video standard names, the
// countries and their channel plans, checked against the broadcast plans and the shipped air.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "cli/channel_plan.h"
#include "cli/frequency_text.h"
#include "cli/tuning_country.h"
#include "cli/video_standard_names.h"
#include "sim/air_file.h"
#include "sim/board_file.h"
#include "tests/cli/tool_runner.h"

namespace tvb::cli::testing {
namespace {

// One frequency text with the exact hertz it must parse to, or nullopt when ParseFrequency must
// refuse it.
struct FrequencyCase {
  std::string name;
  std::string text;
  std::optional<std::uint32_t> hertz;
};

class FrequencyTextTest : public ::testing::TestWithParam<FrequencyCase> {};

// Comparing the whole optional makes a refusal and an accepted value both count: a parse that
// rounds or truncates fails as surely as one that refuses a good text.
TEST_P(FrequencyTextTest, ParsesExactHertzOrRefuses) {
  EXPECT_EQ(ParseFrequency(GetParam().text), GetParam().hertz) << GetParam().text;
}

// "55.25M" is 55.25 × 1,000,000 = 55,250,000 Hz. "55.250001M" is still whole hertz, but
// "55.2500001M" would be 55,250,000.1 and is refused. 4,294,967,295 is the largest uint32, so the
// next value and "5G" are refused. Zero is refused in any unit. Units ignore case and allow one
// space, not two.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, FrequencyTextTest,
    ::testing::Values(
        FrequencyCase{"MegaSuffix", "55.25M", 55'250'000},
        FrequencyCase{"MegaHertz", "55.25MHz", 55'250'000},
        FrequencyCase{"SpacedUnit", "98.1 MHz", 98'100'000},
        FrequencyCase{"LowerCaseUnit", "98.1mhz", 98'100'000},
        FrequencyCase{"Kilo", "88500k", 88'500'000}, FrequencyCase{"KiloHertz", "62.5kHz", 62'500},
        FrequencyCase{"PlainHertz", "473000000", 473'000'000},
        FrequencyCase{"HertzUnit", "473000000Hz", 473'000'000},
        FrequencyCase{"Giga", "0.5G", 500'000'000}, FrequencyCase{"LeadingPoint", ".5M", 500'000},
        FrequencyCase{"LastHertz", "55.250001M", 55'250'001},
        FrequencyCase{"Largest", "4294967295", 4'294'967'295u},
        FrequencyCase{"TooLarge", "4294967296", std::nullopt},
        FrequencyCase{"TooLargeWithUnit", "5G", std::nullopt},
        FrequencyCase{"FractionOfAHertz", "55.2500001M", std::nullopt},
        FrequencyCase{"FractionWithoutUnit", "1.5", std::nullopt},
        FrequencyCase{"Zero", "0", std::nullopt}, FrequencyCase{"ZeroMega", "0.0M", std::nullopt},
        FrequencyCase{"Empty", "", std::nullopt}, FrequencyCase{"UnitAlone", "MHz", std::nullopt},
        FrequencyCase{"TwoPoints", "1.2.3M", std::nullopt},
        FrequencyCase{"Sign", "-5M", std::nullopt},
        FrequencyCase{"UnknownUnit", "55.25X", std::nullopt},
        FrequencyCase{"TwoSpaces", "55.25  MHz", std::nullopt},
        FrequencyCase{"Trailing", "55.25MHz!", std::nullopt}),
    CaseName());

// FrequencyText picks the largest unit that still shows the value exactly. 500,000 shows as 500
// kHz, not 0.5 MHz, and 55,250,001 drops to kHz because MHz would need six decimals.
TEST(FrequencyTextTest, ShowsTheLargestExactUnitAndReadsBack) {
  const std::pair<std::uint32_t, const char*> shown[] = {
      {55'250'000, "55.25 MHz"},     {98'100'000, "98.1 MHz"},
      {471'000'000, "471 MHz"},      {500'000, "500 kHz"},
      {62'500, "62.5 kHz"},          {12, "12 Hz"},
      {55'250'001, "55250.001 kHz"}, {4'294'967'295u, "4294967.295 kHz"},
  };
  // Each displayed text, space and unit included, must parse back to the same hertz, so formatting
  // and parsing stay in step.
  for (const auto& [hertz, text] : shown) {
    EXPECT_EQ(FrequencyText(hertz), text);
    EXPECT_EQ(ParseFrequency(FrequencyText(hertz)), hertz) << text;
  }
}

struct StandardCase {
  std::string name;
  std::string text;
  // The single standard bit the text must parse to, or nullopt when the text is refused.
  std::optional<std::uint32_t> bit;
};

class VideoStandardNameTest : public ::testing::TestWithParam<StandardCase> {};

TEST_P(VideoStandardNameTest, NamesTheKsBit) {
  EXPECT_EQ(ParseVideoStandard(GetParam().text), GetParam().bit) << GetParam().text;
}

// Aliases parse to one bit, not a mask: "PAL-B/G" gives PAL-B's 0x10, and "ntsc-m-j" and "NTSC-J"
// both give 0x2. Case is ignored. A bare "PAL" and the decimal "16" are refused, so only names are
// read, never raw numbers.
INSTANTIATE_TEST_SUITE_P(
    Standards, VideoStandardNameTest,
    ::testing::Values(
        StandardCase{"NtscM", "NTSC-M", 0x1}, StandardCase{"NtscJ", "NTSC-J", 0x2},
        StandardCase{"NtscMJ", "ntsc-m-j", 0x2}, StandardCase{"Ntsc443", "NTSC-4.43", 0x4},
        StandardCase{"PalB", "PAL-B", 0x10}, StandardCase{"PalBG", "PAL-B/G", 0x10},
        StandardCase{"PalD", "PAL-D", 0x20}, StandardCase{"PalDK", "pal-d/k", 0x20},
        StandardCase{"PalG", "PAL-G", 0x40}, StandardCase{"PalH", "PAL-H", 0x80},
        StandardCase{"PalI", "PAL-I", 0x100}, StandardCase{"PalM", "PAL-M", 0x200},
        StandardCase{"PalN", "PAL-N", 0x400}, StandardCase{"Pal60", "PAL-60", 0x800},
        StandardCase{"SecamB", "SECAM-B", 0x1000}, StandardCase{"SecamDK", "SECAM-D/K", 0x2000},
        StandardCase{"SecamK1", "SECAM-K1", 0x20000}, StandardCase{"SecamL", "SECAM-L", 0x40000},
        StandardCase{"SecamL1", "SECAM-L1", 0x80000}, StandardCase{"PalNc", "PAL-Nc", 0x100000},
        StandardCase{"PalNCombination", "PAL-N-combination", 0x100000},
        StandardCase{"Bare", "PAL", std::nullopt}, StandardCase{"Unknown", "PAL-X", std::nullopt},
        StandardCase{"Number", "16", std::nullopt}, StandardCase{"Empty", "", std::nullopt}),
    CaseName());

// VideoStandardName gives "none" for 0 and hex for anything that is not one named bit, such as
// 0x30 with two bits set. VideoStandardNames splits a mask into a name per bit and shows unnamed
// bits in hex, like 0x400000 here.
TEST(VideoStandardNameTest, MasksAreNamedBitByBit) {
  EXPECT_EQ(VideoStandardName(0x40000), "SECAM-L");
  EXPECT_EQ(VideoStandardName(0), "none");
  EXPECT_EQ(VideoStandardName(0x30), "0x30");
  // 0x1FF7F3 is the same standards mask the decoder caps report in the capture property tests;
  // each set bit prints in ascending bit order.
  EXPECT_EQ(VideoStandardNames(0x1FF7F3),
            "NTSC-M NTSC-M-J PAL-B PAL-D PAL-G PAL-H PAL-I PAL-M PAL-N SECAM-B SECAM-D SECAM-G "
            "SECAM-H SECAM-K SECAM-K1 SECAM-L SECAM-L1 PAL-Nc");
  EXPECT_EQ(VideoStandardNames(0x1 | 0x400000), "NTSC-M 0x400000");
  // Every name reads back as its bit.
  for (std::uint32_t bit = 1; bit <= 0x100000; bit <<= 1) {
    const std::string name = VideoStandardName(bit);
    if (name.starts_with("0x")) continue;
    EXPECT_EQ(ParseVideoStandard(name), bit) << name;
  }
}

struct CountryCase {
  std::string name;
  std::string text;
  std::optional<std::uint32_t> code;
  // The lower-case ISO name the lookup must report; it is ignored when code is nullopt.
  std::string iso;
};

class TuningCountryTest : public ::testing::TestWithParam<CountryCase> {};

TEST_P(TuningCountryTest, FindsByCodeOrIsoName) {
  const std::optional<TuningCountry> country = TuningCountry::Find(GetParam().text);
  // Presence is asserted first, so the code is never dereferenced when the lookup was expected to
  // fail.
  ASSERT_EQ(country.has_value(), GetParam().code.has_value()) << GetParam().text;
  if (!country) return;
  EXPECT_EQ(country->code, *GetParam().code);
  EXPECT_EQ(country->iso, GetParam().iso);
}

// "1" resolves to us even though ca also carries code 1, while "ca" by name finds Canada. Upper
// case is accepted and reported in lower case. A sign, trailing letters and an empty text are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Countries, TuningCountryTest,
    ::testing::Values(
        CountryCase{"UsByName", "us", 1, "us"}, CountryCase{"UsUpperCase", "US", 1, "us"},
        CountryCase{"CodeOneIsUs", "1", 1, "us"}, CountryCase{"Canada", "ca", 1, "ca"},
        CountryCase{"GermanyByCode", "49", 49, "de"}, CountryCase{"Germany", "de", 49, "de"},
        CountryCase{"Japan", "81", 81, "jp"}, CountryCase{"UnitedKingdom", "gb", 44, "gb"},
        CountryCase{"France", "33", 33, "fr"}, CountryCase{"Russia", "ru", 7, "ru"},
        CountryCase{"UnknownName", "zz", std::nullopt, ""},
        CountryCase{"UnknownCode", "999", std::nullopt, ""},
        CountryCase{"Negative", "-1", std::nullopt, ""},
        CountryCase{"Mixed", "1a", std::nullopt, ""}, CountryCase{"Empty", "", std::nullopt, ""}),
    CaseName());

struct ChannelCase {
  std::string name;
  std::string country;
  // Selects the country's cable plan instead of its broadcast plan.
  bool cable;
  std::string channel;
  std::optional<std::uint32_t> carrier;  // Hz
};

class ChannelPlanTest : public ::testing::TestWithParam<ChannelCase> {};

TEST_P(ChannelPlanTest, MapsTheChannelToItsPictureCarrier) {
  const ChannelCase& c = GetParam();
  const TuningCountry country = *TuningCountry::Find(c.country);
  // A country without the chosen plan has a null pointer there (gb has no cable plan), so the
  // assert stops before the dereference.
  const ChannelPlan* plan = c.cable ? country.cable : country.broadcast;
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->Frequency(c.channel), c.carrier) << plan->name() << " " << c.channel;
}

constexpr std::uint32_t MHz(double mhz) {
  return static_cast<std::uint32_t>(mhz * 1000 + 0.5) * 1000;
}

// Expected carriers per plan. US broadcast 4 → 67.25 MHz but 5 → 77.25. US cable 95 sits at 91.25,
// below 100 at 649.25. In de, "2", "E2" and "e5" are accepted, E13 is absent, and S channels exist
// only in the cable plan, whose bare "5" resolves to E5. Malformed or overflowing names are
// refused.
INSTANTIATE_TEST_SUITE_P(
    Plans, ChannelPlanTest,
    ::testing::Values(ChannelCase{"Us2", "us", false, "2", MHz(55.25)},
                      ChannelCase{"Us4", "us", false, "4", MHz(67.25)},
                      ChannelCase{"Us5AfterTheGap", "us", false, "5", MHz(77.25)},
                      ChannelCase{"Us7", "us", false, "7", MHz(175.25)},
                      ChannelCase{"Us13", "us", false, "13", MHz(211.25)},
                      ChannelCase{"Us14", "us", false, "14", MHz(471.25)},
                      ChannelCase{"Us69", "us", false, "69", MHz(801.25)},
                      ChannelCase{"UsNoOne", "us", false, "1", std::nullopt},
                      ChannelCase{"UsNo70", "us", false, "70", std::nullopt},
                      ChannelCase{"UsNoPrefix", "us", false, "E4", std::nullopt},
                      ChannelCase{"Cable1", "us", true, "1", MHz(73.25)},
                      ChannelCase{"Cable14Midband", "us", true, "14", MHz(121.25)},
                      ChannelCase{"Cable23Superband", "us", true, "23", MHz(217.25)},
                      ChannelCase{"Cable95", "us", true, "95", MHz(91.25)},
                      ChannelCase{"Cable100", "us", true, "100", MHz(649.25)},
                      ChannelCase{"Cable125", "us", true, "125", MHz(799.25)},
                      ChannelCase{"Japan1", "jp", false, "1", MHz(91.25)},
                      ChannelCase{"Japan4", "jp", false, "4", MHz(171.25)},
                      ChannelCase{"Japan8", "jp", false, "8", MHz(193.25)},
                      ChannelCase{"Japan13", "jp", false, "13", MHz(471.25)},
                      ChannelCase{"E2", "de", false, "E2", MHz(48.25)},
                      ChannelCase{"E2Bare", "de", false, "2", MHz(48.25)},
                      ChannelCase{"E5LowerCase", "de", false, "e5", MHz(175.25)},
                      ChannelCase{"E12", "de", false, "E12", MHz(224.25)},
                      ChannelCase{"E21", "de", false, "E21", MHz(471.25)},
                      ChannelCase{"E69", "de", false, "E69", MHz(855.25)},
                      ChannelCase{"NoE13", "de", false, "E13", std::nullopt},
                      ChannelCase{"NoSOnAir", "de", false, "S11", std::nullopt},
                      ChannelCase{"S1", "de", true, "S1", MHz(105.25)},
                      ChannelCase{"S11", "de", true, "S11", MHz(231.25)},
                      ChannelCase{"S21", "de", true, "S21", MHz(303.25)},
                      ChannelCase{"S41", "de", true, "S41", MHz(463.25)},
                      ChannelCase{"CableBareIsE", "de", true, "5", MHz(175.25)},
                      ChannelCase{"Uk21", "gb", false, "21", MHz(471.25)},
                      ChannelCase{"UkNoVhf", "gb", false, "5", std::nullopt},
                      ChannelCase{"R1", "ru", false, "R1", MHz(49.75)},
                      ChannelCase{"R2", "ru", false, "R2", MHz(59.25)},
                      ChannelCase{"R3", "ru", false, "R3", MHz(77.25)},
                      ChannelCase{"R6", "ru", false, "R6", MHz(175.25)},
                      ChannelCase{"R12", "ru", false, "R12", MHz(223.25)},
                      ChannelCase{"EastUhf", "ru", false, "21", MHz(471.25)},
                      ChannelCase{"Empty", "us", false, "", std::nullopt},
                      ChannelCase{"PrefixAlone", "de", false, "E", std::nullopt},
                      ChannelCase{"Suffix", "us", false, "4a", std::nullopt},
                      ChannelCase{"Sign", "us", false, "+4", std::nullopt},
                      ChannelCase{"Huge", "us", false, "99999999999", std::nullopt}),
    CaseName());

// Every channel a plan lists reads back by its name, and no two share a carrier.
TEST(ChannelPlanTest, EveryListedChannelReadsBack) {
  // Every country's broadcast and cable plans are walked, skipping whichever one is null.
  for (const TuningCountry& country : TuningCountry::All()) {
    for (const ChannelPlan* plan : {country.broadcast, country.cable}) {
      if (plan == nullptr) continue;
      // The set is per plan, so two plans may share a carrier, but channels within one plan may
      // not.
      std::set<std::uint32_t> carriers;
      for (const ChannelPlan::Channel& channel : plan->Channels()) {
        EXPECT_EQ(plan->Frequency(channel.name), channel.frequency)
            << plan->name() << " " << channel.name;
        // insert() returns false in .second when the carrier is already in the set, which flags
        // the duplicate channel.
        EXPECT_TRUE(carriers.insert(channel.frequency).second)
            << plan->name() << " " << channel.name;
      }
    }
  }
  // 68 is channels 2 to 69 and 125 is cable 1 to 125, matching UsNoOne, UsNo70, Cable1 and
  // Cable125. The European count is E2–E4 (3), E5–E12 (8) and E21–E69 (49).
  EXPECT_EQ(ChannelPlan::NorthAmericaBroadcast().Channels().size(), 68u);
  EXPECT_EQ(ChannelPlan::NorthAmericaCable().Channels().size(), 125u);
  EXPECT_EQ(ChannelPlan::WesternEuropeBroadcast().Channels().size(), 3u + 8u + 49u);
}

// The shipped air's TV stations sit on the channels their numbers name in the plan of the
// country the air stands for.
TEST(ChannelPlanTest, ShippedAirStationsAreOnTheirChannels) {
  // Each shipped air file is paired with the broadcast plan its stations are checked against.
  const std::pair<const char*, const ChannelPlan*> airs[] = {
      {"north-america.air", &ChannelPlan::NorthAmericaBroadcast()},
      {"europe.air", &ChannelPlan::WesternEuropeBroadcast()},
  };
  for (const auto& [file, plan] : airs) {
    std::string error;
    const std::optional<sim::Air> air =
        sim::AirFile::Load(sim::BoardFile::DefaultDirectory() / file, &error);
    ASSERT_TRUE(air) << error;
    // An empty station list would make the loop below pass without checking anything.
    ASSERT_FALSE(air->analog.empty()) << file;
    for (const sim::AnalogStation& station : air->analog) {
      // Stations carry a bare channel number, so the European plan must accept "5" as E5, as the
      // E2Bare case also requires.
      EXPECT_EQ(plan->Frequency(std::to_string(station.channel)), station.frequency)
          << file << " channel " << station.channel;
    }
  }
}

}  // namespace
}  // namespace tvb::cli::testing
