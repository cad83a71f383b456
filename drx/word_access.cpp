// Word-wise register access and the host interface's wait.
#include "drx/word_access.h"

#include <array>

#include "bridge/sleep_ms.h"
#include "drx/drx_types.h"
#include "platform/kernel/clock.h"

namespace tvb::drx {

namespace {

// A busy limit of 80 ms therefore spans 800,000 ticks of Clock::Now.
constexpr std::int64_t kTicksPerMs = 10000;  // the clock counts 100 ns

}  // namespace

int WordAccess::Write(std::uint32_t address, std::span<const std::uint16_t> words) {
  // Longer runs are refused before any bus traffic, because the byte buffer below holds exactly
  // kMostWordsWritten words (320 bytes).
  if (words.size() > kMostWordsWritten) return kInvalidArgument;
  // The wait comes first, so a bank behind the host interface is not written while its status
  // shows busy. A failed wait is passed on unchanged.
  if (const int waited = WaitForHost(address); waited != kOk) return waited;
  std::array<std::uint8_t, 2 * kMostWordsWritten> bytes{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    // High byte first: 0x1234 goes out as 0x12, then 0x34.
    bytes[2 * i] = static_cast<std::uint8_t>(words[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(words[i]);
  }
  // Only the bytes of the given words are sent; an empty span sends a zero-length block.
  return access_.WriteBlock(address, std::span(bytes).first(2 * words.size()),
                            RegisterAccess::kNormalAccess);
}

int WordAccess::WriteBlock(const MicrocodeImage::Block& block) {
  // There is no host wait, byte swap or length cap here: the block's bytes go out exactly as they
  // stand in the image.
  return access_.WriteBlock(block.address, block.data, RegisterAccess::kNormalAccess);
}

int WordAccess::WriteImage(const MicrocodeImage& image) {
  int result = kOk;
  image.ForEachDataBlock([&](const MicrocodeImage::Block& block) {
    // After the first failure the remaining blocks are still visited but not written, so the first
    // error code is the one returned.
    if (result == kOk) result = WriteBlock(block);
  });
  return result;
}

int WordAccess::Read(std::uint32_t address, std::span<std::uint16_t> words) {
  if (words.size() > kMostWordsRead) return kInvalidArgument;
  if (const int waited = WaitForHost(address); waited != kOk) return waited;
  std::array<std::uint8_t, 2 * kMostWordsRead> bytes{};
  const std::span<std::uint8_t> wanted = std::span(bytes).first(2 * words.size());
  if (const int result = access_.ReadBlock(address, wanted, RegisterAccess::kNormalAccess);
      result != kOk) {
    return result;
  }
  for (std::size_t i = 0; i < words.size(); ++i) {
    // The words are filled only on a successful read, high byte first, as on the wire.
    words[i] = static_cast<std::uint16_t>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
  }
  return kOk;
}

std::optional<std::uint16_t> WordAccess::Read(std::uint32_t address) {
  std::uint16_t value = 0;
  // Any failure code becomes nullopt, so a caller learns that the read failed but not why.
  if (Read(address, std::span(&value, 1)) != kOk) return std::nullopt;
  return value;
}

int WordAccess::WaitForHost(std::uint32_t address) {
  // Registers outside the host interface's banks need no wait.
  if (!host_.behind(address)) return kOk;
  const std::int64_t limit = Clock::Now() + std::int64_t{host_.busy_limit_ms} * kTicksPerMs;
  for (;;) {
    std::array<std::uint8_t, 2> status{};
    // The status is read through the raw access rather than Read, so polling does not wait on
    // itself. A bus failure ends the wait with kError.
    if (access_.ReadBlock(host_.status, status, RegisterAccess::kNormalAccess) != kOk) {
      return kError;
    }
    // Words arrive high byte first, so status[1] is the low byte, and the busy mask is tested only
    // there.
    if ((status[1] & host_.busy) == 0) return kOk;
    // The limit is checked after a poll, so the status is read at least once even with a zero
    // limit.
    if (Clock::Now() >= limit) return kError;
    SleepMs(1);
  }
}

}  // namespace tvb::drx
