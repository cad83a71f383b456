// The virtual MPEG encoder's coding: the decoder's pictures and the input's sound coded to
// MPEG-2 video and MPEG-1 layer II audio in an MPEG-2 transport stream, with the settings the
// encoder's commands gave. The work is done by the distribution's libavcodec (single-threaded
// and bit-exact, so a run in virtual time gives the same stream every time), libswscale and
// libavformat's transport-stream muxer at a constant mux rate. Frames are coded as packets
// are asked for; the codecs are opened with the first packet, so making the object is cheap.
// Not thread-safe: its owner serializes the calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "sim/sound_source.h"
#include "sim/transport_stream_source.h"

namespace tvb::sim {

struct EncodingSettings {
  std::uint32_t width = 720;
  std::uint32_t height = 480;
  bool lines625 = false;  // 25 frames a second, else 30000/1001
  bool constant_rate = true;
  std::uint32_t bit_rate = 5'000'000;
  std::uint32_t peak_bit_rate = 7'000'000;
  std::uint32_t gop_size = 15;
  std::uint32_t anchor_distance = 3;  // one I or P picture every this many
  bool closed_gop = false;
  std::uint32_t audio_bit_rate = 384'000;
  std::uint32_t audio_channels = 2;

  // Takes the arguments of the firmware's setting commands (GOP, closure, bit rate, audio,
  // frame size and rate); other commands change nothing.
  void Apply(std::uint32_t command, std::span<const std::uint32_t> arguments);
  // The transport stream's constant rate: room for the video's highest rate and the audio,
  // with the multiplex's overhead.
  std::uint32_t MuxRate() const;
  friend bool operator==(const EncodingSettings&, const EncodingSettings&) = default;
};

class MpegTransportCoder : public TransportStreamSource {
 public:
  // Renders frame `frame` of the input at `width` x `height` as UYVY.
  using PictureFeed = std::function<void(std::uint64_t frame, std::uint32_t width,
                                         std::uint32_t height, std::vector<std::uint8_t>& uyvy)>;
  // The input's sound now; nullptr: silence.
  using SoundFeed = std::function<const SoundSource*()>;

  // Codes from frame `first_frame` and sample `first_sample` of virtual time on.
  MpegTransportCoder(const EncodingSettings& settings, PictureFeed picture, SoundFeed sound,
                     std::uint64_t first_frame, std::uint64_t first_sample);
  ~MpegTransportCoder() override;
  MpegTransportCoder(const MpegTransportCoder&) = delete;
  MpegTransportCoder& operator=(const MpegTransportCoder&) = delete;

  // The next packet of the stream; null packets when the codecs cannot be opened.
  void NextPacket(std::span<std::uint8_t, kPacketSize> packet) override;

  // The size the input's frames are rendered at before scaling: the decoder's full picture.
  static constexpr std::uint32_t kSourceWidth = 720;

 private:
  struct Codecs;

  bool Open();
  // Codes the next video frame with the audio due up to its end.
  bool CodeFrame();
  bool CodeAudioUpTo(std::uint64_t samples);
  static int Write(void* opaque, std::uint8_t* data, int size);

  const EncodingSettings settings_;
  const PictureFeed picture_;
  const SoundFeed sound_;
  const std::uint64_t first_frame_;
  const std::uint64_t first_sample_;
  std::unique_ptr<Codecs> codecs_;
  bool failed_ = false;
  std::uint64_t frames_ = 0;   // video frames coded
  std::uint64_t samples_ = 0;  // audio samples coded
  std::vector<std::uint8_t> source_;
  std::vector<std::uint8_t> output_;  // muxed bytes not yet handed out
  std::size_t read_ = 0;
};

}  // namespace tvb::sim
