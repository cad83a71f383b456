// Coding the virtual encoder's transport stream with libavcodec and libavformat.
#include "sim/mpeg_transport_coder.h"

#include <algorithm>
#include <cstring>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace tvb::sim {

namespace {

// MP@ML's video buffer, in bits.
constexpr int kVideoBufferBits = 1'835'008;
// Size of the buffer libavformat fills before it calls Write. NextPacket also uses it as the point
// at which consumed bytes are erased from output_.
constexpr int kIoBufferSize = 64 * 1024;
// MPEG-1 layer II frames carry 1152 samples.
constexpr int kAudioFrameSamples = 1152;
// The transport stream's null-packet PID 0x1FFF, split into the two header bytes after the sync
// byte. NextPacket sends packets on it whenever no muxed bytes are waiting.
constexpr std::uint8_t kNullPid[] = {0x1F, 0xFF};
// Passed to the muxer as max_delay, which is in microseconds, so 0.7 s.
constexpr int kMuxDelayUs = 700'000;

// Deleters for unique_ptr. The libav free functions take a pointer to the pointer, so each one
// frees through the address of its own local copy.
struct CodecContextFree {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

// Lines of the rendered source picture: 576 for 625-line systems, 480 otherwise, whatever height
// the video is coded at.
std::uint32_t LinesOf(const EncodingSettings& settings) {
  return settings.lines625 ? 576 : 480;
}

}  // namespace

// Holds every library object Open builds; they are destroyed together. The destructor body
// releases the muxer and scaler first. The members then go in reverse declaration order: packet,
// frames, then the codec contexts.
struct MpegTransportCoder::Codecs {
  ~Codecs() {
    // No trailer: the stream is cut off as a live one is, and its writer may be gone.
    if (muxer != nullptr) {
      // The I/O context was made by Open rather than by libavformat, so it and its buffer are
      // released here before avformat_free_context.
      if (muxer->pb != nullptr) {
        av_freep(&muxer->pb->buffer);
        avio_context_free(&muxer->pb);
      }
      avformat_free_context(muxer);
    }
    // sws_freeContext does nothing on null, so a Codecs abandoned before its scaler was made is
    // destroyed safely.
    sws_freeContext(scaler);
  }

  std::unique_ptr<AVCodecContext, CodecContextFree> video;
  std::unique_ptr<AVCodecContext, CodecContextFree> audio;
  std::unique_ptr<AVFrame, FrameFree> picture{av_frame_alloc()};
  std::unique_ptr<AVFrame, FrameFree> sound{av_frame_alloc()};
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};
  AVFormatContext* muxer = nullptr;
  AVStream* video_stream = nullptr;
  AVStream* audio_stream = nullptr;
  SwsContext* scaler = nullptr;
};

// Arguments are indexed without a size check. Each handled command reads this many arguments: one
// for 0x8F, 0xBD and 0xC5, two for 0x91 and 0x97, and three for 0x95.
void EncodingSettings::Apply(std::uint32_t command, std::span<const std::uint32_t> arguments) {
  // Layer II bit rates by the index in audio bits 4-7, kbit/s; 0 and 15 keep the highest.
  constexpr std::uint32_t kLayer2Rates[] = {384, 32,  48,  56,  64,  80,  96,  112,
                                            128, 160, 192, 224, 256, 320, 384, 384};
  // The peak rate arrives in units of 400 bit/s; an argument of 17500 gives 7,000,000.
  constexpr std::uint32_t kPeakUnit = 400;
  // The value of audio bits 8-9 that selects one channel; 0, 1 and 2 all give two channels.
  constexpr std::uint32_t kMonoMode = 3;
  switch (command) {
    case 0x8F:
      lines625 = arguments[0] == 1;
      break;
    case 0x91:
      height = arguments[0];
      width = arguments[1];
      break;
    case 0x95:
      constant_rate = arguments[0] == 1;
      bit_rate = arguments[1];
      peak_bit_rate = arguments[2] * kPeakUnit;
      break;
    case 0x97:
      gop_size = arguments[0];
      anchor_distance = arguments[1];
      break;
    case 0xBD:
      // Example: argument 0x3A0 gives index (0x3A0 >> 4) & 0xF = 10, which is 192 kbit/s, and mode
      // (0x3A0 >> 8) & 3 = 3, which is mono.
      audio_bit_rate = kLayer2Rates[(arguments[0] >> 4) & 0xF] * 1000;
      audio_channels = ((arguments[0] >> 8) & 3) == kMonoMode ? 1 : 2;
      break;
    case 0xC5:
      closed_gop = arguments[0] != 0;
      break;
    default:
      break;
  }
}

std::uint32_t EncodingSettings::MuxRate() const {
  // At a variable rate the budget takes the higher of the mean and the peak, so a peak set below
  // the mean cannot shrink the mux. With the defaults: (5,000,000 + 384,000) × 6 / 5 + 100,000 =
  // 6,560,800 bit/s. The sum is 64-bit, so it cannot overflow before the division.
  const std::uint64_t video = constant_rate ? bit_rate : std::max(bit_rate, peak_bit_rate);
  // A fifth more for the packet and PES headers, the tables and the clock references.
  return static_cast<std::uint32_t>((video + audio_bit_rate) * 6 / 5 + 100'000);
}

MpegTransportCoder::MpegTransportCoder(const EncodingSettings& settings, PictureFeed picture,
                                       SoundFeed sound, std::uint64_t first_frame,
                                       std::uint64_t first_sample)
    : settings_(settings),
      picture_(std::move(picture)),
      sound_(std::move(sound)),
      first_frame_(first_frame),
      first_sample_(first_sample) {}

MpegTransportCoder::~MpegTransportCoder() = default;

// Write callback of the I/O context. `opaque` is the coder Open passed to avio_alloc_context.
// Every byte is appended and reported as written.
int MpegTransportCoder::Write(void* opaque, std::uint8_t* data, int size) {
  auto* coder = static_cast<MpegTransportCoder*>(opaque);
  coder->output_.insert(coder->output_.end(), data, data + size);
  return size;
}

// Builds everything in a local Codecs and moves it into codecs_ only on success. Any early false
// leaves codecs_ null and frees the partial objects, and NextPacket then marks the coder failed
// for good.
bool MpegTransportCoder::Open() {
  // The libraries' own notes would only clutter the tools' output; failures show as a silent
  // stream.
  av_log_set_level(AV_LOG_QUIET);
  auto codecs = std::make_unique<Codecs>();
  if (!codecs->picture || !codecs->sound || !codecs->packet) return false;
  // Used as the video time base, so a picture's pts is simply its frame count.
  const AVRational frame_time = settings_.lines625 ? AVRational{1, 25} : AVRational{1001, 30000};

  const AVCodec* mpeg2 = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
  const AVCodec* mp2 = avcodec_find_encoder(AV_CODEC_ID_MP2);
  if (mpeg2 == nullptr || mp2 == nullptr) return false;
  codecs->video.reset(avcodec_alloc_context3(mpeg2));
  codecs->audio.reset(avcodec_alloc_context3(mp2));
  if (!codecs->video || !codecs->audio) return false;

  AVCodecContext& video = *codecs->video;
  video.width = static_cast<int>(settings_.width);
  video.height = static_cast<int>(settings_.height);
  video.time_base = frame_time;
  video.framerate = av_inv_q(frame_time);
  video.pix_fmt = AV_PIX_FMT_YUV420P;
  // The picture is 4:3 whatever size it is coded at.
  av_reduce(&video.sample_aspect_ratio.num, &video.sample_aspect_ratio.den, 4LL * settings_.height,
            3LL * settings_.width, 255);
  video.gop_size = static_cast<int>(settings_.gop_size);
  // The anchor distance becomes the B-picture count: 3 gives 2 B pictures between anchors, and 0
  // is treated like 1, giving none.
  video.max_b_frames = static_cast<int>(std::max<std::uint32_t>(settings_.anchor_distance, 1) - 1);
  video.bit_rate = settings_.bit_rate;
  // A constant rate pins both the maximum and the minimum to the mean. A variable rate is capped
  // at the peak with no floor.
  video.rc_max_rate = settings_.constant_rate ? settings_.bit_rate : settings_.peak_bit_rate;
  if (settings_.constant_rate) video.rc_min_rate = settings_.bit_rate;
  video.rc_buffer_size = kVideoBufferBits;
  video.thread_count = 1;
  video.flags |= AV_CODEC_FLAG_BITEXACT;
  if (settings_.closed_gop) video.flags |= AV_CODEC_FLAG_CLOSED_GOP;
  // Every GOP is as long as asked: no extra I pictures at scene changes, and a closed GOP
  // ends on a P picture instead of starting the next one early.
  av_opt_set_int(video.priv_data, "sc_threshold", 1'000'000'000, 0);
  if (settings_.closed_gop) av_opt_set(video.priv_data, "mpv_flags", "+strict_gop", 0);
  if (avcodec_open2(&video, mpeg2, nullptr) < 0) return false;

  AVCodecContext& audio = *codecs->audio;
  audio.sample_fmt = AV_SAMPLE_FMT_S16;
  // The audio time base is one over the sample rate, so audio pts count samples.
  audio.sample_rate = static_cast<int>(SoundSource::kSampleRate);
  av_channel_layout_default(&audio.ch_layout, static_cast<int>(settings_.audio_channels));
  audio.bit_rate = settings_.audio_bit_rate;
  audio.time_base = AVRational{1, audio.sample_rate};
  audio.thread_count = 1;
  audio.flags |= AV_CODEC_FLAG_BITEXACT;
  if (avcodec_open2(&audio, mp2, nullptr) < 0) return false;

  // The transport-stream muxer writes through the custom I/O context set up below. output_ grows
  // only when that context's buffer is flushed.
  if (avformat_alloc_output_context2(&codecs->muxer, nullptr, "mpegts", nullptr) < 0) return false;
  AVFormatContext& muxer = *codecs->muxer;
  muxer.flags |= AVFMT_FLAG_BITEXACT;
  // The decoder's buffer delay the stream's clock references lead its time stamps by.
  muxer.max_delay = kMuxDelayUs;
  // On success the I/O context owns the buffer and ~Codecs frees it; if the context cannot be
  // made, it is freed here.
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  if (buffer == nullptr) return false;
  muxer.pb = avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, Write, nullptr);
  if (muxer.pb == nullptr) {
    av_free(buffer);
    return false;
  }
  // The video stream is added first, so stream indexes follow this order.
  codecs->video_stream = avformat_new_stream(&muxer, nullptr);
  codecs->audio_stream = avformat_new_stream(&muxer, nullptr);
  if (codecs->video_stream == nullptr || codecs->audio_stream == nullptr) return false;
  avcodec_parameters_from_context(codecs->video_stream->codecpar, &video);
  avcodec_parameters_from_context(codecs->audio_stream->codecpar, &audio);
  // These are only requests: avformat_write_header may choose other stream time bases. That is why
  // every packet is rescaled to its stream's time base before it is written.
  codecs->video_stream->time_base = video.time_base;
  codecs->audio_stream->time_base = audio.time_base;
  AVDictionary* options = nullptr;
  // A muxrate makes the muxer stuff the stream to a constant rate with null packets.
  av_dict_set_int(&options, "muxrate", settings_.MuxRate(), 0);
  const int header = avformat_write_header(&muxer, &options);
  av_dict_free(&options);
  if (header < 0) return false;

  // Converts the 720-wide UYVY rendering at the system's full line count to the coded size in
  // 4:2:0, for example 720x576 down to 352x288.
  codecs->scaler = sws_getContext(kSourceWidth, static_cast<int>(LinesOf(settings_)),
                                  AV_PIX_FMT_UYVY422, video.width, video.height, AV_PIX_FMT_YUV420P,
                                  SWS_BICUBIC | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (codecs->scaler == nullptr) return false;
  AVFrame& picture = *codecs->picture;
  picture.format = AV_PIX_FMT_YUV420P;
  picture.width = video.width;
  picture.height = video.height;
  // Both frames are allocated once and reused; av_frame_make_writable is called before each fill.
  if (av_frame_get_buffer(&picture, 0) < 0) return false;
  AVFrame& sound = *codecs->sound;
  sound.format = AV_SAMPLE_FMT_S16;
  // Every sound frame holds exactly 1152 samples, the layer II frame size.
  sound.nb_samples = kAudioFrameSamples;
  sound.sample_rate = audio.sample_rate;
  av_channel_layout_copy(&sound.ch_layout, &audio.ch_layout);
  if (av_frame_get_buffer(&sound, 0) < 0) return false;
  codecs_ = std::move(codecs);
  return true;
}

// Codes whole 1152-sample frames only while the next one ends within `samples`. The remainder
// waits for a later call, so samples_ stays a multiple of 1152 and may trail `samples` by up to
// 1151.
bool MpegTransportCoder::CodeAudioUpTo(std::uint64_t samples) {
  AVCodecContext& audio = *codecs_->audio;
  AVFrame& sound = *codecs_->sound;
  // The feed is asked once per call. No feed or a null source gives silence. Samples are
  // interleaved channel by channel in one plane.
  const SoundSource* source = sound_ ? sound_() : nullptr;
  const int channels = audio.ch_layout.nb_channels;
  while (samples_ + kAudioFrameSamples <= samples) {
    if (av_frame_make_writable(&sound) < 0) return false;
    auto* out = reinterpret_cast<std::int16_t*>(sound.data[0]);
    for (int i = 0; i < kAudioFrameSamples; ++i) {
      // The index is in virtual time, offset by first_sample_, so a coder started later picks up
      // the input's sound where it then is.
      const std::uint64_t n = first_sample_ + samples_ + static_cast<std::uint64_t>(i);
      for (int channel = 0; channel < channels; ++channel) {
        out[i * channels + channel] =
            source != nullptr ? source->Sample(static_cast<unsigned>(channel), n) : 0;
      }
    }
    // Audio pts count from zero at this coder's first sample.
    sound.pts = static_cast<std::int64_t>(samples_);
    samples_ += kAudioFrameSamples;
    if (avcodec_send_frame(&audio, &sound) < 0) return false;
    AVPacket& packet = *codecs_->packet;
    // Drains every packet the encoder has ready; any nonzero return, such as needing more input,
    // ends the loop.
    while (avcodec_receive_packet(&audio, &packet) == 0) {
      av_packet_rescale_ts(&packet, audio.time_base, codecs_->audio_stream->time_base);
      packet.stream_index = codecs_->audio_stream->index;
      if (av_interleaved_write_frame(codecs_->muxer, &packet) < 0) return false;
    }
  }
  return true;
}

bool MpegTransportCoder::CodeFrame() {
  AVCodecContext& video = *codecs_->video;
  AVFrame& picture = *codecs_->picture;
  const std::uint32_t lines = LinesOf(settings_);
  // UYVY takes 2 bytes a pixel: 720 × 2 × 480 = 691,200 bytes for 525-line systems.
  source_.resize(std::size_t{kSourceWidth} * 2 * lines);
  // The feed gets the virtual-time frame number, while pts count from zero.
  picture_(first_frame_ + frames_, kSourceWidth, lines, source_);
  if (av_frame_make_writable(&picture) < 0) return false;
  const std::uint8_t* planes[] = {source_.data()};
  const int strides[] = {static_cast<int>(kSourceWidth * 2)};
  sws_scale(codecs_->scaler, planes, strides, 0, static_cast<int>(lines), picture.data,
            picture.linesize);
  // frames_ is incremented here, so `due` below is computed from the end of this frame.
  picture.pts = static_cast<std::int64_t>(frames_);
  ++frames_;
  if (avcodec_send_frame(&video, &picture) < 0) return false;
  AVPacket& packet = *codecs_->packet;
  while (avcodec_receive_packet(&video, &packet) == 0) {
    av_packet_rescale_ts(&packet, video.time_base, codecs_->video_stream->time_base);
    packet.stream_index = codecs_->video_stream->index;
    if (av_interleaved_write_frame(codecs_->muxer, &packet) < 0) return false;
  }
  // The sound up to the end of this frame.
  const AVRational frame_time = video.time_base;
  // The end of frame `frames_` in seconds is frames_ × num / den; av_rescale turns that into
  // samples. For example, with 625 lines after 3 frames this is 3 × kSampleRate / 25.
  const auto due =
      static_cast<std::uint64_t>(av_rescale(static_cast<std::int64_t>(frames_) * frame_time.num,
                                            SoundSource::kSampleRate, frame_time.den));
  return CodeAudioUpTo(due);
}

// The codecs open on the first call. A failed open is never retried, and every later packet is a
// null packet.
void MpegTransportCoder::NextPacket(std::span<std::uint8_t, kPacketSize> packet) {
  if (!codecs_ && !failed_) failed_ = !Open();
  // Codes frames until at least one packet's worth of muxed bytes waits. avio_flush pushes the I/O
  // buffer through Write after each frame, since otherwise up to 64 KiB could sit there. After a
  // coding failure the leftover bytes are still handed out, then null packets.
  while (!failed_ && output_.size() - read_ < kPacketSize) {
    if (!CodeFrame()) failed_ = true;
    avio_flush(codecs_->muxer->pb);
  }
  // A null packet: sync byte, PID 0x1FFF, then 0x10 for payload only with continuity counter 0,
  // and 0xFF stuffing as payload.
  if (output_.size() - read_ < kPacketSize) {
    std::fill(packet.begin(), packet.end(), std::uint8_t{0xFF});
    packet[0] = kSyncByte;
    packet[1] = kNullPid[0];
    packet[2] = kNullPid[1];
    packet[3] = 0x10;
    return;
  }
  std::copy_n(output_.begin() + static_cast<std::ptrdiff_t>(read_), kPacketSize, packet.begin());
  read_ += kPacketSize;
  // Keeps the buffer small without moving bytes for every packet.
  if (read_ >= kIoBufferSize) {
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
}

}  // namespace tvb::sim
