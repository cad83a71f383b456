// Field access of the paged DVB-T demodulators.
#include "demod/paged_field_demodulator.h"

#include <algorithm>
#include <array>

#include "bridge/demod_reset.h"

namespace tvb {

namespace {

constexpr std::uint8_t kPageRegister = 0x00;
// The widest field spans four registers.
constexpr std::size_t kMaxFieldBytes = 4;
// The chips take at most 8 data bytes per message.
constexpr std::size_t kMaxChunk = 8;

// The number of registers a field spans from its start register, by its top bit: msb 7 gives 1,
// msb 8 gives 2, msb 31 gives kMaxFieldBytes (4).
std::size_t BytesOf(std::uint8_t msb) {
  return msb / 8u + 1u;
}

// Bits lsb..msb set. It is built in 64 bits so that a full 32-bit field can shift 1 by 32: msb 11,
// lsb 4 gives 0xFF0.
std::uint64_t Mask(std::uint8_t msb, std::uint8_t lsb) {
  return ((std::uint64_t{1} << (msb - lsb + 1)) - 1) << lsb;
}

// Joins the register bytes into one word, each byte shifting the earlier ones up. {0x12, 0x34}
// gives 0x1234 most-significant-first and 0x3412 least-significant-first, which takes the bytes
// from the end.
std::uint64_t Assemble(std::span<const std::uint8_t> bytes,
                       PagedFieldDemodulator::ByteOrder order) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at =
        order == PagedFieldDemodulator::ByteOrder::kMostSignificantFirst ? i : bytes.size() - 1 - i;
    word = word << 8 | bytes[at];
  }
  return word;
}

// Inverse of Assemble for the same order: the word's low byte goes to the last byte
// most-significant-first, and to the first byte otherwise.
void Split(std::uint64_t word, std::span<std::uint8_t> bytes,
           PagedFieldDemodulator::ByteOrder order) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t at =
        order == PagedFieldDemodulator::ByteOrder::kMostSignificantFirst ? bytes.size() - 1 - i : i;
    bytes[at] = static_cast<std::uint8_t>(word >> (8 * i));
  }
}

}  // namespace

PagedFieldDemodulator::PagedFieldDemodulator(const DemodParts& parts, const ChipLayout& layout)
    : DemodDriver(parts), layout_(layout) {}

std::uint32_t PagedFieldDemodulator::GetSignalStrength() {
  return GetSignalQuality();
}

std::uint32_t PagedFieldDemodulator::Stop() {
  DemodResetHold(gpio(), wiring().DemodResetPinB);
  // page_ is left as it is; SelectPage rewrites the page before every field access anyway.
  acquired_ = false;
  return 1;
}

std::uint32_t PagedFieldDemodulator::SetModulation(std::uint32_t, std::uint32_t) {
  return 1;
}

// Linear search of the field map. The first entry with the number wins; an unknown number gives
// null, which WriteField and ReadField turn into failure.
const PagedFieldDemodulator::Field* PagedFieldDemodulator::Find(std::uint8_t number) const {
  const auto found = std::find_if(layout_.fields.begin(), layout_.fields.end(),
                                  [number](const Field& field) { return field.number == number; });
  return found == layout_.fields.end() ? nullptr : &*found;
}

void PagedFieldDemodulator::SelectPage(std::uint8_t page) {
  // Recorded before the bus check, so SelectedPage follows the last request even without a bus.
  page_ = page;
  if (i2c() == nullptr) return;
  const std::uint8_t message[] = {kPageRegister, page};
  i2c()->Write(layout_.address, sizeof message, message);
}

bool PagedFieldDemodulator::WriteField(std::uint8_t number, std::uint32_t value) {
  const Field* field = Find(number);
  if (field == nullptr) return false;
  // The page goes first because the register transfers act on the selected page. Fields written
  // before a failing one in WriteFields stay written.
  SelectPage(field->page);
  return WriteBits(field->reg, field->msb, field->lsb, value);
}

bool PagedFieldDemodulator::WriteFields(std::span<const FieldValue> list) {
  for (const FieldValue& write : list) {
    if (!WriteField(write.field, write.value)) return false;
  }
  return true;
}

std::optional<std::uint32_t> PagedFieldDemodulator::ReadField(std::uint8_t number) {
  const Field* field = Find(number);
  if (field == nullptr) return std::nullopt;
  SelectPage(field->page);
  std::array<std::uint8_t, kMaxFieldBytes> buffer{};
  const std::span<std::uint8_t> bytes(buffer.data(), BytesOf(field->msb));
  if (!ReadRegisters(field->reg, bytes)) return std::nullopt;
  const std::uint64_t word = Assemble(bytes, layout_.order);
  // msb 11, lsb 4 over bytes {0x12, 0x34} most-significant-first gives (0x1234 & 0xFF0) >> 4 =
  // 0x23.
  return static_cast<std::uint32_t>((word & Mask(field->msb, field->lsb)) >> field->lsb);
}

bool PagedFieldDemodulator::WriteBits(std::uint8_t reg, std::uint8_t msb, std::uint8_t lsb,
                                      std::uint32_t value) {
  std::array<std::uint8_t, kMaxFieldBytes> buffer{};
  const std::span<std::uint8_t> bytes(buffer.data(), BytesOf(msb));
  // Read-modify-write: nothing is written when the read is refused.
  if (!ReadRegisters(reg, bytes)) return false;
  const std::uint64_t mask = Mask(msb, lsb);
  // Value bits above the field's width are dropped, and bits outside lsb..msb keep what was read:
  // 0x1FF into msb 11, lsb 4 over 0x1234 gives 0x1FF4.
  const std::uint64_t word =
      (Assemble(bytes, layout_.order) & ~mask) | ((std::uint64_t{value} << lsb) & mask);
  Split(word, bytes, layout_.order);
  return WriteRegisters(reg, bytes);
}

void PagedFieldDemodulator::ReadInChunks(std::uint8_t reg, std::span<std::uint8_t> data,
                                         std::size_t chunk) {
  if (i2c() == nullptr) {
    // Without a bus the caller gets zeros.
    std::fill(data.begin(), data.end(), std::uint8_t{0});
    return;
  }
  for (std::size_t done = 0; done < data.size(); done += chunk) {
    // Each read addresses its own chunk with the 8-bit sub-address reg + done. For example, 10
    // bytes with chunk 4 become reads of 4, 4 and 2 bytes at reg, reg + 4 and reg + 8.
    const auto sub = static_cast<std::uint8_t>(reg + done);
    const std::size_t length = std::min(chunk, data.size() - done);
    i2c()->ReadRegister(layout_.address, 1, &sub, static_cast<std::uint32_t>(length),
                        data.data() + done);
  }
}

void PagedFieldDemodulator::WriteInChunks(std::uint8_t reg, std::span<const std::uint8_t> data,
                                          std::size_t chunk) {
  if (i2c() == nullptr) return;
  std::array<std::uint8_t, 1 + kMaxChunk> message{};
  // Clamped so that one chunk plus its leading sub-address byte fits the 9-byte message.
  chunk = std::min(chunk, kMaxChunk);
  for (std::size_t done = 0; done < data.size(); done += chunk) {
    const std::size_t length = std::min(chunk, data.size() - done);
    message[0] = static_cast<std::uint8_t>(reg + done);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(done), length, message.begin() + 1);
    i2c()->Write(layout_.address, static_cast<std::uint32_t>(length + 1), message.data());
  }
}

}  // namespace tvb
