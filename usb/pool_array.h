// A fixed-length array in the tagged pool, owned like a unique_ptr: descriptor copies,
// interface lists and the private data copies of requests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <utility>

#include "platform/kernel/pool.h"

namespace tvb {

template <typename T>
class PoolArray {
 public:
  PoolArray() = default;
  ~PoolArray() { Reset(); }
  PoolArray(PoolArray&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  PoolArray& operator=(PoolArray&& other) noexcept {
    if (this != &other) {
      Reset();
      data_ = std::exchange(other.data_, nullptr);
      size_ = std::exchange(other.size_, 0);
    }
    return *this;
  }
  PoolArray(const PoolArray&) = delete;
  PoolArray& operator=(const PoolArray&) = delete;

  // `count` value-initialised elements (zero bytes for plain data); an empty (false) array
  // when the pool refuses. A zero-length array is still a present one.
  static PoolArray Make(std::size_t count, std::uint32_t tag = kDriverPoolTag) {
    PoolArray array;
    if (count > SIZE_MAX / sizeof(T)) return array;
    void* memory = Pool::Allocate(count * sizeof(T), tag);
    if (memory == nullptr) return array;
    array.data_ = static_cast<T*>(memory);
    for (std::size_t i = 0; i < count; ++i) new (array.data_ + i) T();
    array.size_ = count;
    return array;
  }

  explicit operator bool() const { return data_ != nullptr; }
  std::size_t size() const { return size_; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  std::span<T> span() { return {data_, size_}; }
  std::span<const T> span() const { return {data_, size_}; }

  void Reset() {
    if (data_ == nullptr) return;
    for (std::size_t i = size_; i > 0; --i) data_[i - 1].~T();
    Pool::Free(data_);
    data_ = nullptr;
    size_ = 0;
  }

 private:
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace tvb
