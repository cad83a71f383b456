// The bus side shared by the virtual COFDM demodulators: 8-bit registers in pages of 256,
// with register 0x00 of every page selecting the page. A write message is {register, data...}
// to consecutive registers of the selected page ({0x00, p} selects page p); a read message
// returns the registers from the one the last write named on. Pages from `first_read_only`
// on hold status the chip computes and ignore writes. The chip has a reset line: held low, it
// acknowledges nothing, drops its lock and forgets its registers. Subclasses see every stored
// register write and answer the reads of their status registers. Thread-safe; I2C calls come
// with the bus lock held, reset-line changes with the GPIO block's.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "sim/demodulated_stream.h"
#include "sim/i2c_slave.h"
#include "sim/reception.h"

namespace tvb::sim {

class PagedRegisterChip : public I2cSlave {
 public:
  enum class ByteOrder : std::uint8_t { kMostSignificantFirst, kLeastSignificantFirst };

  PagedRegisterChip(const Reception& reception, DemodulatedStream& output, std::uint8_t pages,
                    std::uint8_t first_read_only, ByteOrder order);

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;

  // The reset line: true while it is held low.
  void HoldInReset(bool held);
  // A register as last written.
  std::uint8_t Register(std::uint8_t page, std::uint8_t reg) const;

 protected:
  // Under the chip's lock: a register of a writable page was written.
  virtual void Written(std::uint8_t page, std::uint8_t reg) = 0;
  // Under the chip's lock: the value a read of a status register returns; none for a stored
  // register.
  virtual std::optional<std::uint8_t> Status(std::uint8_t page, std::uint8_t reg) = 0;

  // Runs `what` under the chip's lock.
  template <typename What>
  auto WithLock(What what) const {
    std::lock_guard guard(mutex_);
    return what();
  }
  // Under the lock: a register as last written.
  std::uint8_t Stored(std::uint8_t page, std::uint8_t reg) const { return pages_[page][reg]; }
  // Under the lock: bits msb..lsb of the word of msb / 8 + 1 registers from `reg`.
  std::uint32_t Bits(std::uint8_t page, std::uint8_t reg, std::uint8_t msb, std::uint8_t lsb) const;
  // Byte `index` (0: the first register) of the word `value` spanning `length` registers.
  std::uint8_t ByteOf(std::uint32_t value, std::size_t index, std::size_t length) const;

  const Reception& reception() const { return reception_; }
  DemodulatedStream& output() { return output_; }

 private:
  const Reception& reception_;
  DemodulatedStream& output_;
  const std::uint8_t first_read_only_;
  const ByteOrder order_;
  mutable std::mutex mutex_;
  std::vector<std::array<std::uint8_t, 256>> pages_;
  bool held_ = false;
  std::uint8_t page_ = 0;
  std::uint8_t register_ = 0;
  bool addressed_ = false;  // the current write message has named its register
};

}  // namespace tvb::sim
