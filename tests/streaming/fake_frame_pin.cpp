// A capture pin for the parser's tests: real buffers queued by the test, the geometry it sets,
// and a record of every completed frame.
#include "tests/streaming/fake_frame_pin.h"

#include <algorithm>

namespace tvb {

FakeFramePin::FakeFramePin(PinKind kind, Geometry geometry, std::uint32_t guard_bytes)
    : kind_(kind), geometry_(geometry), guard_bytes_(guard_bytes) {}

// Each buffer goes behind those already queued, so AcquireFrame hands them out in the order they
// were queued.
void FakeFramePin::QueueFrames(std::uint32_t count, std::uint32_t frame_extent) {
  for (std::uint32_t i = 0; i < count; ++i) queued_.push_back(TakeSlot(frame_extent));
}

void FakeFramePin::Reset(const Geometry& geometry) {
  geometry_ = geometry;
  // Queued and outstanding slots become spares. Spares are not cleared, and Recycle keeps only
  // kMaxSpares of them, so the oldest are freed first.
  for (std::deque<Slot>* slots : {&queued_, &outstanding_}) {
    for (Slot& slot : *slots) Recycle(std::move(slot));
    slots->clear();
  }
  completed_.clear();
  acquired_ = 0;
  guards_intact_ = true;
}

FakeFramePin::Slot FakeFramePin::TakeSlot(std::uint32_t frame_extent) {
  // A spare is reused only when its size matches exactly. With 16 guard bytes, an extent of 100
  // needs a 116-byte spare.
  const std::uint32_t size = frame_extent + guard_bytes_;
  const auto spare = std::find_if(spares_.begin(), spares_.end(),
                                  [size](const Slot& slot) { return slot.size == size; });
  Slot slot;
  if (spare != spares_.end()) {
    slot = std::move(*spare);
    spares_.erase(spare);
    // With keep_data_, the whole buffer is refilled so that completed copies show untouched bytes
    // as kUnwritten. Without it, only the tail is refilled: bytes 100 to 115 of a 116-byte buffer.
    const std::uint32_t refill = keep_data_ ? size : guard_bytes_;
    std::fill_n(slot.storage.get() + (size - refill), refill, kUnwritten);
  } else {
    // Exactly `size` bytes, so that the address sanitizer sees the first byte beyond.
    slot.storage.reset(new std::uint8_t[size]);
    slot.size = size;
    std::fill_n(slot.storage.get(), size, kUnwritten);
  }
  // The header is cleared so that DataUsed or flags from the buffer's last use do not carry over.
  slot.header = FrameBuffer{};
  slot.header.Data = slot.storage.get();
  slot.header.FrameExtent = frame_extent;
  return slot;
}

void FakeFramePin::Recycle(Slot slot) {
  if (spares_.size() == kMaxSpares) spares_.pop_front();
  spares_.push_back(std::move(slot));
}

FrameBuffer* FakeFramePin::AcquireFrame() {
  if (queued_.empty()) return nullptr;
  // Outstanding slots keep the order in which they were acquired, and CompleteFrame always
  // completes the oldest one.
  outstanding_.push_back(std::move(queued_.front()));
  queued_.pop_front();
  ++acquired_;
  return &outstanding_.back().header;
}

void FakeFramePin::CompleteFrame(std::uint32_t flags) {
  if (outstanding_.empty()) {
    guards_intact_ = false;  // completing a frame never handed out is a fault as well
    return;
  }
  Slot& slot = outstanding_.front();
  // The guard is checked before Recycle, because reuse refills the guard bytes. Once false, it
  // stays false until Reset.
  guards_intact_ = guards_intact_ && GuardIntact(slot);
  const FrameBuffer& header = slot.header;
  // DataUsed is recorded as the parser set it; it is compared to the extent by the caller.
  completed_.push_back(
      {flags, header.DataUsed, header.FrameExtent,
       keep_data_ ? std::vector<std::uint8_t>(header.Data, header.Data + header.FrameExtent)
                  : std::vector<std::uint8_t>()});
  Recycle(std::move(slot));
  outstanding_.pop_front();
}

bool FakeFramePin::GuardIntact(const Slot& slot) const {
  // With guard_bytes_ 0 the range is empty, so the check passes.
  const std::uint8_t* guard = slot.storage.get() + slot.header.FrameExtent;
  return std::all_of(guard, guard + guard_bytes_, [](std::uint8_t b) { return b == kUnwritten; });
}

// Buffers still held by the parser have not passed through CompleteFrame, so their guards are
// checked when this is queried.
bool FakeFramePin::OutstandingGuardsIntact() const {
  return std::all_of(outstanding_.begin(), outstanding_.end(),
                     [this](const Slot& slot) { return GuardIntact(slot); });
}

}  // namespace tvb
