// Allocation of a stream engine's transfers.
#include "streaming/stream_transfer.h"

namespace tvb {

namespace {

// Adding 7 and masking the low three bits rounds up to the next multiple of 8: 13 gives 16, 16
// stays 16 and 0 stays 0.
std::size_t RoundUpTo8(std::size_t bytes) {
  return (bytes + 7) & ~std::size_t{7};
}

}  // namespace

Pool::Ptr<StreamTransfer> StreamTransfer::Create(const Layout& layout, std::uint8_t stack_size,
                                                 StreamEngine& engine, std::uint32_t index) {
  Pool::Ptr<StreamTransfer> transfer = Pool::Make<StreamTransfer>(kDriverPoolTag);
  if (!transfer) return transfer;
  transfer->layout = layout;
  // Only `layout.buffer_size` bytes are ever submitted (see Submitted), so the rounding bytes are
  // padding that never reaches the transport.
  transfer->buffer = PoolArray<std::uint8_t>::Make(RoundUpTo8(layout.buffer_size));
  if (!transfer->buffer) return nullptr;
  transfer->irp = Pool::Make<usbstack::Irp>(kDriverPoolTag, stack_size);
  if (!transfer->irp) return nullptr;
  transfer->urb = Pool::Make<usbstack::Urb>(kDriverPoolTag);
  if (!transfer->urb) return nullptr;
  // A bulk layout has 0 packets and keeps an empty descriptor array. Only isochronous layouts
  // allocate one descriptor per packet.
  if (layout.packets != 0) {
    transfer->packets = PoolArray<usbstack::IsoPacketDescriptor>::Make(layout.packets);
    if (!transfer->packets) return nullptr;
  }
  // The engine back-pointer and the index are set only once every allocation has succeeded.
  transfer->engine = &engine;
  transfer->index = index;
  return transfer;
}

}  // namespace tvb
