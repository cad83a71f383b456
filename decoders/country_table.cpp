// Country codes (international dialling codes) and their broadcast standards.
#include "decoders/country_table.h"

#include <array>

#include "decoders/analog_video_standard.h"

namespace tvb {

namespace {

using namespace analog_video;

// Holds a dialling code and the video standard LookUpCountry returns for it. Codes 7, 33 and 41
// repeat, each time with the same standard as their first entry.
struct CountryEntry {
  std::uint32_t code;
  std::uint32_t video_standard;
};

// Searched from the start; the repeated codes never match a second time.
constexpr std::array<CountryEntry, 103> kCountries = {{
    {1, kNtscM},    {44, kPalI},    {49, kPalB},    {81, kNtscMJ},
    {34, kPalB},    {355, kPalB},   {213, kPalB},   {54, kPalNCombination},
    {374, kSecamD}, {61, kPalB},    {43, kPalB},    {994, kSecamD},
    {973, kPalB},   {375, kSecamD}, {32, kPalB},    {501, kNtscM},
    {591, kNtscM},  {55, kPalM},    {673, kPalB},   {359, kSecamD},
    {2, kNtscM},    {56, kNtscM},   {57, kNtscM},   {506, kNtscM},
    {385, kPalB},   {420, kPalD},   {45, kPalB},    {593, kNtscM},
    {20, kSecamB},  {503, kNtscM},  {372, kPalB},   {298, kPalB},
    {358, kPalB},   {33, kSecamL},  {995, kSecamD}, {30, kPalB},
    {502, kNtscM},  {504, kNtscM},  {852, kPalI},   {36, kPalB},
    {354, kPalB},   {91, kPalB},    {62, kPalB},    {981, kSecamB},
    {964, kSecamB}, {353, kPalI},   {972, kPalB},   {39, kPalB},
    {962, kPalB},   {7, kSecamD},   {254, kPalB},   {965, kPalB},
    {371, kPalB},   {961, kPalB},   {218, kPalB},   {41, kPalB},
    {370, kPalB},   {352, kPalB},   {853, kPalI},   {389, kPalB},
    {60, kPalB},    {52, kNtscM},   {33, kSecamL},  {212, kSecamB},
    {31, kPalB},    {64, kPalB},    {505, kNtscM},  {47, kPalB},
    {968, kPalB},   {92, kPalB},    {507, kNtscM},  {595, kPalN},
    {51, kNtscM},   {63, kNtscM},   {48, kPalD},    {351, kPalB},
    {86, kPalD},    {974, kPalB},   {40, kPalD},    {7, kSecamD},
    {966, kPalB},   {381, kPalB},   {65, kPalB},    {421, kPalB},
    {386, kPalB},   {27, kPalI},    {82, kNtscM},   {46, kPalB},
    {41, kPalB},    {963, kSecamB}, {886, kNtscM},  {7, kSecamD},
    {66, kPalB},    {216, kSecamB}, {90, kPalB},    {971, kPalB},
    {380, kSecamD}, {598, kPalN},   {7, kSecamD},   {58, kNtscM},
    {84, kSecamD},  {967, kPalB},   {263, kPalB},
}};

// Maps a video standard to the audio decoder's sound standard. A standard missing here, such as
// kPalNCombination or kSecamG, gets 0 from SoundStandardOf.
struct SoundEntry {
  std::uint32_t video_standard;
  std::uint32_t audio_standard;
};

// Sound standards: 1 for the M and N systems, 2 for Japan's M, 3 B/G, 4 D/K, 5 L, 6 I.
constexpr std::array kSoundStandards = {
    SoundEntry{kNtscM, 1},  SoundEntry{kNtscMJ, 2}, SoundEntry{kPalB, 3},   SoundEntry{kPalD, 4},
    SoundEntry{kPalG, 3},   SoundEntry{kPalI, 6},   SoundEntry{kPalM, 1},   SoundEntry{kPalN, 1},
    SoundEntry{kSecamB, 3}, SoundEntry{kSecamD, 4}, SoundEntry{kSecamL, 5},
};

// Korea (82) broadcasts NTSC-M with a sound system of its own.
constexpr std::uint32_t kOwnSoundCountry = 82;
// Sound standard 7 is the last one the audio decoder's code table lists. No entry of
// kSoundStandards maps to it, so only this override yields it.
constexpr std::uint32_t kOwnSoundStandard = 7;

// A linear scan in which the first matching entry wins; 0 means the standard has no sound
// standard.
std::uint32_t SoundStandardOf(std::uint32_t video_standard) {
  for (const SoundEntry& entry : kSoundStandards) {
    if (entry.video_standard == video_standard) return entry.audio_standard;
  }
  return 0;
}

}  // namespace

// The Korea override applies only after a table row matches, and it keeps that row's video
// standard: 82 gives {kNtscM, 7}, where NTSC-M alone would give 1. Code 44 gives {kPalI, 6}, and a
// code absent from the table, such as 999, gives nothing.
std::optional<CountryStandards> LookUpCountry(std::uint32_t country_code) {
  for (const CountryEntry& entry : kCountries) {
    if (entry.code != country_code) continue;
    const std::uint32_t audio = country_code == kOwnSoundCountry
                                    ? kOwnSoundStandard
                                    : SoundStandardOf(entry.video_standard);
    return CountryStandards{entry.video_standard, audio};
  }
  return std::nullopt;
}

}  // namespace tvb
