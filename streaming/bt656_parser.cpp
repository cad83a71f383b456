// Splits the bridge's BT.656 byte stream, chunk by chunk, at its timing reference codes and
// hands active lines, VBI lines, caption bytes and embedded audio to the sinks of the pins.
#include "streaming/bt656_parser.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

namespace tvb {

namespace {

// Region codes (XY & 0xF0 of a timing code FF 00 00 XY).
constexpr std::uint8_t kVbiField0 = 0x20;
constexpr std::uint8_t kVbiField1 = 0x60;
constexpr std::uint8_t kActiveField0 = 0x80;
constexpr std::uint8_t kActiveField1 = 0xC0;
// The region of an ancillary packet that the previous chunk cut off. As a code byte, XY = 0xA5
// is never a timing code.
constexpr std::uint8_t kAncillaryContinuation = 0xA5;
// The end-of-line region assumed for a chunk that opens with an ancillary packet.
constexpr std::uint8_t kEndOfLineB0 = 0xB0;

constexpr std::uint32_t kCodeBytes = 4;

// The initial writer geometry: 1440-byte lines (720 pixels of 4:2:2), 240 active lines per
// field of a 525-line picture and 12 VBI lines per field.
constexpr std::uint32_t kLineBytes = 1440;
constexpr std::uint32_t kActiveLinesPerField = 240;
constexpr std::uint32_t kVbiLinesPerField = 12;

// Ancillary packet identifiers and offsets.
constexpr std::uint8_t kCaptionDid = 0x91;
constexpr std::uint8_t kCaptionSdid = 0x06;
constexpr std::uint8_t kAudioDid = 0xBF;
constexpr std::uint32_t kDidOffset = 3;
constexpr std::uint32_t kSdidOffset = 4;
constexpr std::uint32_t kCaptionByteOffset = 8;

bool IsEndOfLine(std::uint8_t code) {
  switch (code) {
    case 0x30:
    case 0x70:
    case 0x90:
    case 0xB0:
    case 0xD0:
    case 0xF0:
      return true;
    default:
      return false;
  }
}

// FF 00 00 followed by anything but 0xA5.
bool IsTimingCode(const std::uint8_t* bytes) {
  return bytes[0] == 0xFF && bytes[1] == 0x00 && bytes[2] == 0x00 &&
         bytes[3] != kAncillaryContinuation;
}

// An active-line start immediately followed by an end-of-line code carries no picture.
bool IsEmptyLine(const std::uint8_t* data, std::uint32_t count) {
  if (count < kCodeBytes || data[0] != 0xFF || data[1] != 0x00 || data[2] != 0x00) return false;
  return data[3] == 0x90 || data[3] == 0xB0 || data[3] == 0xD0 || data[3] == 0xF0;
}

bool StartsWithAncillaryFlag(const std::uint8_t* chunk, std::uint32_t length) {
  return length >= 3 && chunk[0] == 0x00 && chunk[1] == 0xFF && chunk[2] == 0xFF;
}

}  // namespace

Bt656Parser::Bt656Parser(std::function<bool()> detected_525_line_input)
    : detected_525_line_input_(std::move(detected_525_line_input)),
      video_writer_(kLineBytes, kActiveLinesPerField, [this] { return Detected525LineInput(); }),
      vbi_writer_(kLineBytes, kVbiLinesPerField),
      video_lock_(video_writer_.lock(), std::defer_lock),
      vbi_lock_(vbi_writer_.lock(), std::defer_lock) {}

bool Bt656Parser::Detected525LineInput() const {
  return detected_525_line_input_ && detected_525_line_input_();
}

void Bt656Parser::AttachPin(FramePin* pin) {
  switch (pin->GetPinKind()) {
    case PinKind::kVideo:
      video_writer_.AttachPin(pin);
      break;
    case PinKind::kAudio:
      audio_collector_.AttachPin(pin);
      break;
    case PinKind::kVbi:
      vbi_writer_.AttachPin(pin);
      break;
    case PinKind::kClosedCaption:
      caption_sink_.AttachPin(pin);
      break;
    default:
      break;
  }
}

void Bt656Parser::DetachPin(FramePin* pin) {
  switch (pin->GetPinKind()) {
    case PinKind::kVideo:
      video_writer_.DetachPin();
      break;
    case PinKind::kAudio:
      audio_collector_.DetachPin();
      break;
    case PinKind::kVbi:
      vbi_writer_.DetachPin();
      break;
    case PinKind::kClosedCaption:
      caption_sink_.DetachPin();
      break;
    default:
      break;
  }
}

void Bt656Parser::MarkGeometryStale(FramePin* pin) {
  const PinKind kind = pin->GetPinKind();
  if (kind == PinKind::kVideo) video_writer_.MarkGeometryStale();
  if (kind == PinKind::kVbi) vbi_writer_.MarkGeometryStale();
}

void Bt656Parser::Parse(const std::uint8_t* chunk, std::uint32_t length) {
  if (length == 0) return;
  std::uint32_t position = 0;
  std::uint32_t start = 0;
  std::uint8_t code = 0;
  if (continuation_) {
    position = HandleRegion(region_code_, chunk, length);
  } else if (StartsWithAncillaryFlag(chunk, length)) {
    position = HandleRegion(kEndOfLineB0, chunk, length);
  } else if (FindStraddlingCode(chunk, length, start, code)) {
    position = start;
    const std::uint8_t region = code & 0xF0;
    if (region != 0) position += HandleRegion(region, chunk + start, length - start);
  }
  Scan(chunk, length, position);
  KeepTail(chunk, length);
  if (!batch_open_) FinishWrites();
}

void Bt656Parser::CloseBatch() {
  batch_open_ = false;
  FinishWrites();
}

void Bt656Parser::FinishWrites() {
  ReleaseWriterLocks();
  if (held_count_ == 0) return;
  const std::span<const HeldPacket> held(held_packets_.data(), held_count_);
  held_count_ = 0;
  {
    std::lock_guard guard(audio_collector_.lock());
    for (const HeldPacket& packet : held) {
      if (packet.bytes[kDidOffset] != kAudioDid) continue;
      audio_collector_.Deliver(packet.bytes[kSdidOffset],
                               packet.bytes.data() + AncillaryAssembler::kHeaderBytes,
                               packet.payload_length - 1);
    }
  }
  for (const HeldPacket& packet : held) {
    if (packet.bytes[kDidOffset] == kAudioDid) continue;
    caption_sink_.Deliver(packet.bytes[kCaptionByteOffset], packet.bytes[kCaptionByteOffset + 1]);
  }
}

void Bt656Parser::ReleaseWriterLocks() {
  if (video_lock_.owns_lock()) video_lock_.unlock();
  if (vbi_lock_.owns_lock()) vbi_lock_.unlock();
}

bool Bt656Parser::FindStraddlingCode(const std::uint8_t* chunk, std::uint32_t length,
                                     std::uint32_t& start, std::uint8_t& code) const {
  // Such a code starts in the previous tail: without an 0xFF there, there is none.
  if (std::find(previous_tail_.begin(), previous_tail_.end(), 0xFF) == previous_tail_.end()) {
    return false;
  }
  std::array<std::uint8_t, 2 * kCodeBytes> window{};
  std::memcpy(window.data(), previous_tail_.data(), kCodeBytes);
  std::memcpy(window.data() + kCodeBytes, chunk, std::min(length, kCodeBytes));
  // A code ending on the chunk's last byte is left to the next chunk, which sees it in the
  // tail; so a chunk shorter than four bytes never finds a code twice.
  const std::uint32_t last = std::min(kCodeBytes - 1, length - 1);
  for (std::uint32_t i = 0; i <= last; ++i) {
    if (!IsTimingCode(window.data() + i)) continue;
    start = i;
    code = window[i + 3];
    return true;
  }
  return false;
}

void Bt656Parser::Scan(const std::uint8_t* chunk, std::uint32_t length, std::uint32_t position) {
  // A code that ends exactly at the chunk end is found at the start of the next chunk.
  if (length <= kCodeBytes) return;
  const std::uint32_t limit = length - kCodeBytes;
  while (position < limit) {
    // A line is mostly followed directly by its end code: look there before searching.
    const std::uint8_t* hit = chunk + position;
    if (*hit != 0xFF) {
      hit = static_cast<const std::uint8_t*>(std::memchr(hit + 1, 0xFF, limit - position - 1));
      if (hit == nullptr) return;
    }
    const auto at = static_cast<std::uint32_t>(hit - chunk);
    if (!IsTimingCode(hit)) {
      position = at + 1;
      continue;
    }
    position = at + kCodeBytes;
    const std::uint8_t region = hit[3] & 0xF0;
    if (region == 0) continue;
    position += HandleRegion(region, chunk + position, length - position);
  }
}

void Bt656Parser::KeepTail(const std::uint8_t* chunk, std::uint32_t length) {
  if (length >= kCodeBytes) {
    std::memcpy(previous_tail_.data(), chunk + length - kCodeBytes, kCodeBytes);
    return;
  }
  std::memmove(previous_tail_.data(), previous_tail_.data() + length, kCodeBytes - length);
  std::memcpy(previous_tail_.data() + kCodeBytes - length, chunk, length);
}

std::uint32_t Bt656Parser::HandleRegion(std::uint8_t code, const std::uint8_t* data,
                                        std::uint32_t count) {
  switch (code) {
    case kVbiField0:
    case kVbiField1:
      return WriteLine(vbi_writer_, vbi_lock_, code, code == kVbiField1 ? 1 : 0, data, count);
    case kActiveField0:
    case kActiveField1:
      if (IsEmptyLine(data, count)) return 0;
      return WriteLine(video_writer_, video_lock_, code, code == kActiveField1 ? 1 : 0, data,
                       count);
    case kAncillaryContinuation:
      return ContinuePacket(data, count);
    default:
      if (IsEndOfLine(code)) return ScanAncillary(data, count, 0);
      continuation_ = false;
      return 0;
  }
}

std::uint32_t Bt656Parser::WriteLine(LineWriter& writer, std::unique_lock<Mutex>& writer_lock,
                                     std::uint8_t code, std::uint32_t field_id,
                                     const std::uint8_t* data, std::uint32_t count) {
  if (!writer_lock.owns_lock()) writer_lock.lock();
  region_code_ = code;
  return writer.WriteLineBytes(data, count, field_id, continuation_);
}

std::uint32_t Bt656Parser::ScanAncillary(const std::uint8_t* data, std::uint32_t count,
                                         std::uint32_t position) {
  while (position < count) {
    // One byte before the packet's 0x00 is stepped over; anything else ends the scan.
    if (data[position] != 0x00) {
      if (count - position < 2 || data[position] == 0xFF || data[position + 1] != 0x00) {
        return position;
      }
      ++position;
    }
    // A packet that lies whole in the chunk is taken from there.
    const std::uint32_t whole = assembler_.IsEmpty() ? AncillaryAssembler::WholePacketBytes(
                                                           data + position, count - position)
                                                     : 0;
    if (whole != 0) {
      HoldPacket(data + position, whole - AncillaryAssembler::kHeaderBytes);
      continuation_ = false;
      position += whole;
      continue;
    }
    const std::uint32_t consumed = assembler_.Feed(data + position, count - position);
    if (consumed == 0) {
      assembler_.Reset();
      return position;
    }
    if (!assembler_.IsComplete()) {
      // The chunk ended inside the packet.
      continuation_ = true;
      region_code_ = kAncillaryContinuation;
      return position + consumed;
    }
    DispatchPacket();
    continuation_ = false;
    position += consumed;
  }
  return position;
}

std::uint32_t Bt656Parser::ContinuePacket(const std::uint8_t* data, std::uint32_t count) {
  const std::uint32_t consumed = assembler_.Feed(data, count);
  if (consumed == 0) {
    assembler_.Reset();
    continuation_ = false;
    return 0;
  }
  if (!assembler_.IsComplete()) {
    // Still cut: the packet goes on in the next chunk too (the region stays recorded), so that
    // its remainder is not taken for the start of another packet.
    return consumed;
  }
  DispatchPacket();
  continuation_ = false;
  return ScanAncillary(data, count, consumed);
}

void Bt656Parser::DispatchPacket() {
  HoldPacket(assembler_.Packet(), assembler_.PayloadLength());
  assembler_.Reset();
}

void Bt656Parser::HoldPacket(const std::uint8_t* packet, std::uint32_t payload_length) {
  const std::uint8_t did = packet[kDidOffset];
  const bool caption = did == kCaptionDid && (packet[kSdidOffset] & 0x0F) == kCaptionSdid &&
                       payload_length + AncillaryAssembler::kHeaderBytes > kCaptionByteOffset + 1;
  if (!caption && did != kAudioDid) return;
  if (held_count_ == kHeldPackets) FinishWrites();
  HeldPacket& held = held_packets_[held_count_++];
  std::memcpy(held.bytes.data(), packet, AncillaryAssembler::kHeaderBytes + payload_length);
  held.payload_length = payload_length;
}

}  // namespace tvb
