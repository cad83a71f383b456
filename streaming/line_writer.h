// Writes the lines of one field, as the timing codes delimit them, into one buffer of a
// capture pin: the raw VBI lines as they stand, and (through VideoFrameWriter) active video.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/kernel/mutex.h"
#include "streaming/frame_pin.h"

namespace tvb {

class LineWriter {
 public:
  // The geometry used until a pin reports its own.
  LineWriter(std::uint32_t line_length, std::uint32_t lines_per_field);
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  virtual ~LineWriter() = default;

  void AttachPin(FramePin* pin);
  void DetachPin();
  // The pin's format changed: the next field that takes a new buffer reads the geometry again.
  void MarkGeometryStale() { geometry_stale_.store(true); }

  // The writer's lock. The parser holds it over all the line pieces of one chunk, so that a
  // chunk costs one acquisition rather than one per piece.
  Mutex& lock() { return lock_; }

  // Writes up to the rest of the current line from `data` for field `field_id` (0 or 1); the
  // caller holds lock(). Returns the bytes consumed; `continuation` tells whether the line goes
  // on in the next chunk.
  std::uint32_t WriteLineBytes(const std::uint8_t* data, std::uint32_t count,
                               std::uint32_t field_id, bool& continuation);

 protected:
  static constexpr std::uint32_t kNoField = 3;

  // Called when the field id changes: takes a buffer if none is held and restarts the line
  // count. A buffer already held stays, so an incomplete field is overwritten by the next.
  virtual void BeginField();
  // The offset in the current frame of the current line's first byte; false when the line is
  // not stored.
  virtual bool LineOffset(std::uint64_t& offset) const;
  // Whether the current frame is complete after the line just finished.
  virtual bool IsComplete() const;
  // Reads the line stride, line length and lines per field from the pin.
  virtual void RefreshGeometry();

  // Takes a buffer when none is held and a pin is attached, reading the geometry first if it
  // is stale; returns whether it tried.
  bool AcquireFrameForField();
  // Stores line stride and line length from the pin and the given lines per field.
  void ApplyGeometry(std::uint32_t lines_per_field);
  // Where the current line's first byte goes, or nullptr when the line is dropped: a line that
  // would end beyond the frame's extent is dropped.
  std::uint8_t* LineDestination() const;
  // Stores `count` bytes that start at byte `offset` of the line as sent.
  void StoreLinePiece(const std::uint8_t* data, std::uint32_t offset, std::uint32_t count) const;
  // The bytes of a line in the frame.
  std::uint32_t StoredLineBytes() const { return luma_only_ ? line_length_ / 2 : line_length_; }

  FrameBuffer* current_frame_ = nullptr;
  // The current line's place in the current frame, found at its first piece; nullptr when the
  // line is dropped.
  std::uint8_t* line_destination_ = nullptr;
  std::uint32_t line_index_ = 0;
  std::uint32_t bytes_expected_;
  std::uint32_t line_length_;
  std::uint32_t line_stride_;
  std::uint32_t lines_per_field_;
  std::uint32_t field_id_ = kNoField;
  // Only the luma samples of each UYVY line are stored (Y8).
  bool luma_only_ = false;
  FramePin* pin_ = nullptr;
  Mutex lock_{LockClass::kSinkLock};
  std::atomic<bool> geometry_stale_{false};
};

}  // namespace tvb
