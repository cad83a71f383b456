// Device-access properties of the capture filter.
#include "controls/device_access_properties.h"

#include <array>

#include "platform/ks/le_bytes.h"

namespace tvb {

namespace {

// Compared with the raw address byte of each I2C request.
constexpr std::uint8_t kTunerAddress = 0x50;
constexpr std::uint16_t kSnapshotBoardType = 12;

// Low byte first: for example, bytes 0x34, 0x12 give 0x1234.
std::uint16_t LoadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

}  // namespace

NTSTATUS TransferI2c(const I2cFabric& fabric, bool read, std::span<const std::uint8_t> request,
                     std::span<std::uint8_t> data,
                     const TunerProgrammingBit& set_tuner_programming_bit) {
  const auto fields = request.subspan(kPropertyHeaderSize, kI2cRequestSize);
  const std::uint8_t sub_address_length = fields[kI2cSubAddressLengthOffset];
  const std::uint8_t length = fields[kI2cDataLengthOffset];
  // Both lengths are checked before the port lookup, so a bad length is reported as
  // STATUS_INVALID_PARAMETER even for a port that does not exist.
  if (sub_address_length > kI2cMaxSubAddressLength || length > kI2cMaxDataLength) {
    return STATUS_INVALID_PARAMETER;
  }
  const std::uint8_t number = fields[kI2cPortOffset];
  // A port number of kI2cPorts or more, and an empty port slot, both give a null port.
  I2cPort* port = number < I2cFabric::kI2cPorts ? fabric.I2cPorts[number].get() : nullptr;
  if (port == nullptr) return STATUS_UNSUCCESSFUL;

  // The reference is held for the whole transfer and dropped whatever its outcome.
  port->AddRef();
  const std::uint8_t address = fields[kI2cAddressOffset];
  const std::uint8_t* sub_address = fields.data() + kI2cSubAddressOffset;
  if (address == kTunerAddress) set_tuner_programming_bit(false);
  // A read places its bytes at kI2cDataOffset from the start of `data`. A write sends the bytes at
  // the same offset in the request's fields.
  const bool done = read ? port->Read(address, sub_address_length, sub_address, length,
                                      data.data() + kI2cDataOffset)
                         : port->Write(address, sub_address_length, sub_address, length,
                                       fields.data() + kI2cDataOffset);
  // The tuner path is reopened whether or not the transfer succeeded.
  if (address == kTunerAddress) set_tuner_programming_bit(true);
  port->Release();
  return done ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

NTSTATUS AccessHostRegister(ControlChannel& channel, bool read,
                            std::span<const std::uint8_t> request, std::span<std::uint8_t> data) {
  const auto fields = request.subspan(kPropertyHeaderSize, kRegisterRequestSize);
  const std::uint8_t size = fields[kRegisterSizeOffset];
  // A size of 0 passes and hands the channel an empty span.
  if (size > 4) return STATUS_INVALID_PARAMETER;
  const std::uint16_t address = LoadLe16(fields, kRegisterAddressOffset);
  if (read) return channel.ReadHostRegister(address, data.subspan(kRegisterDataOffset, size));
  return channel.WriteHostRegister(address, fields.subspan(kRegisterDataOffset, size));
}

NTSTATUS AccessGpio(ControlChannel& channel, bool read, std::span<const std::uint8_t> request,
                    std::span<std::uint8_t> data) {
  const auto fields = request.subspan(kPropertyHeaderSize, kGpioRequestSize);
  const std::uint8_t count = fields[kGpioCountOffset];
  if (count > 4) return STATUS_INVALID_PARAMETER;
  const std::uint32_t mask = ks::LoadLe32(fields, kGpioMaskOffset);
  const bool bank = fields[kGpioBankOffset] != 0;
  if (read) return channel.ReadGpio(mask, data.subspan(kGpioLevelsOffset, count), bank);
  return channel.WriteGpio(mask, fields.subspan(kGpioLevelsOffset, count), bank);
}

// Succeeds as soon as any of the eight bytes after the header is nonzero.
NTSTATUS CheckReservedValue(std::span<const std::uint8_t> request) {
  if (request.size() < kPropertyHeaderSize + kReservedValueSize) return STATUS_INVALID_PARAMETER;
  for (std::size_t i = 0; i < kReservedValueSize; ++i) {
    if (request[kPropertyHeaderSize + i] != 0) return STATUS_SUCCESS;
  }
  return STATUS_INVALID_PARAMETER;
}

NTSTATUS GetSnapshotState(const BoardFacts& board, GpioPins& pins, std::span<std::uint8_t> data) {
  // Other boards get no data written at all.
  if (board.BoardType != kSnapshotBoardType) return STATUS_UNSUCCESSFUL;
  ks::StoreLe32(data, kSnapshotCombinationOffset, board.QuikSnapHotKeyCombination);
  ks::StoreLe32(data, kSnapshotCodeOffset, board.QuikSnapHotKeyCode);
  // Masking with 31 keeps the shift within the 32-bit word for any pin number.
  const std::uint32_t bit = 1u << (pins.SnapshotPin() & 31);
  std::uint32_t levels = 0;
  NTSTATUS status = STATUS_SUCCESS;
  {
    // The block ends the Session before its read status is acted on.
    GpioPins::Session session(pins);
    session.Directions() &= ~bit;
    status = session.ReadLevels(levels);
  }
  if (!NT_SUCCESS(status)) return status;
  // A low level reads as pressed (1), and a high level as 0.
  ks::StoreLe32(data, kSnapshotPressedOffset, (levels & bit) == 0 ? 1 : 0);
  return STATUS_SUCCESS;
}

}  // namespace tvb
