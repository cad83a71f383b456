// USB request blocks. One struct carries every function the driver uses; only the fields of
// the block's function are meaningful. `header.length` holds the size the block has in the
// stack's own layout, which the driver computes and the stack checks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/usbstack/usb_types.h"

namespace tvb::usbstack {

enum class UrbFunction : std::uint16_t {
  kSelectConfiguration = 0x0000,
  kSelectInterface = 0x0001,
  kAbortPipe = 0x0002,
  kControlTransfer = 0x0008,
  kBulkOrInterruptTransfer = 0x0009,
  kIsochTransfer = 0x000A,
  kGetDescriptorFromDevice = 0x000B,
  kGetStatusFromEndpoint = 0x0015,
  kVendorDevice = 0x0017,
  kSyncResetPipeAndClearStall = 0x001E,
};

const char* UrbFunctionName(UrbFunction function);

// Transfer flags.
inline constexpr std::uint32_t kTransferDirectionIn = 0x1;
inline constexpr std::uint32_t kShortTransferOk = 0x2;
inline constexpr std::uint32_t kStartIsoTransferAsap = 0x4;

// USBD_ISO_PACKET_DESCRIPTOR: 12 bytes in the stack's layout.
struct IsoPacketDescriptor {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  std::int32_t status = 0;  // a USBD status
};

struct UrbHeader {
  std::uint16_t length = 0;
  UrbFunction function = UrbFunction::kControlTransfer;
  std::int32_t status = 0;  // USBD status of the block
};

struct Urb {
  UrbHeader header;

  // Pipe transfers (bulk, isochronous, control, abort, reset).
  PipeHandle pipe_handle = 0;
  std::uint32_t transfer_flags = 0;
  std::uint32_t transfer_buffer_length = 0;  // in: requested; out: transferred
  std::uint8_t* transfer_buffer = nullptr;

  // Control requests: descriptors, vendor requests, endpoint status.
  std::uint8_t request = 0;  // bRequest of a vendor request
  std::uint16_t value = 0;   // wValue
  std::uint16_t index = 0;   // wIndex (for endpoint status: the pipe's index in its entry)
  std::uint8_t reserved_bits = 0;
  std::uint8_t descriptor_type = 0;
  std::uint8_t descriptor_index = 0;
  std::uint16_t language_id = 0;

  // Isochronous transfers: the packets live in memory the caller owns.
  std::uint32_t start_frame = 0;
  std::uint32_t error_count = 0;
  std::span<IsoPacketDescriptor> iso_packets;

  // Select configuration / select interface.
  const std::uint8_t* configuration_descriptor = nullptr;  // null deconfigures
  ConfigurationHandle configuration_handle = 0;
  std::vector<InterfaceInformation> interfaces;  // one block per interface, filled by the stack
};

}  // namespace tvb::usbstack
