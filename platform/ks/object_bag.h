// Object bags: memory that belongs to a framework object (device, factory, filter) and is freed
// with it, plus the copy-on-write edits of descriptor data that live in such a bag.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <span>
#include <type_traits>

#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"

namespace tvb::ks {

// The bag's own bookkeeping is pool memory under this tag, so that its failures can be injected.
inline constexpr std::uint32_t kObjectBagTag = PoolTag("KSob");

class ObjectBag {
 public:
  // Frees an item; none means the item is pool memory and goes back to the pool.
  using FreeRoutine = void (*)(void* item);

  ObjectBag() = default;
  ObjectBag(const ObjectBag&) = delete;
  ObjectBag& operator=(const ObjectBag&) = delete;
  // Frees every item still in the bag, newest first.
  ~ObjectBag();

  // Adding an item that is already in the bag changes nothing. STATUS_INSUFFICIENT_RESOURCES
  // when the bag's entry cannot be allocated (the item then still belongs to the caller).
  NTSTATUS Add(void* item, FreeRoutine free = nullptr);
  bool Contains(const void* item) const;
  // Takes the item out of the bag, freeing it when asked; false when it was not in the bag.
  bool Remove(void* item, bool free);
  std::size_t size() const;

  // Copy-on-write edit of descriptor data owned by this bag's object: unless `pointer` already
  // points into this bag, the pointed-to object is copied into pool memory (tag `tag`) that
  // goes into the bag, and `pointer` is redirected to the copy. The first edit copies, later
  // ones change the copy; the original stays as it was. On failure nothing changes.
  template <typename T>
  NTSTATUS Edit(const T*& pointer, T** writable, std::uint32_t tag = kDriverPoolTag) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (pointer != nullptr && Contains(pointer)) {
      *writable = const_cast<T*>(pointer);
      return STATUS_SUCCESS;
    }
    T* copy = nullptr;
    const NTSTATUS status = CopyIntoBag(pointer, 1, tag, &copy);
    if (!NT_SUCCESS(status)) return status;
    pointer = copy;
    *writable = copy;
    return STATUS_SUCCESS;
  }

  // The same for an array (a descriptor's pin, medium or data-range list).
  template <typename T>
  NTSTATUS EditArray(std::span<const T>& array, std::span<T>* writable,
                     std::uint32_t tag = kDriverPoolTag) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    if (array.empty() || Contains(array.data())) {
      *writable = std::span<T>(const_cast<T*>(array.data()), array.size());
      return STATUS_SUCCESS;
    }
    T* copy = nullptr;
    const NTSTATUS status = CopyIntoBag(array.data(), array.size(), tag, &copy);
    if (!NT_SUCCESS(status)) return status;
    array = std::span<const T>(copy, array.size());
    *writable = std::span<T>(copy, array.size());
    return STATUS_SUCCESS;
  }

 private:
  struct Entry {
    void* item;
    FreeRoutine free;
    Entry* next;
  };

  // Copies `count` objects (value-initialized ones when `source` is null) into pool memory
  // that joins the bag.
  template <typename T>
  NTSTATUS CopyIntoBag(const T* source, std::size_t count, std::uint32_t tag, T** copy) {
    void* memory = Pool::Allocate(sizeof(T) * count, tag);
    if (memory == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    T* objects = static_cast<T*>(memory);
    for (std::size_t i = 0; i < count; ++i) {
      if (source != nullptr) {
        new (objects + i) T(source[i]);
      } else {
        new (objects + i) T();
      }
    }
    const NTSTATUS status = Add(memory);
    if (!NT_SUCCESS(status)) {
      Pool::Free(memory);
      return status;
    }
    *copy = objects;
    return STATUS_SUCCESS;
  }

  bool ContainsLocked(const void* item) const;
  static void FreeItem(const Entry& entry);

  mutable std::mutex lock_;
  Entry* head_ = nullptr;  // newest first
};

}  // namespace tvb::ks
