// Chip transfers on an I2C port: chunking, option sequencing and the board-specific routes.
#include "bridge/i2c_device.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "bridge/board_facts.h"
#include "bridge/gpio_i2c_bus.h"
#include "bridge/i2c_port.h"
#include "usb/control_channel.h"

namespace tvb {

namespace {

// The demodulator's address, sent over the GPIO-driven bus while DemodAltRoute is set.
constexpr std::uint8_t kDemodAddress = 0x54;
// The one address besides the tuner's that boards with tuner routing pass to the ports.
constexpr std::uint8_t kBroadcastAddress = 0x00;
// "TunerType" of boards whose tuner is read in chunks without a sub-address.
constexpr std::uint32_t kNoSubAddressTunerType = 40;

// Board types whose tuner address is routed specially; 3 and 6 put the tuner on the GPIO bus,
// 7 keeps it on the port but answers its status reads itself.
constexpr bool IsGpioTunerBoard(std::uint16_t board_type) {
  return board_type == 3 || board_type == 6;
}
constexpr bool IsStatusEmulationBoard(std::uint16_t board_type) {
  return board_type == 7;
}

// After a tuner command, the bridge expects this message at 7-bit address 0x55.
constexpr std::uint8_t kTunerCommandTrailerAddress = 0x55;
constexpr std::array<std::uint8_t, 4> kTunerCommandTrailer = {0xFF, 0xFF, 0xFF, 0xFF};
constexpr std::uint32_t kMaxTunerCommandLength = 4;
constexpr std::array<std::uint8_t, 3> kTunerCommandFirstBytes = {0x00, 0x80, 0xFF};
struct BytePair {
  std::uint8_t first;
  std::uint8_t second;
};
constexpr std::array<BytePair, 3> kTunerCommandPairs = {{{0x20, 0x00}, {0xA0, 0x00}, {0x02, 0x37}}};

// Board type 7: the tuner's status as the bridge reports it, by the register selected by the
// last message's byte 1 and the status byte read back at I2C speed 2.
constexpr std::uint8_t kStatusEmulationSpeed = 2;
constexpr std::uint8_t kStatusProbe = 0x7F;
constexpr std::uint8_t kProbedRegister = 2;
struct StatusAnswer {
  std::uint8_t selected_register;
  std::uint8_t status;
  std::array<std::uint8_t, 2> answer;
};
constexpr std::array<StatusAnswer, 2> kStatusAnswers = {{
    {4, 8, {0x10, 0x27}},
    {8, 5, {0x0B, 0xD4}},
}};

// The control channel's I2C speed for one scope.
class I2cSpeedOverride {
 public:
  I2cSpeedOverride(ControlChannel& channel, std::uint8_t speed)
      : channel_(channel), saved_(channel.I2cSpeed()) {
    channel_.SetI2cSpeed(speed);
  }
  ~I2cSpeedOverride() { channel_.SetI2cSpeed(saved_); }
  I2cSpeedOverride(const I2cSpeedOverride&) = delete;
  I2cSpeedOverride& operator=(const I2cSpeedOverride&) = delete;

 private:
  ControlChannel& channel_;
  std::uint8_t saved_;
};

constexpr std::uint8_t SevenBit(std::uint8_t address) {
  return static_cast<std::uint8_t>(address >> 1);
}

}  // namespace

I2cDevice::I2cDevice(I2cPort& port, ControlChannel& channel, GpioI2cBus& gpio_bus,
                     RecursiveMutex& i2c_lock, const BoardFacts& board, const bool& demod_alt_route,
                     RevisionWord revision, std::uint32_t chunk_size)
    : port_(port),
      channel_(channel),
      revision_(revision),
      gpio_bus_(gpio_bus),
      i2c_lock_(i2c_lock),
      board_(board),
      demod_alt_route_(demod_alt_route),
      chunk_size_(chunk_size) {
  port_.AddRef();
}

I2cDevice::~I2cDevice() {
  port_.Release();
}

std::uint32_t I2cDevice::AddRef() {
  return port_.AddRef();
}

std::uint32_t I2cDevice::Release() {
  return port_.Release();
}

NTSTATUS I2cDevice::SetTransferOptions(std::uint8_t x, std::uint8_t y) {
  return port_.SetTransferOptions(x, y);
}

bool I2cDevice::ReadRegister(std::uint8_t address, std::uint8_t sub_address_length,
                             const std::uint8_t* sub_address, std::uint32_t length,
                             std::uint8_t* buffer) {
  return port_.Read(SevenBit(address), sub_address_length, sub_address, length, buffer);
}

bool I2cDevice::Read(std::uint8_t address, std::uint32_t length, std::uint8_t* buffer) {
  switch (ReadRoute(address)) {
    case Route::kGpioBus:
      return gpio_bus_.Read(address, length, buffer);
    case Route::kStatusEmulation:
      return EmulateTunerStatus(length, buffer);
    case Route::kRefused:
      return false;
    case Route::kPorts:
      break;
  }
  std::lock_guard device(mutex_);
  std::lock_guard i2c(i2c_lock_);
  return ReadChunked(address, length, buffer);
}

bool I2cDevice::Write(std::uint8_t address, std::uint32_t length, const std::uint8_t* message) {
  if (address == kDemodAddress && demod_alt_route_) {
    return gpio_bus_.Write(address, length, message);
  }
  address &= 0xFE;
  if (IsTunerAddress(address) && HasTunerRouting()) {
    // Short tuner messages of boards 3 and 6 go over the GPIO bus.
    if (IsGpioTunerBoard(board_.BoardType) && length < 6) {
      return gpio_bus_.Write(address, length, message);
    }
    tuner_message_[0] = length > 0 ? message[0] : 0;
    tuner_message_[1] = length > 1 ? message[1] : 0;
    if (IsTunerCommand(length, message)) return WriteTunerCommand(address, length, message);
  }
  // A message shorter than its own sub-address carries nothing to write.
  if (length < sub_address_length_) return false;
  std::lock_guard device(mutex_);
  std::lock_guard i2c(i2c_lock_);
  return WriteChunked(address, length, message);
}

I2cDevice::Route I2cDevice::ReadRoute(std::uint8_t address) const {
  if (address == kDemodAddress && demod_alt_route_) return Route::kGpioBus;
  if (!HasTunerRouting()) return Route::kPorts;
  if (IsTunerAddress(address)) {
    return IsGpioTunerBoard(board_.BoardType) ? Route::kGpioBus : Route::kStatusEmulation;
  }
  return address == kBroadcastAddress ? Route::kPorts : Route::kRefused;
}

bool I2cDevice::IsTunerAddress(std::uint8_t address) const {
  return address == board_.BoardTunerAddress;
}

bool I2cDevice::HasTunerRouting() const {
  return IsGpioTunerBoard(board_.BoardType) || IsStatusEmulationBoard(board_.BoardType);
}

bool I2cDevice::SetOptions(std::uint8_t x, std::uint8_t y) {
  if (revision_.IsRevision0()) return true;
  return NT_SUCCESS(port_.SetTransferOptions(x, y));
}

bool I2cDevice::SetChunkOptions(std::uint32_t index, std::uint32_t count, std::uint32_t tail) {
  if (index == 0) return SetOptions(1, 0);  // keep the bus after the first chunk
  if (index + 1 == count && tail == 0) return SetOptions(0, 1);  // the last one releases it
  return SetOptions(0, 0);
}

template <typename Transfer>
bool I2cDevice::Chunked(std::uint32_t length, std::uint32_t chunk_size, Transfer transfer) {
  std::uint32_t count = 0;
  std::uint32_t tail = length;
  if (length > chunk_size) {
    count = length / chunk_size;
    tail = length % chunk_size;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!SetChunkOptions(i, count, tail) || !transfer(false, i * chunk_size, chunk_size)) {
      // Cleared options make the next transfer begin with a start condition.
      SetOptions(1, 1);
      return false;
    }
  }
  if (!SetOptions(count > 0 ? 0 : 1, 1)) return false;
  const bool result = transfer(true, length - tail, tail);
  if (!SetOptions(1, 1)) return false;
  return result;
}

bool I2cDevice::ReadChunked(std::uint8_t address, std::uint32_t length, std::uint8_t* buffer) {
  // The sub-address is taken from the start of the buffer as it stands when each chunk is
  // sent; with the options chaining the chunks the bridge continues where the last one ended.
  const std::uint8_t chunk_sub_address_length =
      board_.TunerType == kNoSubAddressTunerType && IsTunerAddress(address) ? 0
                                                                            : sub_address_length_;
  const std::uint8_t tail_sub_address_length = address == kDemodAddress ? 0 : sub_address_length_;
  return Chunked(length, kReadChunkSize,
                 [&](bool is_tail, std::uint32_t offset, std::uint32_t size) {
                   return port_.Read(SevenBit(address),
                                     is_tail ? tail_sub_address_length : chunk_sub_address_length,
                                     buffer, size, buffer + offset);
                 });
}

bool I2cDevice::WriteChunked(std::uint8_t address, std::uint32_t length,
                             const std::uint8_t* message) {
  const std::uint8_t* data = message + sub_address_length_;
  return Chunked(length - sub_address_length_, chunk_size_,
                 [&](bool, std::uint32_t offset, std::uint32_t size) {
                   return port_.Write(SevenBit(address), sub_address_length_, message, size,
                                      data + offset);
                 });
}

bool I2cDevice::EmulateTunerStatus(std::uint32_t length, std::uint8_t* buffer) {
  std::lock_guard i2c(i2c_lock_);
  const I2cSpeedOverride speed(channel_, kStatusEmulationSpeed);
  const std::uint8_t tuner = SevenBit(static_cast<std::uint8_t>(board_.BoardTunerAddress));
  // A status that could not be read matches no answer below.
  std::uint8_t status = 0xFF;
  port_.SetTransferOptions(1, 0);
  port_.Read(tuner, 0, nullptr, 1, &status);
  port_.SetTransferOptions(1, 1);
  const bool probe_written = port_.Write(tuner, 0, nullptr, 1, &kStatusProbe);

  std::array<std::uint8_t, 2> answer{};
  if (tuner_message_[1] == kProbedRegister && status == 0) {
    answer = {0, static_cast<std::uint8_t>(probe_written ? 0 : 1)};
  } else {
    const auto* found =
        std::find_if(kStatusAnswers.begin(), kStatusAnswers.end(), [&](const StatusAnswer& entry) {
          return entry.selected_register == tuner_message_[1] && entry.status == status;
        });
    if (found == kStatusAnswers.end()) return true;
    answer = found->answer;
  }
  // The answer is two bytes; a shorter buffer gets what fits.
  std::copy_n(answer.begin(), std::min<std::uint32_t>(length, 2), buffer);
  return true;
}

bool I2cDevice::IsTunerCommand(std::uint32_t length, const std::uint8_t* message) const {
  if (length == 0 || length > kMaxTunerCommandLength) return false;
  if (std::find(kTunerCommandFirstBytes.begin(), kTunerCommandFirstBytes.end(), message[0]) !=
      kTunerCommandFirstBytes.end()) {
    return true;
  }
  return length > 1 &&
         std::any_of(kTunerCommandPairs.begin(), kTunerCommandPairs.end(), [&](BytePair pair) {
           return pair.first == message[0] && pair.second == message[1];
         });
}

bool I2cDevice::WriteTunerCommand(std::uint8_t address, std::uint32_t length,
                                  const std::uint8_t* message) {
  std::lock_guard i2c(i2c_lock_);
  const std::uint8_t sub_address_length =
      static_cast<std::uint8_t>(std::min<std::uint32_t>(sub_address_length_, length));
  SetOptions(1, 1);
  const bool written = port_.Write(SevenBit(address), sub_address_length, message,
                                   length - sub_address_length, message + sub_address_length);
  SetOptions(1, 1);
  port_.Write(kTunerCommandTrailerAddress, 0, nullptr,
              static_cast<std::uint32_t>(kTunerCommandTrailer.size()), kTunerCommandTrailer.data());
  return written;
}

}  // namespace tvb
