// The bridge's GPIO pins.
#include "sim/gpio_block.h"

namespace tvb::sim {

void GpioBlock::Write(std::uint32_t directions, std::uint32_t outputs) {
  std::lock_guard guard(mutex_);
  directions_ = directions;
  outputs_ = outputs;
  // Hooks receive the new values with the lock held. Because the mutex is recursive, a hook can
  // call back into the block, for example SetInputLevels, on the same thread.
  for (const WriteHook& hook : hooks_) hook(directions_, outputs_);
}

std::uint32_t GpioBlock::ReadLevels() const {
  std::lock_guard guard(mutex_);
  for (const ReadHook& hook : read_hooks_) hook();
  // Output pins read their latch and input pins read the outside level. With directions 0x1,
  // outputs 0 and inputs all ones, the result is 0xFFFFFFFE.
  return (directions_ & outputs_) | (~directions_ & inputs_);
}

void GpioBlock::SetInputLevels(std::uint32_t mask, std::uint32_t levels) {
  std::lock_guard guard(mutex_);
  // Only the bits in mask change; the others keep what drove them before.
  inputs_ = (inputs_ & ~mask) | (levels & mask);
}

void GpioBlock::AddWriteHook(WriteHook hook) {
  std::lock_guard guard(mutex_);
  hooks_.push_back(std::move(hook));
}

void GpioBlock::AddReadHook(ReadHook hook) {
  std::lock_guard guard(mutex_);
  read_hooks_.push_back(std::move(hook));
}

std::uint32_t GpioBlock::directions() const {
  std::lock_guard guard(mutex_);
  return directions_;
}

std::uint32_t GpioBlock::outputs() const {
  std::lock_guard guard(mutex_);
  return outputs_;
}

}  // namespace tvb::sim
