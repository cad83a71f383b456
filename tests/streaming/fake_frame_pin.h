// A capture pin for the parser's tests: real buffers queued by the test, the geometry it sets,
// and a record of every completed frame.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "streaming/frame_pin.h"

namespace tvb {

class FakeFramePin : public FramePin {
 public:
  struct Geometry {
    std::uint32_t line_stride = 1440;
    std::uint32_t line_bytes = 1440;
    std::uint32_t height = 480;
    bool single_field = false;
    bool luma_only = false;
  };
  struct Completed {
    std::uint32_t flags = 0;
    std::uint32_t data_used = 0;
    std::uint32_t frame_extent = 0;
    std::vector<std::uint8_t> data;  // the whole buffer, FrameExtent bytes
  };
  // Bytes that buffers are filled with before the parser writes them.
  static constexpr std::uint8_t kUnwritten = 0xEE;

  // `guard_bytes` of kUnwritten follow each buffer so that an overrun shows without a
  // sanitizer; with 0 the allocation ends exactly at FrameExtent for the address sanitizer.
  FakeFramePin(PinKind kind, Geometry geometry, std::uint32_t guard_bytes = 16);

  // Queues `count` buffers of `frame_extent` bytes, reusing spare buffers of that size.
  void QueueFrames(std::uint32_t count, std::uint32_t frame_extent);
  void SetGeometry(const Geometry& geometry) { geometry_ = geometry; }
  // Starts over with another geometry: every buffer becomes a spare, the record of completed
  // frames is cleared. A fuzz target keeps its pins across inputs this way, since allocating
  // and filling full frame buffers for every input would take most of its time.
  void Reset(const Geometry& geometry);
  // Whether completed frames keep a copy of their buffer (the default); without, buffers are
  // not filled again when reused, only their guard bytes are.
  void set_keep_data(bool keep_data) { keep_data_ = keep_data; }

  PinKind GetPinKind() const override { return kind_; }
  FrameBuffer* AcquireFrame() override;
  void CompleteFrame(std::uint32_t flags) override;
  std::uint32_t GetLineStride() const override { return geometry_.line_stride; }
  std::uint32_t GetLineBytes() const override { return geometry_.line_bytes; }
  std::uint32_t GetHeight() const override { return geometry_.height; }
  bool IsSingleField() const override { return geometry_.single_field; }
  bool IsLumaOnly() const override { return geometry_.luma_only; }

  const std::vector<Completed>& completed() const { return completed_; }
  std::uint32_t acquired() const { return acquired_; }
  // Whether no byte after any buffer's FrameExtent has been written.
  bool GuardsIntact() const { return guards_intact_ && OutstandingGuardsIntact(); }

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> storage;
    std::uint32_t size = 0;  // FrameExtent and the guard bytes
    FrameBuffer header;
  };
  // Spare buffers kept at most; older ones are freed.
  static constexpr std::size_t kMaxSpares = 16;

  Slot TakeSlot(std::uint32_t frame_extent);
  void Recycle(Slot slot);
  bool GuardIntact(const Slot& slot) const;
  bool OutstandingGuardsIntact() const;

  PinKind kind_;
  Geometry geometry_;
  std::uint32_t guard_bytes_;
  std::deque<Slot> queued_;
  std::deque<Slot> outstanding_;
  std::deque<Slot> spares_;
  bool keep_data_ = true;
  std::vector<Completed> completed_;
  std::uint32_t acquired_ = 0;
  bool guards_intact_ = true;
};

}  // namespace tvb
