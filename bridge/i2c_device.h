// An external chip slot (the tuner or the demodulator) on one I2C port: 8-bit addresses,
// transfers split into chunks the bridge can carry with the NoStop/Continuation options chaining
// them, and the board-specific routing of a few addresses to the GPIO-driven bus.
#pragma once

#include <cstdint>

#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"
#include "usb/revision_word.h"

namespace tvb {

class ControlChannel;
class GpioI2cBus;
class I2cPort;
struct BoardFacts;

class I2cDevice {
 public:
  // Write chunk sizes of the bridge's ports 1 and 2; reads always go in chunks of 4.
  static constexpr std::uint32_t kPort1ChunkSize = 16;
  static constexpr std::uint32_t kPort2ChunkSize = 4;
  static constexpr std::uint32_t kReadChunkSize = 4;

  // Takes a reference on the port for the device's lifetime. `channel` is the one behind the
  // port (its I2C speed is switched for the tuner status emulation). `i2c_lock` serializes the
  // traffic of every port; the board's facts pick the routes of the tuner's addresses, and
  // `demod_alt_route`, while set, sends the demodulator's address over the GPIO-driven bus.
  I2cDevice(I2cPort& port, ControlChannel& channel, GpioI2cBus& gpio_bus, RecursiveMutex& i2c_lock,
            const BoardFacts& board, const bool& demod_alt_route, RevisionWord revision,
            std::uint32_t chunk_size);
  I2cDevice(const I2cDevice&) = delete;
  I2cDevice& operator=(const I2cDevice&) = delete;

  // Callers select operations by slot: the order of these declarations is the interface.
  // Slots 0, 1: forwarded to the port (and from there to the bus).
  virtual std::uint32_t AddRef();
  virtual std::uint32_t Release();
  // Slot 2: `buffer` holds the sub-address on entry and the data on return.
  virtual bool Read(std::uint8_t address, std::uint32_t length, std::uint8_t* buffer);
  // Slot 3: `message` is the sub-address followed by the data.
  virtual bool Write(std::uint8_t address, std::uint32_t length, const std::uint8_t* message);
  // Slot 4: the port's Read at the 7-bit form of `address`.
  virtual bool ReadRegister(std::uint8_t address, std::uint8_t sub_address_length,
                            const std::uint8_t* sub_address, std::uint32_t length,
                            std::uint8_t* buffer);
  // Slot 5: forwarded to the port.
  virtual NTSTATUS SetTransferOptions(std::uint8_t x, std::uint8_t y);

  // Releases the device's reference on the port.
  virtual ~I2cDevice();

  std::uint32_t chunk_size() const { return chunk_size_; }

 private:
  enum class Route { kPorts, kGpioBus, kStatusEmulation, kRefused };

  // Where a read from `address` goes on this board.
  Route ReadRoute(std::uint8_t address) const;
  bool IsTunerAddress(std::uint8_t address) const;
  bool HasTunerRouting() const;
  // Options around chunked transfers; revision-0 parts have none.
  bool SetOptions(std::uint8_t x, std::uint8_t y);
  // Options for chunk `index` of `count` when `tail` bytes follow the chunks.
  bool SetChunkOptions(std::uint32_t index, std::uint32_t count, std::uint32_t tail);

  // Chunks of `chunk_size` chained by the options, then the tail; `transfer(is_tail, offset,
  // size)` moves one piece.
  template <typename Transfer>
  bool Chunked(std::uint32_t length, std::uint32_t chunk_size, Transfer transfer);
  bool ReadChunked(std::uint8_t address, std::uint32_t length, std::uint8_t* buffer);
  bool WriteChunked(std::uint8_t address, std::uint32_t length, const std::uint8_t* message);
  bool EmulateTunerStatus(std::uint32_t length, std::uint8_t* buffer);
  // The tuner's short command messages, answered by a write of FF FF FF FF to 0x55.
  bool IsTunerCommand(std::uint32_t length, const std::uint8_t* message) const;
  bool WriteTunerCommand(std::uint8_t address, std::uint32_t length, const std::uint8_t* message);

  I2cPort& port_;
  ControlChannel& channel_;
  RevisionWord revision_;
  std::uint8_t sub_address_length_ = 1;
  // Bytes 0 and 1 of the last message written to the board's tuner address.
  std::uint8_t tuner_message_[2] = {0, 0};
  GpioI2cBus& gpio_bus_;
  RecursiveMutex& i2c_lock_;
  const BoardFacts& board_;
  const bool& demod_alt_route_;
  Mutex mutex_{LockClass::kI2cDevice};
  std::uint32_t chunk_size_;
};

}  // namespace tvb
