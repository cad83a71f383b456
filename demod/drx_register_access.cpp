// DRX register access over I2C: header, chunking and the retry over the GPIO-driven bus.
#include "demod/drx_register_access.h"

#include <algorithm>

#include "bridge/i2c_device.h"
#include "drx/drx_types.h"

namespace tvb {

// Packs the wire word into four bytes: bits 0–6 shifted up with bit 0 set, then bits 16–23, then
// bits 24–31 (which hold the flags nibble), then bits 7–14. For address 0x10083 and flags 0, the
// wire word 0x10083 gives {0x07, 0x01, 0x00, 0x01}.
std::array<std::uint8_t, DrxRegisterAccess::kHeaderSize> DrxRegisterAccess::Header(
    std::uint32_t address, std::uint32_t flags) {
  const std::uint32_t wire = address | flags << 28;
  return {static_cast<std::uint8_t>(wire << 1 | 1), static_cast<std::uint8_t>(wire >> 16),
          static_cast<std::uint8_t>(wire >> 24), static_cast<std::uint8_t>(wire >> 7)};
}

// alt_route_ refers to the caller's flag. It is set only for the second attempt and cleared again
// whatever that attempt returns. A first success never touches it.
template <typename Transfer>
bool DrxRegisterAccess::WithRetry(Transfer transfer) {
  if (transfer()) return true;
  alt_route_ = true;
  const bool retried = transfer();
  alt_route_ = false;
  return retried;
}

int DrxRegisterAccess::WriteBlock(std::uint32_t address, std::span<const std::uint8_t> data,
                                  std::uint32_t flags) {
  std::array<std::uint8_t, kHeaderSize + kShortAddressWriteChunk> message;
  while (!data.empty()) {
    // The limit is chosen again for each chunk, because the address advanced by the previous chunk
    // may reach bits outside the short form.
    const std::size_t limit =
        (address & kLongAddressBits) == 0 ? kShortAddressWriteChunk : kWriteChunk;
    const std::size_t size = std::min(limit, data.size());
    const auto header = Header(address, flags);
    std::copy(header.begin(), header.end(), message.begin());
    std::copy_n(data.begin(), size, message.begin() + kHeaderSize);
    const auto length = static_cast<std::uint32_t>(kHeaderSize + size);
    if (!WithRetry([&] { return device_.Write(kAddress, length, message.data()); })) {
      return drx::kError;
    }
    // Addresses count 16-bit words, so a 54-byte chunk moves the next header 27 words on.
    address += static_cast<std::uint32_t>(size / 2);
    data = data.subspan(size);
  }
  return drx::kOk;
}

int DrxRegisterAccess::ReadBlock(std::uint32_t address, std::span<std::uint8_t> data,
                                 std::uint32_t flags) {
  while (!data.empty()) {
    // A 100-byte read takes two header-then-read rounds: 60 bytes at the address, then 40 bytes at
    // the address plus 30.
    const std::size_t size = std::min(kReadChunk, data.size());
    const auto header = Header(address, flags);
    if (!WithRetry([&] { return device_.Write(kAddress, kHeaderSize, header.data()); })) {
      return drx::kError;
    }
    // The device takes a sub-address from the buffer's start for chunked reads; the chip
    // ignores a message shorter than a header, so a cleared buffer sends a harmless byte.
    std::fill_n(data.begin(), size, std::uint8_t{0});
    if (!WithRetry([&] {
          return device_.Read(kAddress, static_cast<std::uint32_t>(size), data.data());
        })) {
      return drx::kError;
    }
    address += static_cast<std::uint32_t>(size / 2);
    data = data.subspan(size);
  }
  return drx::kOk;
}

}  // namespace tvb
