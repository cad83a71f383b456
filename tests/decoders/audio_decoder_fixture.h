// The audio decoder on a virtual bridge, beside the video decoder's objects as the device start
// builds them, with the core accesses of the trace decoded ("core.w 0x8D0 = 0x1F063870",
// "core.wb 0x809 = 0x04").
#pragma once

#include <cstdint>
#include <optional>

#include "decoders/audio_decoder.h"
#include "tests/decoders/video_decoder_fixture.h"

namespace tvb::testing {

class AudioDecoderRig : public VideoDecoderRig {
 protected:
  explicit AudioDecoderRig(sim::BoardDescription board = sim::DefaultBoard())
      : VideoDecoderRig(std::move(board)) {}

  void TearDown() override {
    audio_.reset();
    VideoDecoderRig::TearDown();
  }

  // The start's decoder: 48 kHz, on `source`.
  AudioDecoder& MakeAudioDecoder(std::int32_t source = AudioDecoder::kSourceTv) {
    audio_.reset();
    audio_.emplace(*registers_, board_, AudioDecoder::kDefaultSampleRate, source);
    return *audio_;
  }

  sim::AudioProcessorModel& processor() { return bridge_.blocks().audio_processor(); }

  std::optional<AudioDecoder> audio_;
};

}  // namespace tvb::testing
