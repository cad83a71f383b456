// The request trace of the virtual bridge: every request the driver sends, in order, one
// decoded line each (e.g. `host.w 0x074 = 0x00000068`, `i2c.r port=2 addr=0x60 sub=[] len=2
// -> [12 34]`), with the sleeps of every thread interleaved (`sleep 5ms`) and the driver's
// debugger prints (`dbg start: strap record: STATUS_UNSUCCESSFUL`). Lines are added
// when a request completes, so they carry its results; failures end in
// ` -> <status name>`. Thread-safe.
#pragma once

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvb::sim {

class RequestTrace {
 public:
  // Starts recording the clock's sleeps.
  RequestTrace();
  ~RequestTrace();
  RequestTrace(const RequestTrace&) = delete;
  RequestTrace& operator=(const RequestTrace&) = delete;

  void Add(std::string line);

  std::vector<std::string> Lines() const;
  // Only the lines that start with `prefix`, e.g. "i2c." or "host.".
  std::vector<std::string> LinesStartingWith(std::string_view prefix) const;
  // The lines without those that start with any of `prefixes`, e.g. {"sleep", "iso"}.
  std::vector<std::string> LinesExcept(std::initializer_list<std::string_view> prefixes) const;
  // All lines, one per row: for failure messages.
  std::string Text() const;
  void Clear();

  // "[01 02 FF]".
  static std::string Bytes(std::span<const std::uint8_t> bytes);
  // A clock interval (100-ns units) as "5ms", "125us" or "300ns".
  static std::string Duration(std::int64_t ticks);

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  int sleep_observer_ = 0;
  int print_observer_ = 0;
};

}  // namespace tvb::sim
