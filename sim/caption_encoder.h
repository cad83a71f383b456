// A station's line-21 caption encoder: the byte pairs of caption channel 1, which field 1
// carries, one pair per frame, each byte with odd parity in bit 7. Every control code is sent
// twice in consecutive frames, as caption encoders do: a decoder that loses one of them still
// acts, and one that receives both acts once. Frames without data carry the null pair 80 80.
//
// The captions repeat in cycles of kCycleFrames frames (about four seconds). Each cycle shows
// the station's name on one row and below it a programme line that changes from cycle to
// cycle, then clears the screen at kClearFrame:
//   pop-on   RCL, ENM, PAC row 14, name, PAC row 15, programme, EOC; EDM at kClearFrame
//   roll-up  RU2 or RU3, PAC row 15, name, CR, PAC row 15, programme; EDM at kClearFrame
// Text rows are centred with the PAC's indent (a multiple of four columns) and hold at most
// 32 characters; characters the caption alphabet lacks are sent as spaces.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tvb::sim {

class CaptionEncoder {
 public:
  using Pair = std::array<std::uint8_t, 2>;
  enum class Style : std::uint8_t { kPopOn, kRollUp2, kRollUp3 };

  // Channel 1's miscellaneous control codes: the second byte after 0x14.
  enum class Command : std::uint8_t {
    kResumeCaptionLoading = 0x20,     // RCL: pop-on, load the hidden memory
    kRollUp2 = 0x25,                  // RU2
    kRollUp3 = 0x26,                  // RU3
    kEraseDisplayedMemory = 0x2C,     // EDM
    kCarriageReturn = 0x2D,           // CR
    kEraseNonDisplayedMemory = 0x2E,  // ENM
    kEndOfCaption = 0x2F,             // EOC: swap hidden and displayed memory
  };

  static constexpr std::uint64_t kCycleFrames = 120;
  static constexpr std::uint64_t kClearFrame = 108;
  static constexpr std::size_t kColumns = 32;
  static constexpr Pair kNull = {0x80, 0x80};

  CaptionEncoder(std::string_view name, Style style);

  // The pair field 1 of frame `frame` carries.
  Pair PairOf(std::uint64_t frame) const;
  // The pairs of cycle `cycle`, kCycleFrames of them.
  std::vector<Pair> Cycle(std::uint64_t cycle) const;
  // The programme line shown in cycle `cycle`.
  static std::string_view ProgrammeOf(std::uint64_t cycle);
  // The row of text as it is sent: at most kColumns characters of the caption alphabet.
  static std::string RowText(std::string_view text);

  // The 7-bit code with its odd-parity bit 7.
  static std::uint8_t WithOddParity(std::uint8_t code);
  static Pair Control(Command command);
  // Preamble address code: white text from column `indent` (rounded down to a multiple of
  // four) of row `row` (1 to 15).
  static Pair Preamble(unsigned row, unsigned indent);
  // The text two characters per pair, an odd one out padded with a null.
  static std::vector<Pair> Text(std::string_view text);

 private:
  // Appends the row's preamble (centring `text`) and its characters.
  static void AppendRow(std::vector<Pair>& pairs, unsigned row, std::string_view text);

  std::string name_;
  Style style_;
};

}  // namespace tvb::sim
