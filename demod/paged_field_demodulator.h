// The common part of the DVB-T demodulators of front-end types 2 and 3: chips with 8-bit
// registers in pages that register 0x00 selects, programmed through numbered bit fields. A
// field map turns a field number into a page, a start register and a bit range; a field of
// msb..lsb spans msb / 8 + 1 registers, assembled in the chip's byte order. Writing a field
// reads its registers, replaces its bits and writes the registers back. How registers move
// over I2C (chunk sizes, read-only pages) is the chip's: the subclass supplies it. Both
// chips find the constellation themselves (SetModulation is ignored) and are held in reset
// through demodulator reset line B when stopped; the tuner's re-initialization for
// digital reception pulses that line, and every Acquire programs the chip completely again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "demod/demod_driver.h"

namespace tvb {

class PagedFieldDemodulator : public DemodDriver {
 public:
  enum class ByteOrder : std::uint8_t { kMostSignificantFirst, kLeastSignificantFirst };

  // One entry of a field map: bits lsb..msb of the word at `reg` of `page`.
  struct Field {
    std::uint8_t number;
    std::uint8_t page;
    std::uint8_t reg;
    std::uint8_t msb;
    std::uint8_t lsb;
  };

  // A field and the value a programming list writes into it.
  struct FieldValue {
    std::uint8_t field;
    std::uint32_t value;
  };

  // How the driver reaches the chip: its 8-bit bus address, byte order and field map.
  struct ChipLayout {
    std::uint8_t address;
    ByteOrder order;
    std::span<const Field> fields;
  };

  // Slot 4 reports the same measure as slot 3.
  std::uint32_t GetSignalStrength() override;
  // Slot 6: holds the chip in reset on line B and forgets the acquisition; 1.
  std::uint32_t Stop() override;
  // Slot 9: these chips find the constellation themselves; nothing is stored; 1.
  std::uint32_t SetModulation(std::uint32_t modulation, std::uint32_t symbol_rate) override;

  bool Acquired() const { return acquired_; }

 protected:
  PagedFieldDemodulator(const DemodParts& parts, const ChipLayout& layout);

  void SetAcquired(bool acquired) { acquired_ = acquired; }
  std::uint8_t SelectedPage() const { return page_; }

  // Writes {0x00, page}, every time: the chip's page may have changed behind a reset.
  void SelectPage(std::uint8_t page);
  // Selects the field's page and replaces its bits; false for a field not in the map or when
  // the chip's register access refuses.
  bool WriteField(std::uint8_t number, std::uint32_t value);
  // Writes the fields of `list` in order; false at the first that fails.
  bool WriteFields(std::span<const FieldValue> list);
  // Selects the field's page and reads the field; none for a field not in the map or a
  // refused read.
  std::optional<std::uint32_t> ReadField(std::uint8_t number);
  // Replaces bits lsb..msb of the word at `reg` of the selected page by `value`.
  bool WriteBits(std::uint8_t reg, std::uint8_t msb, std::uint8_t lsb, std::uint32_t value);

  // The chip's register transfers on the selected page; false when the chip's rules refuse
  // one (nothing is sent then).
  virtual bool ReadRegisters(std::uint8_t reg, std::span<std::uint8_t> data) = 0;
  virtual bool WriteRegisters(std::uint8_t reg, std::span<const std::uint8_t> data) = 0;

  // Reads of up to `chunk` bytes, each from sub-address reg + chunk * k.
  void ReadInChunks(std::uint8_t reg, std::span<std::uint8_t> data, std::size_t chunk);
  // Writes of {reg + chunk * k, up to `chunk` bytes}; chunks of at most 8.
  void WriteInChunks(std::uint8_t reg, std::span<const std::uint8_t> data, std::size_t chunk);

 private:
  const Field* Find(std::uint8_t number) const;

  ChipLayout layout_;
  std::uint8_t page_ = 0;
  bool acquired_ = false;
};

}  // namespace tvb
