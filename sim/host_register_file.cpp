// The bridge's host register file.
#include "sim/host_register_file.h"

#include <bit>

namespace tvb::sim {

std::vector<int> HostRegisterFile::Lanes(std::uint8_t byte_enables, std::size_t count) {
  // Zero enables nothing, and a value above 0xF names a byte beyond the 32-bit register; both are
  // rejected.
  if (byte_enables == 0 || byte_enables > 0xF) return {};
  // Example: enables 0b0110 with two data bytes give lanes {1, 2}; with three data bytes they give
  // nothing, and the request fails.
  if (static_cast<std::size_t>(std::popcount(byte_enables)) != count) return {};
  std::vector<int> lanes;
  for (int lane = 0; lane < 4; ++lane) {
    if (byte_enables & (1 << lane)) lanes.push_back(lane);
  }
  return lanes;
}

bool HostRegisterFile::Write(std::uint16_t address, std::uint8_t byte_enables,
                             std::span<const std::uint8_t> data) {
  const std::vector<int> lanes = Lanes(byte_enables, data.size());
  if (lanes.empty()) return false;
  // The lock is held from Peek to Write so that no other thread writes in between. The mutex is
  // recursive, so Peek and Write can lock it again.
  std::lock_guard guard(mutex_);
  std::uint32_t value = Peek(address);
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    const int shift = 8 * lanes[i];
    // Example: stored 0x11223344, lanes {1, 2} and data {0xAA, 0xBB} give 0x11BBAA44.
    value = (value & ~(0xFFu << shift)) | static_cast<std::uint32_t>(data[i]) << shift;
  }
  // The merged value goes through the write hooks like a whole-register write.
  Write(address, value);
  return true;
}

bool HostRegisterFile::Read(std::uint16_t address, std::uint8_t byte_enables,
                            std::span<std::uint8_t> data) {
  const std::vector<int> lanes = Lanes(byte_enables, data.size());
  if (lanes.empty()) return false;
  // This goes through the read hook, so the enabled bytes are those of the hooked value.
  const std::uint32_t value = Read(address);
  for (std::size_t i = 0; i < lanes.size(); ++i) {
    data[i] = static_cast<std::uint8_t>(value >> (8 * lanes[i]));
  }
  return true;
}

void HostRegisterFile::Write(std::uint16_t address, std::uint32_t value) {
  std::lock_guard guard(mutex_);
  const std::uint32_t old_value = Peek(address);
  std::uint32_t stored = value;
  if (const auto it = write_hooks_.find(address); it != write_hooks_.end()) {
    // Hooks run in the order they were added. Each one gets the previous hook's result as
    // `written`, and every hook gets the same old value.
    for (const WriteHook& hook : it->second) stored = hook(old_value, stored);
  }
  values_[address] = stored;
}

std::uint32_t HostRegisterFile::Read(std::uint16_t address) {
  std::lock_guard guard(mutex_);
  const std::uint32_t stored = Peek(address);
  const auto it = read_hooks_.find(address);
  return it == read_hooks_.end() ? stored : it->second(stored);
}

std::uint32_t HostRegisterFile::Peek(std::uint16_t address) const {
  std::lock_guard guard(mutex_);
  const auto it = values_.find(address);
  // A register never written reads as zero.
  return it == values_.end() ? 0 : it->second;
}

void HostRegisterFile::Poke(std::uint16_t address, std::uint32_t value) {
  std::lock_guard guard(mutex_);
  // Poke bypasses the write hooks.
  values_[address] = value;
}

void HostRegisterFile::SetReadHook(std::uint16_t address, ReadHook hook) {
  std::lock_guard guard(mutex_);
  // Replaces any earlier hook, so an address has at most one read hook.
  read_hooks_[address] = std::move(hook);
}

void HostRegisterFile::AddWriteHook(std::uint16_t address, WriteHook hook) {
  std::lock_guard guard(mutex_);
  // Appended, so every hook added for the address runs.
  write_hooks_[address].push_back(std::move(hook));
}

}  // namespace tvb::sim
