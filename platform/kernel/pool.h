// The tagged non-paged pool: allocation by tag, outstanding allocations counted per tag, and
// injected failures so that every "allocation failed" path can be driven by a test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

namespace tvb {

// Pool tags read as their four characters in a memory dump: PoolTag("Kbrg").
constexpr std::uint32_t PoolTag(const char (&text)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])) << 24;
}

// Every allocation of the driver carries this tag.
inline constexpr std::uint32_t kDriverPoolTag = PoolTag("Kbrg");

class Pool {
 public:
  // Zero-filled memory, or nullptr when the allocation fails (injected or real).
  static void* Allocate(std::size_t bytes, std::uint32_t tag = kDriverPoolTag);
  static void Free(void* memory);

  static std::size_t Outstanding(std::uint32_t tag = kDriverPoolTag);
  // Allocations attempted since the last ResetFaults, failed ones included.
  static std::uint64_t Attempts();

  // Fault injection, counted from the last ResetFaults: fail only the nth attempt (1-based),
  // or every attempt from the nth on. Setting one rule replaces the other.
  static void FailNth(std::uint64_t n);
  static void FailFrom(std::uint64_t n);
  static void ResetFaults();

  // Objects in pool memory, owned by a unique_ptr that frees them to the pool.
  struct Deleter {
    template <typename T>
    void operator()(T* object) const {
      object->~T();
      Pool::Free(object);
    }
  };
  template <typename T>
  using Ptr = std::unique_ptr<T, Deleter>;

  // Constructs a T in pool memory; an empty pointer when the allocation fails.
  template <typename T, typename... Args>
  static Ptr<T> Make(std::uint32_t tag, Args&&... args) {
    void* memory = Allocate(sizeof(T), tag);
    if (memory == nullptr) return Ptr<T>();
    return Ptr<T>(new (memory) T(std::forward<Args>(args)...));
  }
};

}  // namespace tvb
