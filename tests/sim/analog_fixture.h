// A virtual bridge whose video decoder runs on the tuner input, for the analog signal tests:
// a signal of a chosen standard, the output size set as the driver sets it, and the fields
// of the bridge's analog streams.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "sim/analog_signal_generator.h"
#include "sim/virtual_bridge.h"
#include "tests/sim/bt656_reader.h"

namespace tvb::sim::testing {

class AnalogFixture : public ::testing::Test {
 protected:
  AnalogFixture() {
    // Decoder enabled; the IF demodulator on, so it takes the tuner; format detection.
    bridge_.blocks().av_core().Poke(VideoDecoderModel::kControl, 1);
  }

  AnalogSignalGenerator& signal() { return bridge_.analog_signal(); }

  void Tune(AnalogStandard standard) {
    bridge_.blocks().analog_inputs().SetSignal(AnalogConnector::kTuner, standard);
  }

  // The scaler registers for an output of width x height, as the driver computes them.
  void SetOutputSize(std::uint32_t width, std::uint32_t height) {
    const std::uint32_t lines = bridge_.blocks().video_decoder().Format().ActiveLines();
    bridge_.blocks().av_core().Poke(
        VideoDecoderModel::kHorizontalScale,
        static_cast<std::uint32_t>((std::uint64_t{720 - width} << 20) / width) & 0xFFFFFF);
    const auto shrink = static_cast<std::int32_t>((lines - height) * 512 / height);
    bridge_.blocks().av_core().Poke(VideoDecoderModel::kVerticalScale,
                                    static_cast<std::uint32_t>(-shrink) & 0x1FFF);
  }

  std::vector<std::uint8_t> Field(AnalogSignalGenerator::Stream stream, std::uint64_t field) {
    std::vector<std::uint8_t> bytes;
    signal().BuildField(stream, field, signal().Clock(), bytes);
    return bytes;
  }

  // The picture lines of `regions` woven into a frame: lines of field 0 on even frame lines,
  // of field 1 on odd ones; each region's bytes at 2 x width bytes per line.
  static void Weave(const std::vector<CodedRegion>& regions, std::uint32_t width,
                    std::vector<std::uint8_t>& frame) {
    const std::size_t stride = std::size_t{width} * 2;
    std::size_t lines[2] = {0, 0};
    for (const CodedRegion& region : regions) {
      if (region.IsEnd() || (region.xy & 0xB0) != 0x80) continue;
      const unsigned parity = region.Field();
      const std::size_t at = stride * (2 * lines[parity]++ + parity);
      if (at + region.bytes.size() > frame.size()) frame.resize(at + region.bytes.size());
      std::copy(region.bytes.begin(), region.bytes.end(),
                frame.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }

  // Frame `frame` as the two video fields 2 x frame and 2 x frame + 1 carry it.
  std::vector<std::uint8_t> WovenFrame(std::uint64_t frame) {
    std::vector<std::uint8_t> stream = Field(AnalogSignalGenerator::Stream::kVideo, 2 * frame);
    const std::vector<std::uint8_t> second =
        Field(AnalogSignalGenerator::Stream::kVideo, 2 * frame + 1);
    stream.insert(stream.end(), second.begin(), second.end());
    std::vector<std::uint8_t> woven;
    Weave(ReadBt656(stream), bridge_.blocks().video_decoder().ConfiguredOutputSize().width, woven);
    return woven;
  }

  VirtualBridge bridge_;
};

}  // namespace tvb::sim::testing
