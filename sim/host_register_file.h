// The bridge's host registers: 32-bit registers addressed by a 16-bit number, reached by
// vendor requests 12 (write) and 13 (read) with byte enables. Register 0x00 holds the strap
// value. Registers without behaviour hold what was written; models attach behaviour per
// address: a read hook decides the value the host sees, write hooks decide what is stored
// (and may act on it). Thread-safe; hooks run with the file's lock held and must not block.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace tvb::sim {

class HostRegisterFile {
 public:
  static constexpr std::uint16_t kStrapRegister = 0x00;

  // Returns the value the host reads, given the stored one.
  using ReadHook = std::function<std::uint32_t(std::uint32_t stored)>;
  // Returns the value to store, given the old one and the one written (byte enables merged).
  using WriteHook = std::function<std::uint32_t(std::uint32_t old_value, std::uint32_t written)>;

  // Host accesses with byte enables (bit n: byte n of the register); the data bytes are the
  // enabled bytes, least significant first. False when the enables and the byte count do not
  // agree (the bridge stalls such a request).
  bool Write(std::uint16_t address, std::uint8_t byte_enables, std::span<const std::uint8_t> data);
  bool Read(std::uint16_t address, std::uint8_t byte_enables, std::span<std::uint8_t> data);
  // Whole-register host accesses, through the hooks.
  void Write(std::uint16_t address, std::uint32_t value);
  std::uint32_t Read(std::uint16_t address);

  // The stored value, without hooks: for models and tests.
  std::uint32_t Peek(std::uint16_t address) const;
  void Poke(std::uint16_t address, std::uint32_t value);

  void SetReadHook(std::uint16_t address, ReadHook hook);
  void AddWriteHook(std::uint16_t address, WriteHook hook);

 private:
  // The byte lanes of the enables, lowest first; empty when they do not match `count`.
  static std::vector<int> Lanes(std::uint8_t byte_enables, std::size_t count);

  mutable std::recursive_mutex mutex_;
  std::map<std::uint16_t, std::uint32_t> values_;
  std::map<std::uint16_t, ReadHook> read_hooks_;
  std::map<std::uint16_t, std::vector<WriteHook>> write_hooks_;
};

}  // namespace tvb::sim
