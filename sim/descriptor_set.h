// The descriptor bytes the virtual bridge answers GET_DESCRIPTOR with, generated from its
// board description: the device descriptor, one configuration descriptor (with all its
// interface and endpoint descriptors) per configuration, the language list and the strings.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sim/board_description.h"

namespace tvb::sim {

class DescriptorSet {
 public:
  // The only language of the strings: English (United States).
  static constexpr std::uint16_t kLanguageId = 0x0409;

  explicit DescriptorSet(const BoardDescription& board);

  std::span<const std::uint8_t> Device() const { return device_; }
  // Empty when there is no such configuration.
  std::span<const std::uint8_t> Configuration(std::size_t index) const;
  // String descriptor `index`; index 0 is the language list. Empty when there is none.
  std::span<const std::uint8_t> String(std::uint8_t index) const;
  std::uint8_t serial_number_index() const { return serial_number_index_; }

 private:
  std::uint8_t AddString(const std::string& text);

  std::vector<std::uint8_t> device_;
  std::vector<std::vector<std::uint8_t>> configurations_;
  std::vector<std::vector<std::uint8_t>> strings_;  // by index; [0] is the language list
  std::uint8_t serial_number_index_ = 0;
};

}  // namespace tvb::sim
