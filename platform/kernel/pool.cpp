// The tagged pool: each block carries a small header with its tag, so that Free can count it
// back against the right tag; all bookkeeping sits behind one lock.
#include "platform/kernel/pool.h"

#include <cassert>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

namespace tvb {

namespace {

// Marks a live block; cleared on Free so that a double free or a foreign pointer is caught.
constexpr std::uint32_t kLiveMagic = 0x4C6F6F50;  // "Pool"

// Sized and aligned like max_align_t so that the caller's block behind it is aligned for any type.
struct alignas(std::max_align_t) BlockHeader {
  std::uint32_t magic;
  std::uint32_t tag;
};

// The failure rule in force: fail attempt fail_nth only, or every attempt from fail_from on
// (0 = rule not set). Setting one rule clears the other.
struct PoolState {
  std::mutex lock;
  std::map<std::uint32_t, std::size_t> outstanding;
  std::uint64_t attempts = 0;
  std::uint64_t fail_nth = 0;
  std::uint64_t fail_from = 0;
};

PoolState& State() {
  static PoolState state;
  return state;
}

// Counts the attempt and says whether the injected rule fails it.
bool CountAttemptAndCheckFault() {
  PoolState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  const std::uint64_t attempt = ++state.attempts;
  if (state.fail_nth != 0 && attempt == state.fail_nth) return true;
  return state.fail_from != 0 && attempt >= state.fail_from;
}

}  // namespace

void* Pool::Allocate(std::size_t bytes, std::uint32_t tag) {
  if (CountAttemptAndCheckFault()) return nullptr;
  if (bytes > std::numeric_limits<std::size_t>::max() - sizeof(BlockHeader)) return nullptr;

  // calloc gives zero-filled memory aligned for any fundamental type, like the header needs.
  void* raw = std::calloc(1, sizeof(BlockHeader) + bytes);
  if (raw == nullptr) return nullptr;
  auto* header = static_cast<BlockHeader*>(raw);
  header->magic = kLiveMagic;
  header->tag = tag;
  {
    PoolState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.outstanding[tag];
  }
  return header + 1;
}

void Pool::Free(void* memory) {
  if (memory == nullptr) return;
  BlockHeader* header = static_cast<BlockHeader*>(memory) - 1;
  assert(header->magic == kLiveMagic && "Pool::Free of a block not from the pool or freed twice");
  header->magic = 0;
  {
    PoolState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    std::size_t& count = state.outstanding[header->tag];
    assert(count > 0);
    --count;
  }
  std::free(header);
}

std::size_t Pool::Outstanding(std::uint32_t tag) {
  PoolState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  const auto found = state.outstanding.find(tag);
  return found == state.outstanding.end() ? 0 : found->second;
}

std::uint64_t Pool::Attempts() {
  PoolState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.attempts;
}

void Pool::FailNth(std::uint64_t n) {
  PoolState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.fail_nth = n;
  state.fail_from = 0;
}

void Pool::FailFrom(std::uint64_t n) {
  PoolState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.fail_from = n;
  state.fail_nth = 0;
}

void Pool::ResetFaults() {
  PoolState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.attempts = 0;
  state.fail_nth = 0;
  state.fail_from = 0;
}

}  // namespace tvb
