// Paged registers, the page register and the reset line of the virtual COFDM demodulators.
#include "sim/paged_register_chip.h"

namespace tvb::sim {

namespace {

// Register 0x00 of every page is the page selector and is never stored: writes change page_ and
// reads return it.
constexpr std::uint8_t kPageRegister = 0x00;

}  // namespace

PagedRegisterChip::PagedRegisterChip(const Reception& reception, DemodulatedStream& output,
                                     std::uint8_t pages, std::uint8_t first_read_only,
                                     ByteOrder order)
    : reception_(reception),
      output_(output),
      first_read_only_(first_read_only),
      order_(order),
      pages_(pages) {}

bool PagedRegisterChip::Start(bool read) {
  std::lock_guard guard(mutex_);
  // Held in reset, the chip acknowledges nothing. A write clears addressed_ so its first byte
  // names the register, while a read keeps the register the last write named.
  if (held_) return false;
  if (!read) addressed_ = false;
  return true;
}

bool PagedRegisterChip::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (const std::uint8_t byte : bytes) {
    if (!addressed_) {
      register_ = byte;
      addressed_ = true;
      continue;
    }
    // register_ is 8-bit, so a long write wraps from 0xFF to 0x00 and then reaches the page
    // register.
    const std::uint8_t reg = register_++;
    if (reg == kPageRegister) {
      // A page number beyond the last page is ignored.
      if (byte < pages_.size()) page_ = byte;
      continue;
    }
    // Read-only pages drop the data, but register_ still advances.
    if (page_ >= first_read_only_) continue;
    pages_[page_][reg] = byte;
    Written(page_, reg);
  }
  return true;
}

void PagedRegisterChip::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Read never advances register_, so each read message starts again at the register the last
    // write named.
    const auto reg = static_cast<std::uint8_t>(register_ + i);
    if (reg == kPageRegister) {
      bytes[i] = page_;
      continue;
    }
    bytes[i] = Status(page_, reg).value_or(pages_[page_][reg]);
  }
}

void PagedRegisterChip::HoldInReset(bool held) {
  std::lock_guard guard(mutex_);
  if (held == held_) return;
  held_ = held;
  // Only entering reset has effects; releasing the line just resumes acknowledging.
  if (!held) return;
  output_.Unlock();
  for (auto& page : pages_) page.fill(0);
  page_ = 0;
}

std::uint8_t PagedRegisterChip::Register(std::uint8_t page, std::uint8_t reg) const {
  std::lock_guard guard(mutex_);
  return page < pages_.size() ? pages_[page][reg] : 0;
}

std::uint32_t PagedRegisterChip::Bits(std::uint8_t page, std::uint8_t reg, std::uint8_t msb,
                                      std::uint8_t lsb) const {
  // Example: msb 11, lsb 4 spans 2 registers. Most significant first, with 0x20 = 0xAB and 0x21 =
  // 0xCD, the word is 0xABCD, and (0xABCD >> 4) & 0xFF = 0xBC.
  const std::size_t length = msb / 8u + 1u;
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const std::size_t at = order_ == ByteOrder::kMostSignificantFirst ? i : length - 1 - i;
    word = word << 8 | pages_[page][static_cast<std::uint8_t>(reg + at)];
  }
  const std::uint64_t mask = (std::uint64_t{1} << (msb - lsb + 1)) - 1;
  return static_cast<std::uint32_t>((word >> lsb) & mask);
}

std::uint8_t PagedRegisterChip::ByteOf(std::uint32_t value, std::size_t index,
                                       std::size_t length) const {
  // The inverse of Bits' byte order: for 0xABCD over 2 registers, index 0 is 0xAB most significant
  // first and 0xCD least significant first.
  const std::size_t shift = order_ == ByteOrder::kMostSignificantFirst ? length - 1 - index : index;
  return static_cast<std::uint8_t>(value >> (8 * shift));
}

}  // namespace tvb::sim
