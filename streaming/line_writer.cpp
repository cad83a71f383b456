// Writes the lines of one field, as the timing codes delimit them, into one buffer of a
// capture pin: the raw VBI lines as they stand, and (through VideoFrameWriter) active video.
#include "streaming/line_writer.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace tvb {

LineWriter::LineWriter(std::uint32_t line_length, std::uint32_t lines_per_field)
    : bytes_expected_(line_length),
      line_length_(line_length),
      line_stride_(line_length),
      lines_per_field_(lines_per_field) {}

void LineWriter::AttachPin(FramePin* pin) {
  std::lock_guard guard(lock_);
  pin_ = pin;
  RefreshGeometry();
  current_frame_ = nullptr;
  bytes_expected_ = line_length_;
}

void LineWriter::DetachPin() {
  std::lock_guard guard(lock_);
  pin_ = nullptr;
  current_frame_ = nullptr;
  bytes_expected_ = line_length_;
}

std::uint32_t LineWriter::WriteLineBytes(const std::uint8_t* data, std::uint32_t count,
                                         std::uint32_t field_id, bool& continuation) {
  if (field_id != field_id_) {
    BeginField();
    field_id_ = field_id;
  }
  const std::uint32_t take = std::min(count, bytes_expected_);
  const std::uint32_t written = line_length_ - bytes_expected_;
  bytes_expected_ -= take;
  continuation = bytes_expected_ != 0;

  // Lines beyond the field's line count are skipped without being consumed.
  if (line_index_ >= lines_per_field_) return 0;
  if (current_frame_ == nullptr) return take;

  // The geometry and the frame stay the same from a line's first piece to its last.
  if (written == 0) line_destination_ = LineDestination();
  if (line_destination_ != nullptr) StoreLinePiece(data, written, take);
  if (continuation) return take;

  bytes_expected_ = line_length_;
  ++line_index_;
  if (IsComplete()) {
    current_frame_->DataUsed = current_frame_->FrameExtent;
    pin_->CompleteFrame(field_id);
    current_frame_ = nullptr;
    line_index_ = 0;
  }
  return take;
}

bool LineWriter::AcquireFrameForField() {
  if (current_frame_ != nullptr || pin_ == nullptr) return false;
  current_frame_ = pin_->AcquireFrame();
  if (geometry_stale_.load()) RefreshGeometry();
  return true;
}

void LineWriter::BeginField() {
  AcquireFrameForField();
  line_index_ = 0;
  bytes_expected_ = line_length_;
}

bool LineWriter::LineOffset(std::uint64_t& offset) const {
  offset = std::uint64_t{line_stride_} * line_index_;
  return true;
}

bool LineWriter::IsComplete() const {
  return line_index_ == lines_per_field_;
}

void LineWriter::ApplyGeometry(std::uint32_t lines_per_field) {
  line_stride_ = pin_->GetLineStride();
  line_length_ = pin_->GetLineBytes();
  luma_only_ = pin_->IsLumaOnly();
  lines_per_field_ = lines_per_field;
  geometry_stale_.store(false);
}

void LineWriter::RefreshGeometry() {
  ApplyGeometry(pin_->GetHeight() / 2);
}

std::uint8_t* LineWriter::LineDestination() const {
  std::uint64_t offset = 0;
  if (!LineOffset(offset) || offset + StoredLineBytes() > current_frame_->FrameExtent) {
    return nullptr;
  }
  return current_frame_->Data + offset;
}

void LineWriter::StoreLinePiece(const std::uint8_t* data, std::uint32_t offset,
                                std::uint32_t count) const {
  if (!luma_only_) {
    std::memcpy(line_destination_ + offset, data, count);
    return;
  }
  // UYVY sends U Y0 V Y1: luma sample n is byte 2n + 1 of the line. A piece may start on
  // either byte of a sample pair, as the chunk boundaries fall.
  std::uint8_t* to = line_destination_ + offset / 2;
  const std::uint8_t* from = data + (offset % 2 == 0 ? 1 : 0);
  const std::uint32_t samples = (offset + count) / 2 - offset / 2;
  for (std::uint32_t n = 0; n < samples; ++n) to[n] = from[2 * n];
}

}  // namespace tvb
