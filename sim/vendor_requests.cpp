// Decoding and execution of the bridge's vendor requests.
#include "sim/vendor_requests.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "sim/request_trace.h"

namespace tvb::sim {
namespace {

// The I2C write requests start at 0 and the reads at 4. Each range spans kI2cPorts values, so the
// port is the request minus the range's first value: request 5, for example, is a read on port 1.
constexpr std::uint8_t kI2cWriteFirst = 0;  // 0, 1, 2: write on port 0, 1, 2
constexpr std::uint8_t kI2cReadFirst = 4;   // 4, 5, 6: read on port 0, 1, 2
constexpr std::uint8_t kGpioWrite = 8;
constexpr std::uint8_t kGpioRead = 9;
constexpr std::uint8_t kGpioWriteBank1 = 10;
constexpr std::uint8_t kGpioReadBank1 = 11;
constexpr std::uint8_t kHostWrite = 12;
constexpr std::uint8_t kHostRead = 13;
// Speed code 1 is left out of the I2C trace text; DescribeI2c prints any other code as " speed=N".
constexpr std::uint8_t kDefaultI2cSpeed = 1;

// kI2cWriteFirst is 0, so the lower bound always holds for an unsigned request and only requests
// 0, 1 and 2 count as writes.
bool IsI2cWrite(std::uint8_t request) {
  return request < kI2cWriteFirst + VendorRequests::kI2cPorts;
}
bool IsI2cRead(std::uint8_t request) {
  return request >= kI2cReadFirst && request < kI2cReadFirst + VendorRequests::kI2cPorts;
}
// GPIO requests are 8 to 11 inclusive: write and read on bank 0, then write and read on bank 1.
bool IsGpio(std::uint8_t request) {
  return request >= kGpioWrite && request <= kGpioReadBank1;
}
bool IsHostRegister(std::uint8_t request) {
  return request == kHostWrite || request == kHostRead;
}
// The direction each request must have: the bridge stalls the wrong one.
bool IsIn(std::uint8_t request) {
  // A read must arrive with direction_in set and every other request with it clear. An unknown
  // request therefore also has to be OUT to get past this check, and Execute stalls it later
  // anyway.
  return IsI2cRead(request) || request == kGpioRead || request == kGpioReadBank1 ||
         request == kHostRead;
}

// snprintf cuts any text longer than 95 characters to fit the 96-byte buffer.
std::string Format(const char* format, auto... args) {
  char text[96];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Up to four bytes, least significant first, as a number of as many hex digits.
std::string LittleEndian(std::span<const std::uint8_t> bytes) {
  // An empty span, or one longer than four bytes, cannot form a 32-bit number, so it is shown byte
  // by byte. For {0x85, 0x00, 0x00, 0x00} the value is 0x85 and the width 2 × 4 = 8 digits, giving
  // "0x00000085".
  if (bytes.empty() || bytes.size() > 4) return RequestTrace::Bytes(bytes);
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  return Format("0x%0*X", static_cast<int>(2 * bytes.size()), value);
}

// The 32-bit GPIO direction mask takes wValue as its high half and wIndex as its low half: value
// 0x0001 with index 0x8000 gives 0x00018000.
std::uint32_t Mask(const VendorRequests::Setup& setup) {
  return static_cast<std::uint32_t>(setup.value) << 16 | setup.index;
}

}  // namespace

// revision_zero fixes how the I2C control word is checked. The fault plan is held by reference, so
// it must outlive these requests.
VendorRequests::VendorRequests(bool revision_zero, FaultPlan& faults)
    : revision_zero_(revision_zero), faults_(faults) {}

// Worked example: 0xC015 decodes to address 0x60 (0xC015 >> 9), speed 1 (bit 4), sub-address
// length 1 (bit 2) and bit 0 set. Since no fixed-zero bit is set, the word is not anomalous.
VendorRequests::ControlWord VendorRequests::DecodeControlWord(std::uint16_t value) const {
  ControlWord word{};
  word.address = static_cast<std::uint8_t>(value >> 9);
  word.speed = static_cast<std::uint8_t>((value >> 4) & 0x3);
  word.sub_address_length = static_cast<std::uint8_t>((value >> 2) & 0x3);
  // Revision 0 also expects bit 6 to be zero, because it has no continuation option. Later
  // revisions check only bits 7 and 8.
  const std::uint16_t fixed_zero = revision_zero_ ? 0x01C0 : 0x0180;
  // The word is anomalous if any fixed-zero bit is set or if bit 0, which must always be 1, is
  // clear.
  word.anomalous = (value & fixed_zero) != 0 || (value & 0x1) == 0;
  // On revision 0 the continuation and no-stop flags keep the false they got from
  // value-initialisation, whatever bits 6 and 1 hold.
  if (!revision_zero_) {
    word.continuation = (value & 0x40) != 0;
    word.no_stop = (value & 0x2) != 0;
  }
  return word;
}

std::string VendorRequests::Describe(const Setup& setup, std::span<const std::uint8_t> data) const {
  // The bank prefix is built for every request but only used by the GPIO branches, where requests
  // 10 and 11 address bank 1.
  const std::string bank = setup.request >= kGpioWriteBank1 ? "bank=1 " : "";
  // Four bytes is the usual GPIO data stage, so " len=" is printed only when the length differs
  // from four.
  const std::string length = data.size() == 4 ? "" : Format(" len=%zu", data.size());
  if (IsI2cWrite(setup.request) || IsI2cRead(setup.request)) return DescribeI2c(setup, data);
  if (setup.request == kGpioWrite || setup.request == kGpioWriteBank1) {
    return "gpio.w " + bank + Format("dir=0x%08X val=", Mask(setup)) + LittleEndian(data) + length;
  }
  if (setup.request == kGpioRead || setup.request == kGpioReadBank1) {
    return "gpio.r " + bank + Format("dir=0x%08X", Mask(setup)) + length;
  }
  // wValue holds the host register's byte enables. 0xF (all four bytes) is not printed; any other
  // value is.
  const std::string enables = setup.value == 0xF ? "" : Format(" be=0x%X", setup.value);
  if (setup.request == kHostWrite) {
    return Format("host.w 0x%03X = ", setup.index) + LittleEndian(data) + enables;
  }
  if (setup.request == kHostRead) return Format("host.r 0x%03X", setup.index) + enables;
  return Format("vendor.%s req=%u value=0x%04X index=0x%04X len=%zu",
                setup.direction_in ? "in" : "out", setup.request, setup.value, setup.index,
                data.size());
}

std::string VendorRequests::DescribeI2c(const Setup& setup,
                                        std::span<const std::uint8_t> data) const {
  const ControlWord word = DecodeControlWord(setup.value);
  const bool read = IsI2cRead(setup.request);
  // Requests 0..2 and 4..6 both map to ports 0..2.
  const int port = read ? setup.request - kI2cReadFirst : setup.request - kI2cWriteFirst;
  // The sub-address as the request carries it: wIndex low byte first.
  const std::uint8_t index_bytes[] = {static_cast<std::uint8_t>(setup.index & 0xFF),
                                      static_cast<std::uint8_t>(setup.index >> 8)};
  const std::span<const std::uint8_t> sub(index_bytes,
                                          std::min<std::size_t>(word.sub_address_length, 2));
  std::string text =
      Format("i2c.%s port=%d addr=0x%02X sub=", read ? "r" : "w", port, word.address) +
      RequestTrace::Bytes(sub);
  // For a read, the data stage has not been filled yet, so only its length is shown. For a write,
  // the bytes being sent are listed.
  text += read ? Format(" len=%zu", data.size()) : " " + RequestTrace::Bytes(data);
  if (word.no_stop) text += " nostop";
  if (word.continuation) text += " cont";
  if (word.speed != kDefaultI2cSpeed) text += Format(" speed=%u", word.speed);
  if (word.anomalous || word.sub_address_length > 2) text += Format(" cw=0x%04X", setup.value);
  return text;
}

VendorRequests::Outcome VendorRequests::Execute(const Setup& setup, std::span<std::uint8_t> data) {
  // The direction is checked before anything is decoded, so a wrongly directed request stalls
  // without touching any model, as an unknown request does.
  if (setup.direction_in != IsIn(setup.request)) return Outcome{true, 0, ""};
  if (IsI2cWrite(setup.request) || IsI2cRead(setup.request)) return ExecuteI2c(setup, data);
  if (IsGpio(setup.request)) return ExecuteGpio(setup, data);
  if (IsHostRegister(setup.request)) return ExecuteHostRegister(setup, data);
  return Outcome{true, 0, ""};
}

VendorRequests::Outcome VendorRequests::ExecuteI2c(const Setup& setup,
                                                   std::span<std::uint8_t> data) {
  const ControlWord word = DecodeControlWord(setup.value);
  // A sub-address length of 3 is stalled before any bus traffic.
  if (word.sub_address_length > 2) return Outcome{true, 0, ""};
  const bool read = IsI2cRead(setup.request);
  const int port = read ? setup.request - kI2cReadFirst : setup.request - kI2cWriteFirst;
  // The sub-address goes on the bus in the order the host gave its bytes: wIndex low byte
  // first. (The tuner chips take {register, 0xFB} as a two-byte sub-address.)
  std::vector<std::uint8_t> sub;
  // For length 1 only wIndex's low byte is sent. For length 2 the low byte goes first, then the
  // high byte: index 0xFB10 sends {0x10, 0xFB}.
  if (word.sub_address_length >= 1) sub.push_back(static_cast<std::uint8_t>(setup.index & 0xFF));
  if (word.sub_address_length == 2) sub.push_back(static_cast<std::uint8_t>(setup.index >> 8));
  // The fault plan is asked, per port and slave address, whether this transfer should go
  // unacknowledged. On revision 0 no_stop and continuation are always false.
  const I2cMaster::Options options{
      word.no_stop, word.continuation,
      faults_.TakeI2cNak(static_cast<std::uint8_t>(port), word.address)};
  I2cMaster& master = i2c_[port];
  const bool acknowledged = read ? master.Read(word.address, sub, data, options)
                                 : master.Write(word.address, sub, data, options);
  // A slave that does not acknowledge stalls the request, and the trace shows "nak".
  if (!acknowledged) return Outcome{true, 0, "nak"};
  // On success the whole data stage counts as transferred, and a read appends the bytes it got to
  // the trace.
  return Outcome{false, data.size(), read ? "-> " + RequestTrace::Bytes(data) : ""};
}

VendorRequests::Outcome VendorRequests::ExecuteGpio(const Setup& setup,
                                                    std::span<std::uint8_t> data) {
  // Only one to four bytes of pin levels fit the 32-bit block; any other length stalls.
  if (data.empty() || data.size() > 4) return Outcome{true, 0, ""};
  // Requests 10 and 11 go to the second block and 8 and 9 to the first.
  GpioBlock& block = gpio_[setup.request >= kGpioWriteBank1 ? 1 : 0];
  if (!setup.direction_in) {
    std::uint32_t levels = 0;
    // The bytes are assembled least significant first: {0x01, 0x80} gives levels 0x00008001, which
    // are written under the direction mask from wValue and wIndex.
    for (std::size_t i = 0; i < data.size(); ++i)
      levels |= static_cast<std::uint32_t>(data[i]) << (8 * i);
    block.Write(Mask(setup), levels);
    return Outcome{false, data.size(), ""};
  }
  // The read's wValue and wIndex carry part of the host's direction mask; the pins keep the
  // directions of the last write.
  const std::uint32_t levels = block.ReadLevels();
  // The read returns as many low-order bytes of the levels as the data stage asks for, least
  // significant first.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(levels >> (8 * i));
  return Outcome{false, data.size(), "-> " + LittleEndian(data)};
}

VendorRequests::Outcome VendorRequests::ExecuteHostRegister(const Setup& setup,
                                                            std::span<std::uint8_t> data) {
  const auto enables = static_cast<std::uint8_t>(setup.value);
  // wValue carries only the four byte enables, so any value above 0xF stalls. The cast above keeps
  // just its low byte.
  if (setup.value > 0xF) return Outcome{true, 0, ""};
  if (!setup.direction_in) {
    // A false return from the register file stalls the request. Nothing is then reported as
    // transferred.
    if (!host_registers_.Write(setup.index, enables, data)) return Outcome{true, 0, ""};
    return Outcome{false, data.size(), ""};
  }
  if (!host_registers_.Read(setup.index, enables, data)) return Outcome{true, 0, ""};
  return Outcome{false, data.size(), "-> " + LittleEndian(data)};
}

}  // namespace tvb::sim
