// The bridge's 32 GPIO pins: a direction register (bit set = output), the output latch,
// and the levels of the pins as read back: the latch on outputs, the outside world on
// inputs (pulled up to 1 unless something drives them). Board wiring (buttons, reset lines,
// a bit-banged bus) hooks in through write hooks and SetInputLevels. Thread-safe; hooks run
// with the block's lock held and must not block.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tvb::sim {

class GpioBlock {
 public:
  using WriteHook = std::function<void(std::uint32_t directions, std::uint32_t outputs)>;
  // Runs before the levels are read, so that wiring that changes with time (a slave that
  // stops stretching the clock) can update what drives the inputs.
  using ReadHook = std::function<void()>;

  // A write request: the direction register and the output latch, both whole.
  void Write(std::uint32_t directions, std::uint32_t outputs);
  // The 32 pin levels.
  std::uint32_t ReadLevels() const;

  // What drives the input pins in `mask` from outside.
  void SetInputLevels(std::uint32_t mask, std::uint32_t levels);
  void AddWriteHook(WriteHook hook);
  void AddReadHook(ReadHook hook);

  std::uint32_t directions() const;
  std::uint32_t outputs() const;

 private:
  mutable std::recursive_mutex mutex_;
  std::uint32_t directions_ = 0;
  std::uint32_t outputs_ = 0;
  std::uint32_t inputs_ = 0xFFFFFFFF;
  std::vector<WriteHook> hooks_;
  std::vector<ReadHook> read_hooks_;
};

}  // namespace tvb::sim
