// The completed-transfer list of a stream engine.
#include "streaming/completed_list.h"

#include <mutex>

namespace tvb {

void CompletedList::Put(StreamTransfer& transfer) {
  std::lock_guard guard(lock_);
  if (transfer.on_list) return;
  transfer.next = nullptr;
  transfer.previous = tail_;
  if (tail_ != nullptr) {
    tail_->next = &transfer;
  } else {
    head_ = &transfer;
  }
  tail_ = &transfer;
  transfer.on_list = true;
  if (++length_ == 1) wake_.Set();
}

StreamTransfer* CompletedList::Take() {
  std::lock_guard guard(lock_);
  StreamTransfer* transfer = head_;
  if (transfer == nullptr) {
    // Also forgets a Wake that found nothing to take, so that the next wait blocks.
    wake_.Clear();
    return nullptr;
  }
  head_ = transfer->next;
  if (head_ != nullptr) {
    head_->previous = nullptr;
  } else {
    tail_ = nullptr;
  }
  transfer->next = nullptr;
  transfer->on_list = false;
  if (--length_ == 0) wake_.Clear();
  return transfer;
}

std::uint32_t CompletedList::Length() {
  std::lock_guard guard(lock_);
  return length_;
}

}  // namespace tvb
