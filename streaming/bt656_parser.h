// Splits the bridge's BT.656 byte stream, chunk by chunk, at its timing reference codes and
// hands active lines, VBI lines, caption bytes and embedded audio to the sinks of the pins.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>

#include "streaming/ancillary_assembler.h"
#include "streaming/caption_sink.h"
#include "streaming/frame_pin.h"
#include "streaming/hanc_audio_collector.h"
#include "streaming/line_writer.h"
#include "streaming/video_frame_writer.h"

namespace tvb {

class Bt656Parser {
 public:
  // `detected_525_line_input` reads the device-wide flag of the video decoder's standard
  // detection; empty where none runs (the flag then reads as clear).
  explicit Bt656Parser(std::function<bool()> detected_525_line_input = {});
  Bt656Parser(const Bt656Parser&) = delete;
  Bt656Parser& operator=(const Bt656Parser&) = delete;

  // One chunk of the USB stream, in arrival order, from the engine's worker thread only.
  void Parse(const std::uint8_t* chunk, std::uint32_t length);

  // Between OpenBatch and CloseBatch the writers' locks that Parse takes stay held from one
  // chunk to the next, so that the packets of one transfer cost one acquisition, not one per
  // packet; caption and audio packets found meanwhile reach their sinks at the close. The
  // engine opens a batch around the chunks of one transfer and closes it before it does
  // anything else; attach and detach wait for the close.
  void OpenBatch() { batch_open_ = true; }
  void CloseBatch();

  // Binds a pin to the sink of its kind (video, audio, VBI, closed caption); other kinds are
  // ignored.
  void AttachPin(FramePin* pin);
  void DetachPin(FramePin* pin);
  // The format of a video or VBI pin changed.
  void MarkGeometryStale(FramePin* pin);

  bool Detected525LineInput() const;

 private:
  // The region handler for the bytes that follow a timing code with region code `code`;
  // returns the bytes it consumed.
  std::uint32_t HandleRegion(std::uint8_t code, const std::uint8_t* data, std::uint32_t count);
  std::uint32_t WriteLine(LineWriter& writer, std::unique_lock<Mutex>& writer_lock,
                          std::uint8_t code, std::uint32_t field_id, const std::uint8_t* data,
                          std::uint32_t count);
  // Lets go of the writers' locks, then hands the caption and audio packets held back to their
  // sinks: at the end of a chunk or batch, or when the held-back packets fill up. So no two
  // sink locks are ever held together, and the writers' locks are not given up per packet.
  void FinishWrites();
  void ReleaseWriterLocks();
  // Collects the ancillary packets that follow an end-of-line code from `position` on;
  // returns the position after the last byte consumed.
  std::uint32_t ScanAncillary(const std::uint8_t* data, std::uint32_t count,
                              std::uint32_t position);
  // Finishes a packet that the previous chunk cut off.
  std::uint32_t ContinuePacket(const std::uint8_t* data, std::uint32_t count);
  // Holds back the assembler's complete packet for FinishWrites, if it is a caption or audio
  // packet, and resets the assembler.
  void DispatchPacket();
  // Holds back a complete caption or audio packet for FinishWrites; drops any other.
  void HoldPacket(const std::uint8_t* packet, std::uint32_t payload_length);
  // Finds a timing code whose last byte is one of the first bytes of the chunk, or that ended
  // the previous chunk; `start` is the chunk position after it.
  bool FindStraddlingCode(const std::uint8_t* chunk, std::uint32_t length, std::uint32_t& start,
                          std::uint8_t& code) const;
  // Finds the timing codes from `position` on and hands each region to its handler.
  void Scan(const std::uint8_t* chunk, std::uint32_t length, std::uint32_t position);
  void KeepTail(const std::uint8_t* chunk, std::uint32_t length);

  // A caption or audio packet, header and payload, kept until FinishWrites.
  struct HeldPacket {
    std::array<std::uint8_t, AncillaryAssembler::kMaxPacketBytes> bytes;
    std::uint32_t payload_length;
  };
  // A transfer's worth of lines carries about twenty packets.
  static constexpr std::uint32_t kHeldPackets = 32;

  std::function<bool()> detected_525_line_input_;
  VideoFrameWriter video_writer_;
  HancAudioCollector audio_collector_;
  LineWriter vbi_writer_;
  CaptionSink caption_sink_;
  // Held inside Parse, and from chunk to chunk within a batch.
  std::unique_lock<Mutex> video_lock_;
  std::unique_lock<Mutex> vbi_lock_;
  AncillaryAssembler assembler_;
  std::uint8_t region_code_ = 0;
  bool continuation_ = false;
  std::array<std::uint8_t, 4> previous_tail_{};
  bool batch_open_ = false;
  std::array<HeldPacket, kHeldPackets> held_packets_{};
  std::uint32_t held_count_ = 0;
};

}  // namespace tvb
