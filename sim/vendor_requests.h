// The bridge's vendor requests on the default control pipe, decoded and carried out against
// its models: I2C on ports 0..2 (bRequest 0-2 write, 4-6 read), GPIO (8/9, and the
// alternate pair 10/11 on a second pin bank), host registers (12 write, 13 read). A request
// the bridge cannot carry out (an unknown bRequest, byte enables that do not match the
// length, an I2C slave that does not acknowledge) is stalled.
//
// The I2C control word (wValue): bits 15..9 the 7-bit address, 6 continuation, 5..4 the
// speed code, 3..2 the sub-address length (0..2), 1 no-stop, 0 always 1. Revision-0 bridges
// know neither option: bit 1 means nothing to them and every request is a whole transaction.
// wIndex holds the sub-address; the bridge sends a two-byte sub-address low byte first, in
// the order the host gave its bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "sim/fault_plan.h"
#include "sim/gpio_block.h"
#include "sim/host_register_file.h"
#include "sim/i2c_master.h"

namespace tvb::sim {

class VendorRequests {
 public:
  static constexpr int kI2cPorts = 3;

  struct Setup {
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
    bool direction_in = false;
  };
  struct Outcome {
    bool stalled = false;
    std::size_t length = 0;  // bytes transferred in the data stage
    std::string result;      // for the trace: "-> 0x00000085", "nak", ...
  };

  VendorRequests(bool revision_zero, FaultPlan& faults);

  // The trace text of a request before it is carried out; `data` is the data stage (the bytes
  // sent for an OUT request; its length for an IN request).
  std::string Describe(const Setup& setup, std::span<const std::uint8_t> data) const;
  Outcome Execute(const Setup& setup, std::span<std::uint8_t> data);

  HostRegisterFile& host_registers() { return host_registers_; }
  GpioBlock& gpio(int bank) { return gpio_[bank]; }
  I2cMaster& i2c(int port) { return i2c_[port]; }

 private:
  struct ControlWord {
    std::uint8_t address;
    bool continuation;
    std::uint8_t speed;
    std::uint8_t sub_address_length;
    bool no_stop;
    bool anomalous;  // bits that should be fixed are not
  };
  ControlWord DecodeControlWord(std::uint16_t value) const;
  std::string DescribeI2c(const Setup& setup, std::span<const std::uint8_t> data) const;
  Outcome ExecuteI2c(const Setup& setup, std::span<std::uint8_t> data);
  Outcome ExecuteGpio(const Setup& setup, std::span<std::uint8_t> data);
  Outcome ExecuteHostRegister(const Setup& setup, std::span<std::uint8_t> data);

  bool revision_zero_;
  FaultPlan& faults_;
  HostRegisterFile host_registers_;
  std::array<GpioBlock, 2> gpio_;
  std::array<I2cMaster, kI2cPorts> i2c_;
};

}  // namespace tvb::sim
