// Object bags: a singly linked list of items in pool memory.
#include "platform/ks/object_bag.h"

namespace tvb::ks {

ObjectBag::~ObjectBag() {
  // Each entry is unlinked before it is freed, so head_ never points at freed memory while the
  // list is torn down.
  while (head_ != nullptr) {
    Entry* entry = head_;
    head_ = entry->next;
    FreeItem(*entry);
    Pool::Free(entry);
  }
}

NTSTATUS ObjectBag::Add(void* item, FreeRoutine free) {
  // This is a quick check that avoids allocating for a duplicate; the check under the lock below
  // is what decides.
  if (Contains(item)) return STATUS_SUCCESS;
  // The entry is allocated outside the lock; a racing add of the same item keeps one entry.
  Pool::Ptr<Entry> entry = Pool::Make<Entry>(kObjectBagTag, Entry{item, free, nullptr});
  if (!entry) return STATUS_INSUFFICIENT_RESOURCES;
  std::lock_guard guard(lock_);
  // If another thread added the same item between the two checks, the new entry is never linked,
  // and the list keeps one entry.
  if (ContainsLocked(item)) return STATUS_SUCCESS;
  entry->next = head_;
  // The list takes over the entry, which the destructor or Remove later frees.
  head_ = entry.release();
  return STATUS_SUCCESS;
}

bool ObjectBag::Contains(const void* item) const {
  std::lock_guard guard(lock_);
  return ContainsLocked(item);
}

bool ObjectBag::ContainsLocked(const void* item) const {
  for (const Entry* entry = head_; entry != nullptr; entry = entry->next) {
    if (entry->item == item) return true;
  }
  return false;
}

bool ObjectBag::Remove(void* item, bool free) {
  Entry* found = nullptr;
  {
    std::lock_guard guard(lock_);
    // Walking pointers to links unlinks the head and interior entries in the same way.
    for (Entry** link = &head_; *link != nullptr; link = &(*link)->next) {
      if ((*link)->item == item) {
        found = *link;
        *link = found->next;
        break;
      }
    }
  }
  if (found == nullptr) return false;
  // The item and its entry are freed after the lock is released, so a free routine runs without
  // lock_ held.
  if (free) FreeItem(*found);
  Pool::Free(found);
  return true;
}

std::size_t ObjectBag::size() const {
  std::lock_guard guard(lock_);
  std::size_t count = 0;
  for (const Entry* entry = head_; entry != nullptr; entry = entry->next) ++count;
  return count;
}

void ObjectBag::FreeItem(const Entry& entry) {
  if (entry.free != nullptr) {
    entry.free(entry.item);
  } else {
    // With no routine the item must be pool memory, which is how CopyIntoBag adds its copies.
    Pool::Free(entry.item);
  }
}

}  // namespace tvb::ks
