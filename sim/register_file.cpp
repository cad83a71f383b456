// A register-file I2C slave with byte-addressed access to 1- or 4-byte registers.
#include "sim/register_file.h"

#include <utility>

namespace tvb::sim {

// Keeps register values in a map keyed by each register's first byte address, so unwritten
// registers read as 0. A write message first builds the byte pointer from its leading address
// bytes, then either hands the rest to a data port set at that pointer or merges the bytes into
// registers lane by lane, running write hooks before storing. A read goes on from the pointer,
// passing each register through its read hook. Each public call after construction holds the one
// mutex throughout, hooks and port sinks included.
RegisterFile::RegisterFile(std::size_t address_bytes, std::size_t register_bytes)
    : address_bytes_(address_bytes), register_bytes_(register_bytes) {}

bool RegisterFile::Start(bool read) {
  std::lock_guard guard(mutex_);
  // Only a write resets the address count, so a read message goes on from the pointer an earlier
  // write left.
  if (!read) address_received_ = 0;
  return true;
}

bool RegisterFile::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  std::size_t next = 0;
  // The register address leads the message, least significant byte first.
  for (; next < bytes.size() && address_received_ < address_bytes_; ++next) {
    // The first address byte replaces the old pointer and later ones are ORed in higher: with two
    // address bytes, 0x34 then 0x12 give 0x1234.
    const std::uint32_t low = address_received_ == 0 ? 0 : pointer_;
    pointer_ = static_cast<std::uint16_t>(low | bytes[next] << (8 * address_received_));
    ++address_received_;
  }

  // Registers touched by this request in order, with the bytes merged into their values.
  std::vector<std::pair<std::uint16_t, std::uint32_t>> touched;
  std::vector<std::uint8_t> port_bytes;
  // The port is looked up once, at the pointer the address left; it then takes all the message's
  // data bytes while the pointer stays put.
  const auto port = ports_.find(pointer_);
  for (; next < bytes.size(); ++next) {
    if (port != ports_.end()) {
      port_bytes.push_back(bytes[next]);
      continue;
    }
    const std::uint16_t reg = RegisterOf(pointer_);
    // A register's entry starts from its stored value, so writing one lane keeps the others: with
    // 4-byte registers, pointer 0x102 changes bits 23..16 of register 0x100.
    if (touched.empty() || touched.back().first != reg) touched.emplace_back(reg, Stored(reg));
    const unsigned shift = 8 * LaneOf(pointer_);
    std::uint32_t& value = touched.back().second;
    value = (value & ~(0xFFu << shift)) | static_cast<std::uint32_t>(bytes[next]) << shift;
    pointer_ = Advance(pointer_);
  }
  if (!port_bytes.empty()) port->second(port_bytes);

  for (auto& [reg, written] : touched) {
    const std::uint32_t old_value = Stored(reg);
    std::uint32_t stored = written;
    // Hooks run in the order added, each given the old value and the previous hook's result; the
    // last result is stored.
    if (const auto it = write_hooks_.find(reg); it != write_hooks_.end()) {
      for (const WriteHook& hook : it->second) stored = hook(old_value, stored);
    }
    values_[reg] = stored;
  }
  return true;
}

void RegisterFile::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  // Each register's read hook runs once per request, however many of its bytes are read.
  std::map<std::uint16_t, std::uint32_t> seen;
  for (std::uint8_t& byte : bytes) {
    const std::uint16_t reg = RegisterOf(pointer_);
    auto it = seen.find(reg);
    if (it == seen.end()) {
      const auto hook = read_hooks_.find(reg);
      const std::uint32_t stored = Stored(reg);
      it = seen.emplace(reg, hook == read_hooks_.end() ? stored : hook->second(stored)).first;
    }
    byte = static_cast<std::uint8_t>(it->second >> (8 * LaneOf(pointer_)));
    pointer_ = Advance(pointer_);
  }
}

std::uint32_t RegisterFile::Peek(std::uint16_t address) const {
  std::lock_guard guard(mutex_);
  return Stored(RegisterOf(address));
}

void RegisterFile::Poke(std::uint16_t address, std::uint32_t value) {
  std::lock_guard guard(mutex_);
  values_[RegisterOf(address)] = value;
}

void RegisterFile::SetReadHook(std::uint16_t address, ReadHook hook) {
  std::lock_guard guard(mutex_);
  read_hooks_[RegisterOf(address)] = std::move(hook);
}

void RegisterFile::AddWriteHook(std::uint16_t address, WriteHook hook) {
  std::lock_guard guard(mutex_);
  write_hooks_[RegisterOf(address)].push_back(std::move(hook));
}

void RegisterFile::SetDataPort(std::uint16_t address, PortSink sink) {
  std::lock_guard guard(mutex_);
  ports_[address] = std::move(sink);
}

std::uint16_t RegisterFile::RegisterOf(std::uint16_t address) const {
  return static_cast<std::uint16_t>(address & ~(register_bytes_ - 1));
}

unsigned RegisterFile::LaneOf(std::uint16_t address) const {
  return static_cast<unsigned>(address & (register_bytes_ - 1));
}

std::uint32_t RegisterFile::Stored(std::uint16_t reg) const {
  const auto it = values_.find(reg);
  return it == values_.end() ? 0 : it->second;
}

std::uint16_t RegisterFile::Advance(std::uint16_t address) const {
  // The pointer wraps within the block's address space.
  const std::uint32_t size = 1u << (8 * address_bytes_);
  return static_cast<std::uint16_t>((address + 1u) % size);
}

}  // namespace tvb::sim
