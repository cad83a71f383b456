// Line-21 caption data of channel 1.
#include "sim/caption_encoder.h"

#include <algorithm>
#include <bit>

namespace tvb::sim {
namespace {

constexpr std::uint8_t kMiscControl = 0x14;  // channel 1, field 1
constexpr unsigned kRows = 15;

// Where a preamble address code puts its row: the first byte, and whether the second byte
// lies in the upper half (0x60-0x7F) rather than the lower (0x40-0x5F). Row 11 has only
// the lower half.
struct PreambleRow {
  std::uint8_t first;
  bool upper;
};
constexpr std::array<PreambleRow, kRows> kPreambleRows = {{
    {0x11, false},  // row 1
    {0x11, true},   // row 2
    {0x12, false},  // row 3
    {0x12, true},   // row 4
    {0x15, false},  // row 5
    {0x15, true},   // row 6
    {0x16, false},  // row 7
    {0x16, true},   // row 8
    {0x17, false},  // row 9
    {0x17, true},   // row 10
    {0x10, false},  // row 11
    {0x13, false},  // row 12
    {0x13, true},   // row 13
    {0x14, false},  // row 14
    {0x14, true},   // row 15
}};
// Second byte of a preamble that sets the cursor indent (white, not underlined).
constexpr std::uint8_t kIndentCodes = 0x50;

// The basic caption alphabet is ASCII except for these codes, which stand for accented
// letters and symbols.
constexpr std::string_view kNotAscii = "*\\^_`{|}~";

// A cycle's control codes (five, each twice) and two full rows end before the clear.
static_assert(CaptionEncoder::kClearFrame >= 2 * 5 + CaptionEncoder::kColumns);

constexpr std::array<std::string_view, 4> kProgrammes = {
    "THE MORNING NEWS",
    "WEATHER AND TRAFFIC",
    "SPORTS ROUNDUP",
    "THE LATE MOVIE",
};

}  // namespace

CaptionEncoder::CaptionEncoder(std::string_view name, Style style)
    : name_(RowText(name)), style_(style) {}

std::uint8_t CaptionEncoder::WithOddParity(std::uint8_t code) {
  const auto seven = static_cast<std::uint8_t>(code & 0x7F);
  return std::popcount(seven) % 2 == 0 ? static_cast<std::uint8_t>(seven | 0x80) : seven;
}

CaptionEncoder::Pair CaptionEncoder::Control(Command command) {
  return {WithOddParity(kMiscControl), WithOddParity(static_cast<std::uint8_t>(command))};
}

CaptionEncoder::Pair CaptionEncoder::Preamble(unsigned row, unsigned indent) {
  const PreambleRow& place = kPreambleRows[std::clamp(row, 1u, kRows) - 1];
  const unsigned steps = std::min<unsigned>(indent, kColumns - 4) / 4;
  const auto second =
      static_cast<std::uint8_t>((place.upper ? 0x20 : 0) | kIndentCodes | steps << 1);
  return {WithOddParity(place.first), WithOddParity(second)};
}

std::vector<CaptionEncoder::Pair> CaptionEncoder::Text(std::string_view text) {
  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const auto first = static_cast<std::uint8_t>(text[i]);
    const std::uint8_t second = i + 1 < text.size() ? static_cast<std::uint8_t>(text[i + 1]) : 0;
    pairs.push_back({WithOddParity(first), WithOddParity(second)});
  }
  return pairs;
}

std::string CaptionEncoder::RowText(std::string_view text) {
  std::string row(text.substr(0, kColumns));
  for (char& c : row) {
    if (c < 0x20 || c > 0x7E || kNotAscii.find(c) != std::string_view::npos) c = ' ';
  }
  return row;
}

std::string_view CaptionEncoder::ProgrammeOf(std::uint64_t cycle) {
  return kProgrammes[cycle % kProgrammes.size()];
}

void CaptionEncoder::AppendRow(std::vector<Pair>& pairs, unsigned row, std::string_view text) {
  const Pair preamble = Preamble(row, static_cast<unsigned>(kColumns - text.size()) / 2);
  pairs.insert(pairs.end(), {preamble, preamble});
  const std::vector<Pair> characters = Text(text);
  pairs.insert(pairs.end(), characters.begin(), characters.end());
}

std::vector<CaptionEncoder::Pair> CaptionEncoder::Cycle(std::uint64_t cycle) const {
  const auto twice = [](std::vector<Pair>& pairs, Command command) {
    pairs.insert(pairs.end(), 2, Control(command));
  };
  const std::string programme = RowText(ProgrammeOf(cycle));
  std::vector<Pair> pairs;
  if (style_ == Style::kPopOn) {
    twice(pairs, Command::kResumeCaptionLoading);
    twice(pairs, Command::kEraseNonDisplayedMemory);
    AppendRow(pairs, kRows - 1, name_);
    AppendRow(pairs, kRows, programme);
    twice(pairs, Command::kEndOfCaption);
  } else {
    twice(pairs, style_ == Style::kRollUp2 ? Command::kRollUp2 : Command::kRollUp3);
    AppendRow(pairs, kRows, name_);
    twice(pairs, Command::kCarriageReturn);
    AppendRow(pairs, kRows, programme);
  }
  pairs.resize(kCycleFrames, kNull);
  pairs[kClearFrame] = pairs[kClearFrame + 1] = Control(Command::kEraseDisplayedMemory);
  return pairs;
}

CaptionEncoder::Pair CaptionEncoder::PairOf(std::uint64_t frame) const {
  return Cycle(frame / kCycleFrames)[frame % kCycleFrames];
}

}  // namespace tvb::sim
