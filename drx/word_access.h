// Word-wise register access of the DRX libraries over their RegisterAccess: 16-bit values to
// and from the wire's high-byte-first order, microcode blocks as they stand in the image, and
// the wait for the chip's host interface before every access to the banks behind it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "drx/microcode_image.h"
#include "drx/register_access.h"

namespace tvb::drx {

// Where a chip's host interface reports that it is busy, and which registers sit behind it.
struct HostInterface {
  std::uint32_t status;  // register address of the status word
  std::uint16_t busy;    // its busy bits
  bool (*behind)(std::uint32_t address);
  std::uint32_t busy_limit_ms;  // how long it may stay busy before an access gives up
};

class WordAccess {
 public:
  // The longest runs of words written and read at once.
  static constexpr std::size_t kMostWordsWritten = 160;
  static constexpr std::size_t kMostWordsRead = 8;

  WordAccess(RegisterAccess& access, const HostInterface& host) : access_(access), host_(host) {}

  int Write(std::uint32_t address, std::span<const std::uint16_t> words);
  int Write(std::uint32_t address, std::uint16_t value) {
    return Write(address, std::span(&value, 1));
  }
  // A microcode block: its words are already in the wire's order.
  int WriteBlock(const MicrocodeImage::Block& block);
  // Every data block of `image`, in order, up to the first that fails.
  int WriteImage(const MicrocodeImage& image);
  int Read(std::uint32_t address, std::span<std::uint16_t> words);
  std::optional<std::uint16_t> Read(std::uint32_t address);

 private:
  // Banks behind the host interface: wait until it has finished what it was doing.
  int WaitForHost(std::uint32_t address);

  RegisterAccess& access_;
  const HostInterface& host_;
};

}  // namespace tvb::drx
