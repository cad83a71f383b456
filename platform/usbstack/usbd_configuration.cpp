// The USB support-library helpers for configuration selection.
#include "platform/usbstack/usbd_configuration.h"

#include <algorithm>

#include "platform/usbstack/usb_descriptors.h"

namespace tvb::usbstack {
namespace {

// A criterion of kAnyValue (-1) matches any byte, and any other int matches only an equal byte
// value, so a criterion outside 0..255 never matches.
bool Matches(int criterion, std::uint8_t value) {
  return criterion == kAnyValue || criterion == value;
}

// The configuration limited to its wTotalLength.
std::span<const std::uint8_t> Whole(std::span<const std::uint8_t> configuration) {
  const auto header = ConfigurationDescriptor::Parse(configuration);
  // A header that does not parse yields an empty span, so the callers below see no bytes at all.
  if (!header) return {};
  // Cuts the span to wTotalLength but never grows it: 100 bytes with wTotalLength 120 stay 100
  // bytes.
  return configuration.first(std::min<std::size_t>(configuration.size(), header->total_length));
}

}  // namespace

std::optional<std::size_t> ParseConfigurationDescriptorEx(
    std::span<const std::uint8_t> configuration, std::size_t start_offset, int interface_number,
    int alternate_setting, int interface_class, int interface_sub_class, int interface_protocol) {
  const std::span<const std::uint8_t> bytes = Whole(configuration);
  std::size_t offset = start_offset;
  while (const auto found = FindDescriptor(bytes, offset, kDescriptorInterface)) {
    const auto interface = InterfaceDescriptor::Parse(bytes.subspan(*found));
    if (interface && Matches(interface_number, interface->interface_number) &&
        Matches(alternate_setting, interface->alternate_setting) &&
        Matches(interface_class, interface->interface_class) &&
        Matches(interface_sub_class, interface->interface_sub_class) &&
        Matches(interface_protocol, interface->interface_protocol)) {
      return found;
    }
    // Resumes after the rejected interface descriptor by its bLength, its first byte: one at
    // offset 9 with bLength 9 sends the next search to offset 18.
    offset = *found + bytes[*found];
  }
  return std::nullopt;
}

Pool::Ptr<Urb> CreateConfigurationRequestEx(std::span<const std::uint8_t> configuration,
                                            std::span<const std::size_t> interface_offsets) {
  const std::span<const std::uint8_t> bytes = Whole(configuration);
  Pool::Ptr<Urb> urb = Pool::Make<Urb>(kUsbdPoolTag);
  if (!urb) return urb;
  // The length adds each block to the 40-byte header: one interface with 2 endpoints gives 40 +
  // (24 + 24 × 2) = 112.
  std::size_t length = kSelectConfigurationHeaderLength;
  for (const std::size_t offset : interface_offsets) {
    // An offset at or past the trimmed end counts as no interface descriptor, and so does every
    // offset when the header did not parse.
    const auto interface =
        offset < bytes.size() ? InterfaceDescriptor::Parse(bytes.subspan(offset)) : std::nullopt;
    // One bad offset abandons the request built so far and returns an empty pointer.
    if (!interface) return Pool::Ptr<Urb>();
    InterfaceInformation block;
    block.length = InterfaceInformation::LengthFor(interface->num_endpoints);
    block.interface_number = interface->interface_number;
    block.alternate_setting = interface->alternate_setting;
    block.pipes.resize(interface->num_endpoints);
    for (PipeInformation& pipe : block.pipes) {
      pipe.maximum_transfer_size = kDefaultMaximumTransferSize;
    }
    length += block.length;
    urb->interfaces.push_back(std::move(block));
  }
  urb->header.length = static_cast<std::uint16_t>(length);
  urb->header.function = UrbFunction::kSelectConfiguration;
  // Stores the caller's untrimmed pointer, which starts at the same byte as the trimmed span.
  urb->configuration_descriptor = configuration.data();
  return urb;
}

}  // namespace tvb::usbstack
