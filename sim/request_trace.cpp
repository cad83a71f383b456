// The decoded request trace.
#include "sim/request_trace.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/clock.h"
#include "platform/kernel/debug_print.h"

namespace tvb::sim {

// Both observers capture this and may call Add from other threads while the trace lives; Add's
// lock serialises them with readers.
RequestTrace::RequestTrace() {
  sleep_observer_ = Clock::AddSleepObserver(
      [this](std::int64_t duration) { Add("sleep " + Duration(duration)); });
  print_observer_ =
      DebugPrint::AddObserver([this](std::string_view line) { Add("dbg " + std::string(line)); });
}

// Removes both observers that capture this, in the reverse order of their registration.
RequestTrace::~RequestTrace() {
  DebugPrint::RemoveObserver(print_observer_);
  Clock::RemoveSleepObserver(sleep_observer_);
}

void RequestTrace::Add(std::string line) {
  std::lock_guard guard(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> RequestTrace::Lines() const {
  std::lock_guard guard(mutex_);
  return lines_;
}

// Filters the copy Lines() returns, so the lock is not held while matching and the copied strings
// can be moved out.
std::vector<std::string> RequestTrace::LinesStartingWith(std::string_view prefix) const {
  std::vector<std::string> result;
  for (std::string& line : Lines()) {
    if (line.starts_with(prefix)) result.push_back(std::move(line));
  }
  return result;
}

// A line is dropped when any prefix matches; an empty list keeps every line.
std::vector<std::string> RequestTrace::LinesExcept(
    std::initializer_list<std::string_view> prefixes) const {
  std::vector<std::string> result;
  for (std::string& line : Lines()) {
    const bool excluded = std::any_of(prefixes.begin(), prefixes.end(),
                                      [&](std::string_view p) { return line.starts_with(p); });
    if (!excluded) result.push_back(std::move(line));
  }
  return result;
}

std::string RequestTrace::Text() const {
  std::string text;
  for (const std::string& line : Lines()) text += line + "\n";
  return text;
}

void RequestTrace::Clear() {
  std::lock_guard guard(mutex_);
  lines_.clear();
}

std::string RequestTrace::Bytes(std::span<const std::uint8_t> bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char hex[4];
    // The buffer fits a space, two hex digits and the terminator; only bytes after the first get
    // the leading space, e.g. {0x01, 0xFF} gives "[01 FF]" and an empty span gives "[]".
    std::snprintf(hex, sizeof hex, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += hex;
  }
  return text + "]";
}

// Picks the largest unit that divides the interval exactly: 50000 ticks give "5ms", 1250 give
// "125us" (not whole milliseconds but a multiple of 10), 3 give "300ns" since a tick is 100 ns;
// zero gives "0ms".
std::string RequestTrace::Duration(std::int64_t ticks) {
  constexpr std::int64_t kTicksPerUs = 10;
  if (ticks % kTicksPerMs == 0) return std::to_string(ticks / kTicksPerMs) + "ms";
  if (ticks % kTicksPerUs == 0) return std::to_string(ticks / kTicksPerUs) + "us";
  return std::to_string(ticks * 100) + "ns";
}

}  // namespace tvb::sim
