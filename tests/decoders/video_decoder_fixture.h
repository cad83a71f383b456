// The video decoder on a virtual bridge, built as the device start builds it: the A/V core
// accessor, the IF demodulator and the analog front end on I2C port 0. The request trace is
// decoded into register operations of the core ("core.w 0x400 = 0x00000021", byte accesses
// as "core.wb 0x415 = 0x80") and of the front end ("afe.w 0x28 = 0x10").
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "bridge/bridge_registers.h"
#include "decoders/analog_front_end.h"
#include "decoders/analog_tuning_state.h"
#include "decoders/dif_demodulator.h"
#include "decoders/video_decoder.h"
#include "sim/video_decoder_model.h"
#include "tests/bridge/i2c_test_rig.h"

namespace tvb::testing {

// The tuning control's mode and country as the standard check sees them.
class FakeTuningState : public AnalogTuningState {
 public:
  std::uint32_t Mode() const override { return mode; }
  std::uint32_t Country() const override { return country; }

  std::uint32_t mode = kModeTv;
  std::uint32_t country = 1;
};

// "i2c.w port=0 addr=0x44 sub=[00 04] [21 00 00 00]" -> "core.w 0x400 = 0x00000021".
inline std::optional<std::string> DecodeBlockAccess(const std::string& line) {
  static const std::regex kAccess(
      R"(i2c\.(w|r) port=0 addr=0x(44|30) sub=\[([0-9A-F]{2}) ([0-9A-F]{2})\] )"
      R"((?:\[([0-9A-F ]+)\]|len=\d+ -> \[([0-9A-F ]+)\])$)");
  std::smatch match;
  if (!std::regex_match(line, match, kAccess)) return std::nullopt;
  const bool write = match[1] == "w";
  const std::string block = match[2] == "44" ? "core" : "afe";
  const auto address =
      static_cast<unsigned>(std::stoul(match[4].str() + match[3].str(), nullptr, 16));
  const std::string bytes = write ? match[5].str() : match[6].str();
  std::uint32_t value = 0;
  std::size_t count = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 3, ++count) {
    value |= static_cast<std::uint32_t>(std::stoul(bytes.substr(at, 2), nullptr, 16))
             << (8 * count);
  }
  char text[64];
  const bool wide = count == 4;
  std::snprintf(text, sizeof text, "%s.%s%s 0x%03X %s 0x%0*X", block.c_str(), write ? "w" : "r",
                wide || block == "afe" ? "" : "b", address, write ? "=" : "->", wide ? 8 : 2,
                value);
  return std::string(text);
}

class VideoDecoderRig : public I2cRig {
 protected:
  static constexpr std::uint16_t kMode = 0x400;
  static constexpr std::uint16_t kControl = 0x404;

  explicit VideoDecoderRig(sim::BoardDescription board = sim::DefaultBoard())
      : I2cRig(std::move(board)) {}

  void SetUp() override {
    I2cRig::SetUp();
    registers_.emplace(port(0));
    dif_.emplace(*registers_, board_);
    afe_.emplace(port(0), board_);
    bridge_.trace().Clear();
  }

  void TearDown() override {
    decoder_.reset();
    afe_.reset();
    dif_.reset();
    registers_.reset();
    I2cRig::TearDown();
  }

  // The decoder's view of a board; the virtual bridge is of revision 0x0100.
  static VideoDecoder::Board BoardOf(std::uint16_t board_type, std::uint32_t tuner_type = 0,
                                     std::uint32_t analog_front_end_type = 0,
                                     std::uint16_t revision = 0x0100) {
    VideoDecoder::Board board;
    board.board_type = board_type;
    board.tuner_type = tuner_type;
    board.analog_front_end_type = analog_front_end_type;
    board.revision = RevisionWord(revision);
    return board;
  }

  VideoDecoder& MakeDecoder(const VideoDecoder::Board& board = BoardOf(0),
                            std::uint32_t standard = VideoDecoder::kStandardNtscM) {
    decoder_.reset();
    decoder_.emplace(*registers_, *dif_, *afe_, board, standard);
    return *decoder_;
  }

  // The core and front-end accesses and the sleeps, in order.
  Lines Operations() {
    Lines decoded;
    for (const std::string& line : bridge_.trace().Lines()) {
      if (line.rfind("sleep ", 0) == 0) {
        decoded.push_back(line);
      } else if (const auto access = DecodeBlockAccess(line)) {
        decoded.push_back(*access);
      } else {
        decoded.push_back("? " + line);
      }
    }
    return decoded;
  }
  // The decoder's own writes: core registers outside the IF demodulator's 0x300..0x398 and
  // the front end's channel source selects, with the sleeps when asked for. The reads of
  // read-modify-writes are left out.
  Lines DecoderWrites(bool with_sleeps = false) {
    static const std::regex kOwn(R"((core\.wb? 0x(?!3[0-9])[0-9A-F]{3}|afe\.w 0x0[246]8) .*)");
    Lines writes;
    for (const std::string& line : Operations()) {
      if (std::regex_match(line, kOwn) || (with_sleeps && line.rfind("sleep ", 0) == 0)) {
        writes.push_back(line);
      }
    }
    return writes;
  }

  sim::RegisterFile& core() { return bridge_.blocks().av_core(); }
  sim::RegisterFile& afe() { return bridge_.blocks().afe(); }
  sim::VideoDecoderModel& model() { return bridge_.blocks().video_decoder(); }
  sim::AnalogInputs& inputs() { return bridge_.blocks().analog_inputs(); }
  // Bits low..high of a core register.
  std::uint32_t CoreField(std::uint16_t address, unsigned low, unsigned high) {
    return (core().Peek(address) >> low) & ((1u << (high - low + 1)) - 1);
  }

  std::optional<BridgeRegisters> registers_;
  std::optional<DifDemodulator> dif_;
  std::optional<AnalogFrontEnd> afe_;
  std::optional<VideoDecoder> decoder_;
};

}  // namespace tvb::testing
