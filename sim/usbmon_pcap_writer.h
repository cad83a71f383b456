// A capture file of USB traffic in the Linux usbmon format that Wireshark and tshark read:
// a pcap file of link type 220 (LINKTYPE_USB_LINUX_MMAPPED), one record per event, each a
// 64-byte usbmon header, then for isochronous transfers 16 bytes per packet descriptor, then
// the data. A request is a submission ('S') and a completion ('C') record with the same id;
// control submissions carry the 8-byte setup packet. Numbers are little-endian. Thread-safe.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <span>
#include <string>

#include "platform/kernel/nt_status.h"

namespace tvb::sim {

class UsbmonPcapWriter {
 public:
  static constexpr std::uint32_t kLinkTypeUsbLinuxMmapped = 220;
  static constexpr std::uint8_t kBusNumber = 1;
  static constexpr std::uint8_t kDeviceAddress = 2;
  static constexpr std::int32_t kInProgress = -115;  // -EINPROGRESS: a submission's status

  // usbmon transfer types.
  enum class TransferType : std::uint8_t {
    kIsochronous = 0,
    kInterrupt = 1,
    kControl = 2,
    kBulk = 3
  };
  struct IsoDescriptor {
    std::int32_t status = 0;  // 0 or a negative errno
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  struct Record {
    std::uint64_t id = 0;  // the same for a request's submission and completion
    char type = 'S';       // 'S' submission, 'C' completion
    TransferType transfer = TransferType::kControl;
    std::uint8_t endpoint = 0;            // with bit 7 for IN
    std::int64_t time = 0;                // clock time, 100-ns units
    std::int32_t status = 0;              // kInProgress, 0 or a negative errno
    std::uint32_t length = 0;             // requested (S) or transferred (C) bytes
    const std::uint8_t* setup = nullptr;  // 8 bytes, control submissions only
    std::span<const std::uint8_t> data;   // what the record carries
    std::span<const IsoDescriptor> iso;
    std::int32_t error_count = 0;
    std::int32_t start_frame = 0;
    std::int32_t interval = 0;
  };

  UsbmonPcapWriter() = default;
  ~UsbmonPcapWriter();
  UsbmonPcapWriter(const UsbmonPcapWriter&) = delete;
  UsbmonPcapWriter& operator=(const UsbmonPcapWriter&) = delete;

  // Creates the file and writes the pcap header; false when the file cannot be written.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const;
  void Write(const Record& record);

  // The negative errno usbmon shows for a request's final status, and for a packet's.
  static std::int32_t ErrnoFor(NTSTATUS status);
  static std::int32_t ErrnoForUsbd(std::int32_t usbd_status);

 private:
  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace tvb::sim
