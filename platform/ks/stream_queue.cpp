// The buffer queue of a pin and the moves of its stream pointers.
#include "platform/ks/stream_queue.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ks/stream_header.h"

namespace tvb::ks {

namespace {

// A frame can go back only once no clone holds it and the leading edge has passed it or it was
// cancelled; a passed frame with clones == 1 stays until Delete drops the count to 0.
bool Finished(const QueuedFrame& frame) {
  return frame.clones == 0 && (frame.passed || frame.cancelled);
}

}  // namespace

// frames_ is declared before edge_position_, so its end() is already valid here; the edge starts
// attached to nothing and waits for the first Submit.
StreamQueue::StreamQueue(Pin& pin, bool output, std::shared_ptr<CompletionQueue> completions)
    : pin_(pin),
      output_(output),
      completions_(std::move(completions)),
      edge_position_(frames_.end()),
      edge_(*this, true) {}

StreamQueue::~StreamQueue() = default;

void StreamQueue::Accept() {
  std::lock_guard guard(lock_);
  accepting_ = true;
}

NTSTATUS StreamQueue::Submit(StreamBuffer& buffer) {
  if (buffer.header.size() < kStreamHeaderSize) return STATUS_INVALID_PARAMETER;
  const StreamHeader header(buffer.header);
  if (header.Size() != buffer.header.size() || header.FrameExtent() > buffer.data.size() ||
      (!output_ && header.DataUsed() > header.FrameExtent())) {
    return STATUS_INVALID_PARAMETER;
  }
  std::lock_guard guard(lock_);
  if (!accepting_) return STATUS_INVALID_DEVICE_STATE;
  frames_.push_back(QueuedFrame{std::move(buffer), 0, false, false});
  buffer = StreamBuffer{};
  // An edge at end() means no buffer waits ahead of it, so the newly queued buffer becomes the
  // edge's buffer.
  if (edge_position_ == frames_.end()) MoveEdgeLocked(std::prev(frames_.end()));
  return STATUS_SUCCESS;
}

void StreamQueue::CancelQueued() {
  std::lock_guard guard(lock_);
  accepting_ = false;
  Frames::iterator next = edge_position_;
  // Only the buffer at the edge can be held: clones are made at the edge or from clones.
  if (next != frames_.end() && (edge_.locked_ || next->clones > 0)) ++next;
  // With A at the edge locked and B, C behind it, B and C are cancelled but still wait behind A,
  // because delivery runs strictly from the front.
  for (Frames::iterator it = next; it != frames_.end(); ++it) it->cancelled = true;
  // The edge moves only when its own buffer was cancelled, skipping the cancelled rest to end(); a
  // held edge buffer keeps the edge in place.
  if (next == edge_position_) MoveEdgeLocked(frames_.end());
  DeliverLocked();
}

void StreamQueue::Close() {
  // The clones are moved out under the lock and freed when this function returns, after the lock
  // is released.
  std::list<Pool::Ptr<StreamPointer>> clones;
  {
    std::lock_guard guard(lock_);
    accepting_ = false;
    clones = std::move(clones_);
    clones_.clear();
    // With every clone count zeroed and every unpassed frame cancelled, each frame is finished, so
    // DeliverLocked below empties the queue.
    for (QueuedFrame& frame : frames_) {
      frame.clones = 0;
      if (!frame.passed) frame.cancelled = true;
    }
    edge_.locked_ = false;
    MoveEdgeLocked(frames_.end());
    DeliverLocked();
  }
  completions_->Close();
}

StreamPointer* StreamQueue::GetLeadingEdge(StreamPointerState state) {
  std::lock_guard guard(lock_);
  if (edge_.frame_ == nullptr) return nullptr;
  if (state == StreamPointerState::kLocked) edge_.locked_ = true;
  return &edge_;
}

StreamPointer* StreamQueue::GetFirstClone() const {
  std::lock_guard guard(lock_);
  return clones_.empty() ? nullptr : clones_.front().get();
}

bool StreamQueue::HasData() const {
  std::lock_guard guard(lock_);
  return edge_.frame_ != nullptr;
}

std::uint64_t StreamQueue::advances() const {
  std::lock_guard guard(lock_);
  return advances_;
}

// *clone is cleared first so that every failure leaves it null; both pool allocations happen
// before the lock is taken.
NTSTATUS StreamQueue::Clone(StreamPointer& source, std::size_t context_size,
                            StreamPointer** clone) {
  *clone = nullptr;
  Pool::Ptr<StreamPointer> created = Pool::Make<StreamPointer>(kStreamPointerTag, *this, false);
  if (!created) return STATUS_INSUFFICIENT_RESOURCES;
  if (context_size > 0) {
    created->owned_context_ = Pool::Allocate(context_size, kStreamPointerTag);
    if (created->owned_context_ == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    created->context_ = created->owned_context_;
  }
  std::lock_guard guard(lock_);
  if (source.frame_ == nullptr) return STATUS_DEVICE_NOT_READY;
  created->Attach(source.frame_, output_);
  // The clone inherits the source's lock state, and the raised count keeps the buffer from
  // finishing while the clone exists.
  created->locked_ = source.locked_;
  ++source.frame_->clones;
  *clone = created.get();
  clones_.push_back(std::move(created));
  return STATUS_SUCCESS;
}

NTSTATUS StreamQueue::Lock(StreamPointer& pointer) {
  std::lock_guard guard(lock_);
  if (pointer.frame_ == nullptr) return STATUS_DEVICE_NOT_READY;
  pointer.locked_ = true;
  return STATUS_SUCCESS;
}

void StreamQueue::Unlock(StreamPointer& pointer) {
  std::lock_guard guard(lock_);
  pointer.locked_ = false;
}

// The buffer is marked passed before the edge moves, and DeliverLocked then returns it only if no
// clone holds it. With A at the edge and B behind it, Advance returns success on B; a second
// Advance passes B and leaves the edge at end(), unlocked, with STATUS_DEVICE_NOT_READY, though B
// still counts in advances_.
NTSTATUS StreamQueue::Advance(StreamPointer& pointer) {
  if (!pointer.leading_edge_) return STATUS_INVALID_DEVICE_REQUEST;
  std::lock_guard guard(lock_);
  if (edge_position_ == frames_.end()) return STATUS_DEVICE_NOT_READY;
  edge_position_->passed = true;
  ++advances_;
  MoveEdgeLocked(std::next(edge_position_));
  DeliverLocked();
  if (edge_.frame_ != nullptr) return STATUS_SUCCESS;
  edge_.locked_ = false;
  return STATUS_DEVICE_NOT_READY;
}

void StreamQueue::Delete(StreamPointer& pointer) {
  if (pointer.leading_edge_) return;
  Pool::Ptr<StreamPointer> deleted;
  // deleted is declared before the guard, so the clone is destroyed only after the mutex is
  // released.
  std::lock_guard guard(lock_);
  const auto it =
      std::find_if(clones_.begin(), clones_.end(),
                   [&](const Pool::Ptr<StreamPointer>& c) { return c.get() == &pointer; });
  if (it == clones_.end()) return;
  deleted = std::move(*it);
  clones_.erase(it);
  --deleted->frame_->clones;
  DeliverLocked();
}

StreamPointer* StreamQueue::NextClone(const StreamPointer& pointer) const {
  std::lock_guard guard(lock_);
  const auto it =
      std::find_if(clones_.begin(), clones_.end(),
                   [&](const Pool::Ptr<StreamPointer>& c) { return c.get() == &pointer; });
  if (it == clones_.end() || std::next(it) == clones_.end()) return nullptr;
  return std::next(it)->get();
}

void StreamQueue::MoveEdgeLocked(Frames::iterator from) {
  while (from != frames_.end() && from->cancelled) ++from;
  edge_position_ = from;
  edge_.Attach(from == frames_.end() ? nullptr : &*from, output_);
}

void StreamQueue::DeliverLocked() {
  // Delivery stops at the first unfinished frame, so a finished frame behind a held one waits;
  // once the front frame's clone is deleted, both go back in order, with cancelled frames marked
  // STATUS_CANCELLED.
  while (!frames_.empty() && Finished(frames_.front())) {
    StreamBuffer buffer = std::move(frames_.front().buffer);
    buffer.status = frames_.front().cancelled ? STATUS_CANCELLED : STATUS_SUCCESS;
    frames_.pop_front();
    completions_->Push(std::move(buffer));
  }
}

}  // namespace tvb::ks
