// What a DRX-J sees on its I2C port, at the register level: a decorator of the chip that
// decodes each long-address message and read and notes the sleeps in between, e.g.
//   w 000002 = 000F         one message writing 0x000F to register 0x000002
//   w 820381 x27            a message writing 27 words from 0x820381 on
//   r 400001 x1             a header for 0x400001, then one word read
//   sleep 30ms
// Messages shorter than a header carry nothing and are left out. Merged() joins the pieces of
// a block written in several messages, each at the address the last one ended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "sim/i2c_slave.h"

namespace tvb::testing {

class RegisterLog : public sim::I2cSlave {
 public:
  explicit RegisterLog(std::unique_ptr<sim::I2cSlave> chip);
  ~RegisterLog() override;
  RegisterLog(const RegisterLog&) = delete;
  RegisterLog& operator=(const RegisterLog&) = delete;

  bool Start(bool read) override;
  bool Write(std::span<const std::uint8_t> bytes) override;
  void Read(std::span<std::uint8_t> bytes) override;
  void Stop() override;

  // Every write message as it came, header included.
  const std::vector<std::vector<std::uint8_t>>& messages() const { return messages_; }
  std::vector<std::string> Lines() const { return Render(entries_); }
  std::vector<std::string> Merged() const;
  void Clear();

  // The register address a long-address header names.
  static std::uint32_t AddressOf(std::span<const std::uint8_t> header);

 private:
  // One line: a write (with its words), a read (word count), or a sleep (ms in `address`).
  struct Entry {
    char kind;
    std::uint32_t address;
    std::size_t words;
    std::vector<std::uint16_t> values;
  };
  static std::vector<std::string> Render(const std::vector<Entry>& entries);
  void EndMessage();

  std::unique_ptr<sim::I2cSlave> chip_;
  int sleep_observer_;
  std::vector<std::uint8_t> message_;
  bool writing_ = false;
  std::uint32_t read_address_ = 0;
  std::size_t read_bytes_ = 0;
  std::vector<std::vector<std::uint8_t>> messages_;
  std::vector<Entry> entries_;
};

}  // namespace tvb::testing
