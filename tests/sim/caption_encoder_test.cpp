// The caption encoder's byte pairs: odd parity, control codes and preamble rows against the
// codes decoders know, doubled control codes, and the pop-on and roll-up cycles a station
// sends.
#include "sim/caption_encoder.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace tvb::sim {
namespace {

using Pair = CaptionEncoder::Pair;
using Command = CaptionEncoder::Command;
using Style = CaptionEncoder::Style;

struct ParityCase {
  std::uint8_t code;
  std::uint8_t sent;
};

// The first table pins exact bytes: 0x14 has two bits set, so bit 7 is added (0x94); 0x43 already
// has three, so it goes out unchanged. Then every 7-bit code is checked for an odd bit count with
// its low seven bits kept.
TEST(CaptionEncoderTest, EveryByteGetsOddParity) {
  const ParityCase cases[] = {
      {0x00, 0x80}, {0x14, 0x94}, {0x20, 0x20}, {0x41, 0xC1},
      {0x43, 0x43}, {0x7F, 0x7F}, {0xC3, 0x43},  // a set bit 7 is replaced
  };
  for (const ParityCase& c : cases) {
    EXPECT_EQ(CaptionEncoder::WithOddParity(c.code), c.sent) << int{c.code};
  }
  for (unsigned code = 0; code < 0x80; ++code) {
    const std::uint8_t sent = CaptionEncoder::WithOddParity(static_cast<std::uint8_t>(code));
    EXPECT_EQ(std::popcount(unsigned{sent}) % 2, 1) << code;
    EXPECT_EQ(sent & 0x7F, code);
  }
}

// Pairs the encoder's output for one command or preamble with the bytes a caption file shows for
// it, parity bits included.
struct CodeCase {
  const char* name;
  Pair pair;
  Pair sent;  // as caption files write it
};

TEST(CaptionEncoderTest, ControlCodesAndPreamblesAreChannelOnesCodes) {
  const CodeCase cases[] = {
      {"RCL", CaptionEncoder::Control(Command::kResumeCaptionLoading), {0x94, 0x20}},
      {"RU2", CaptionEncoder::Control(Command::kRollUp2), {0x94, 0x25}},
      {"RU3", CaptionEncoder::Control(Command::kRollUp3), {0x94, 0x26}},
      {"EDM", CaptionEncoder::Control(Command::kEraseDisplayedMemory), {0x94, 0x2C}},
      {"CR", CaptionEncoder::Control(Command::kCarriageReturn), {0x94, 0xAD}},
      {"ENM", CaptionEncoder::Control(Command::kEraseNonDisplayedMemory), {0x94, 0xAE}},
      {"EOC", CaptionEncoder::Control(Command::kEndOfCaption), {0x94, 0x2F}},
      {"Row1", CaptionEncoder::Preamble(1, 0), {0x91, 0xD0}},
      {"Row2Indent4", CaptionEncoder::Preamble(2, 4), {0x91, 0xF2}},
      {"Row5", CaptionEncoder::Preamble(5, 0), {0x15, 0xD0}},
      {"Row10Indent12", CaptionEncoder::Preamble(10, 12), {0x97, 0x76}},
      {"Row11", CaptionEncoder::Preamble(11, 0), {0x10, 0xD0}},
      {"Row12Indent16", CaptionEncoder::Preamble(12, 16), {0x13, 0x58}},
      {"Row14Indent9", CaptionEncoder::Preamble(14, 9), {0x94, 0x54}},
      {"Row15", CaptionEncoder::Preamble(15, 0), {0x94, 0x70}},
      {"Row15Indent28", CaptionEncoder::Preamble(15, 28), {0x94, 0xFE}},
      {"Row15IndentPastTheEnd", CaptionEncoder::Preamble(15, 40), {0x94, 0xFE}},
  };
  for (const CodeCase& c : cases) EXPECT_EQ(c.pair, c.sent) << c.name;
}

// Text is sent two characters per pair with parity added. An odd length is padded with a zero
// byte, which goes out as 0x80: "ABC" becomes {0xC1, 0xC2}, {0x43, 0x80}. RowText turns each byte
// outside the caption alphabet into one space, so "é" (two UTF-8 bytes) gives two spaces and '*',
// '~', '{', '}' and tab each give one. It also cuts a row to 32 characters.
TEST(CaptionEncoderTest, TextGoesInPairsAndOnlyInTheCaptionAlphabet) {
  EXPECT_EQ(CaptionEncoder::Text("ABC"), (std::vector<Pair>{{0xC1, 0xC2}, {0x43, 0x80}}));
  EXPECT_EQ(CaptionEncoder::Text("K 2"), (std::vector<Pair>{{0xCB, 0x20}, {0x32, 0x80}}));
  EXPECT_EQ(CaptionEncoder::RowText("Caf\xC3\xA9 *News* ~{x}\t"), "Caf    News    x  ");
  EXPECT_EQ(CaptionEncoder::RowText(std::string(40, 'W')), std::string(32, 'W'));
}

// A cycle as a decoder reads it: the control codes (each run of identical pairs once, with
// its length) and the text between them.
struct Token {
  Pair code;  // {0, 0}: text
  std::string text;
  std::size_t repeats = 1;
  std::size_t frame = 0;
  // Equality ignores frame, which only matters while reading, so expected tokens need not give
  // frame numbers.
  bool operator==(const Token& other) const {
    return code == other.code && text == other.text && repeats == other.repeats;
  }
};

// Every byte of every pair must have odd parity. Null pairs are skipped but still advance the
// frame, so a null between two identical codes splits them into two tokens.
std::vector<Token> Read(const std::vector<Pair>& cycle) {
  std::vector<Token> tokens;
  for (std::size_t frame = 0; frame < cycle.size(); ++frame) {
    const Pair& pair = cycle[frame];
    for (const std::uint8_t byte : pair) EXPECT_EQ(std::popcount(unsigned{byte}) % 2, 1);
    if (pair == CaptionEncoder::kNull) continue;
    // A pair whose first byte, without parity, is 0x10 to 0x1F is read as a control code or
    // preamble; anything else is text.
    if ((pair[0] & 0x70) == 0x10) {
      // A repeat is merged only when it is in the very next frame; frame is then moved on so a
      // third copy also merges.
      if (!tokens.empty() && tokens.back().code == pair && tokens.back().frame + 1 == frame) {
        ++tokens.back().repeats;
        tokens.back().frame = frame;
      } else {
        tokens.push_back({pair, "", 1, frame});
      }
      continue;
    }
    // Consecutive text pairs append to one text token; a new one starts only after a control
    // token.
    if (tokens.empty() || tokens.back().code != Pair{}) tokens.push_back({});
    for (const std::uint8_t byte : pair) {
      // Zero bytes are the padding of odd-length text, and they are dropped so Text("KVTB")
      // compares by its characters alone.
      if ((byte & 0x7F) != 0) tokens.back().text += static_cast<char>(byte & 0x7F);
    }
  }
  return tokens;
}

// Builds the expected token for a code sent in two consecutive frames.
Token Twice(Pair code) {
  return {code, "", 2};
}
Token Text(std::string text) {
  return {{}, std::move(text)};
}

struct CycleCase {
  const char* name;
  Style style;
  std::string station;
  std::uint64_t cycle;
  std::vector<Token> expected;
};

class CaptionCycleTest : public ::testing::TestWithParam<CycleCase> {};

// Each cycle is exactly kCycleFrames pairs and ends with erase-displayed-memory sent twice, the
// first copy at kClearFrame. PairOf on the absolute frame cycle * kCycleFrames + frame must match
// Cycle, so either can drive playback.
TEST_P(CaptionCycleTest, SendsTheStationAndProgrammeThenClears) {
  const CycleCase& c = GetParam();
  const CaptionEncoder encoder(c.station, c.style);
  const std::vector<Pair> cycle = encoder.Cycle(c.cycle);
  ASSERT_EQ(cycle.size(), CaptionEncoder::kCycleFrames);
  std::vector<Token> expected = c.expected;
  expected.push_back(Twice(CaptionEncoder::Control(Command::kEraseDisplayedMemory)));
  EXPECT_EQ(Read(cycle), expected);
  EXPECT_EQ(cycle[CaptionEncoder::kClearFrame],
            CaptionEncoder::Control(Command::kEraseDisplayedMemory));
  for (std::uint64_t frame = 0; frame < CaptionEncoder::kCycleFrames; ++frame) {
    EXPECT_EQ(encoder.PairOf(c.cycle * CaptionEncoder::kCycleFrames + frame), cycle[frame]);
  }
}

// In these cases the indent matches (32 − length) / 2 rounded down to a multiple of four: "KVTB"
// gives 14 → 12, "THE MORNING NEWS" gives 8, "WEATHER AND TRAFFIC" gives 6.5 → 4. A name over 32
// characters is cut to 32 and placed at indent 0. Pop-on loads off screen (RCL, ENM) and shows it
// with EOC; roll-up writes row 15 and carriage-returns between the lines.
INSTANTIATE_TEST_SUITE_P(
    Styles, CaptionCycleTest,
    ::testing::Values(
        CycleCase{"PopOn",
                  Style::kPopOn,
                  "KVTB",
                  0,
                  {Twice(CaptionEncoder::Control(Command::kResumeCaptionLoading)),
                   Twice(CaptionEncoder::Control(Command::kEraseNonDisplayedMemory)),
                   Twice(CaptionEncoder::Preamble(14, 12)), Text("KVTB"),
                   Twice(CaptionEncoder::Preamble(15, 8)), Text("THE MORNING NEWS"),
                   Twice(CaptionEncoder::Control(Command::kEndOfCaption))}},
        CycleCase{"PopOnNextProgramme",
                  Style::kPopOn,
                  "Cable 80",
                  5,
                  {Twice(CaptionEncoder::Control(Command::kResumeCaptionLoading)),
                   Twice(CaptionEncoder::Control(Command::kEraseNonDisplayedMemory)),
                   Twice(CaptionEncoder::Preamble(14, 12)), Text("Cable 80"),
                   Twice(CaptionEncoder::Preamble(15, 4)), Text("WEATHER AND TRAFFIC"),
                   Twice(CaptionEncoder::Control(Command::kEndOfCaption))}},
        CycleCase{"RollUpTwoRows",
                  Style::kRollUp2,
                  "WKBR",
                  2,
                  {Twice(CaptionEncoder::Control(Command::kRollUp2)),
                   Twice(CaptionEncoder::Preamble(15, 12)), Text("WKBR"),
                   Twice(CaptionEncoder::Control(Command::kCarriageReturn)),
                   Twice(CaptionEncoder::Preamble(15, 8)), Text("SPORTS ROUNDUP")}},
        CycleCase{"RollUpThreeRows",
                  Style::kRollUp3,
                  "A VERY LONG STATION NAME THAT DOES NOT FIT",
                  3,
                  {Twice(CaptionEncoder::Control(Command::kRollUp3)),
                   Twice(CaptionEncoder::Preamble(15, 0)), Text("A VERY LONG STATION NAME THAT DO"),
                   Twice(CaptionEncoder::Control(Command::kCarriageReturn)),
                   Twice(CaptionEncoder::Preamble(15, 8)), Text("THE LATE MOVIE")}}),
    [](const auto& test) { return std::string(test.param.name); });

// Neighbouring cycles never show the same programme. The list wraps after four, so cycle 5 shows
// the same programme as cycle 1.
TEST(CaptionEncoderTest, TheProgrammeLineChangesFromCycleToCycle) {
  for (std::uint64_t cycle = 0; cycle < 8; ++cycle) {
    EXPECT_NE(CaptionEncoder::ProgrammeOf(cycle), CaptionEncoder::ProgrammeOf(cycle + 1));
  }
  EXPECT_EQ(CaptionEncoder::ProgrammeOf(4), CaptionEncoder::ProgrammeOf(0));
}

}  // namespace
}  // namespace tvb::sim
