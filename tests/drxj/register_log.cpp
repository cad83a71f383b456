// The register-level log of a DRX-J's I2C traffic.
#include "tests/drxj/register_log.h"

#include <cstdio>

#include "platform/kernel/clock.h"

namespace tvb::testing {

namespace {

constexpr std::size_t kHeaderSize = 4;
// Writes of up to this many words show their values.
constexpr std::size_t kShownWords = 10;

std::string Hex(const char* format, std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

RegisterLog::RegisterLog(std::unique_ptr<sim::I2cSlave> chip)
    : chip_(std::move(chip)), sleep_observer_(Clock::AddSleepObserver([this](std::int64_t ticks) {
        // Sleep ticks divided by 10000 give the whole milliseconds that Render prints, e.g. 300000
        // ticks become "sleep 30ms".
        entries_.push_back({'s', static_cast<std::uint32_t>(ticks / 10000), 0, {}});
      })) {}

RegisterLog::~RegisterLog() {
  // The observer's lambda captures this, so it has to be removed before the log is destroyed.
  Clock::RemoveSleepObserver(sleep_observer_);
}

std::uint32_t RegisterLog::AddressOf(std::span<const std::uint8_t> header) {
  // Byte 0's low bit is dropped, and byte 3 fills bits 7 to 14, so bit 15 is never set: for
  // example, bytes 02 82 00 07 give 0x820381.
  return static_cast<std::uint32_t>(header[0] >> 1) | static_cast<std::uint32_t>(header[3]) << 7 |
         static_cast<std::uint32_t>(header[1]) << 16 |
         static_cast<std::uint32_t>(header[2] & 0x0F) << 24;
}

bool RegisterLog::Start(bool read) {
  // A repeated start closes the pending message first, so a header-only write followed by a
  // restarted read sets the address before the read is counted.
  EndMessage();
  writing_ = !read;
  return chip_->Start(read);
}

bool RegisterLog::Write(std::span<const std::uint8_t> bytes) {
  message_.insert(message_.end(), bytes.begin(), bytes.end());
  return chip_->Write(bytes);
}

void RegisterLog::Read(std::span<std::uint8_t> bytes) {
  chip_->Read(bytes);
  read_bytes_ += bytes.size();
}

void RegisterLog::Stop() {
  EndMessage();
  writing_ = false;
  chip_->Stop();
}

void RegisterLog::EndMessage() {
  if (read_bytes_ > 0) {
    // The read is logged at the last header-only address and then advances it, so back-to-back
    // reads continue: 2 bytes at 0x400001 log "x1" and leave 0x400002.
    entries_.push_back({'r', read_address_, read_bytes_ / 2, {}});
    read_address_ += static_cast<std::uint32_t>(read_bytes_ / 2);
    read_bytes_ = 0;
  }
  if (!writing_ || message_.empty()) return;
  std::vector<std::uint8_t> message = std::move(message_);
  // Clearing after the move leaves message_ empty whatever state the move left it in.
  message_.clear();
  if (message.size() < kHeaderSize) return;
  messages_.push_back(message);
  const std::uint32_t address = AddressOf(message);
  // An odd trailing byte is dropped by the division.
  Entry entry{'w', address, (message.size() - kHeaderSize) / 2, {}};
  // A header-only write is kept in messages_ but only sets the next read's address.
  if (entry.words == 0) {
    read_address_ = address;
    return;
  }
  for (std::size_t i = 0; i < entry.words; ++i) {
    // Each word is big-endian: bytes 00 0F give 0x000F.
    entry.values.push_back(static_cast<std::uint16_t>(message[kHeaderSize + 2 * i] << 8 |
                                                      message[kHeaderSize + 2 * i + 1]));
  }
  entries_.push_back(std::move(entry));
}

std::vector<std::string> RegisterLog::Render(const std::vector<Entry>& entries) {
  std::vector<std::string> lines;
  for (const Entry& entry : entries) {
    if (entry.kind == 's') {
      lines.push_back("sleep " + std::to_string(entry.address) + "ms");
      continue;
    }
    std::string line = Hex(entry.kind == 'w' ? "w %06X" : "r %06X", entry.address);
    if (entry.kind == 'r' || entry.words > kShownWords) {
      lines.push_back(line + " x" + std::to_string(entry.words));
      continue;
    }
    line += " =";
    for (std::uint16_t value : entry.values) line += Hex(" %04X", value);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> RegisterLog::Merged() const {
  std::vector<Entry> merged;
  for (const Entry& entry : entries_) {
    // Only a write already longer than kShownWords absorbs the next one at its end address: 27
    // words at 0x820381 take a write at 0x82039C.
    if (entry.kind == 'w' && !merged.empty() && merged.back().kind == 'w' &&
        merged.back().words > kShownWords &&
        merged.back().address + merged.back().words == entry.address) {
      Entry& last = merged.back();
      last.words += entry.words;
      last.values.insert(last.values.end(), entry.values.begin(), entry.values.end());
      continue;
    }
    merged.push_back(entry);
  }
  return Render(merged);
}

void RegisterLog::Clear() {
  // The read address and any message in progress are kept.
  messages_.clear();
  entries_.clear();
}

}  // namespace tvb::testing
