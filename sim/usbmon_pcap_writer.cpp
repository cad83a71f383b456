// The usbmon pcap capture writer.
#include "sim/usbmon_pcap_writer.h"

#include <vector>

#include "platform/kernel/clock.h"
#include "platform/usbstack/usb_types.h"

namespace tvb::sim {
namespace {

constexpr std::uint32_t kPcapMagic = 0xA1B2C3D4;
constexpr std::uint32_t kSnapLength = 0x40000;
constexpr std::size_t kHeaderLength = 64;
constexpr std::size_t kIsoDescriptorLength = 16;
constexpr char kNoSetup = '-';
constexpr char kNoDataIn = '<';   // an IN submission: the data comes with the completion
constexpr char kNoDataOut = '>';  // an OUT completion: the data went with the submission

// Linux errno values as usbmon reports them.
constexpr std::int32_t kEnoent = 2;  // killed (cancelled)
constexpr std::int32_t kEio = 5;
constexpr std::int32_t kExdev = 18;  // isochronous packet not transferred
constexpr std::int32_t kEnodev = 19;
constexpr std::int32_t kEinval = 22;
constexpr std::int32_t kEpipe = 32;  // stall
constexpr std::int32_t kEproto = 71;
constexpr std::int32_t kEilseq = 84;  // CRC error

// Builds a record byte by byte, every number little-endian.
class Bytes {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void U64(std::uint64_t v) { Le(v, 8); }
  void Append(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  // Low byte first: U16(0x1234) appends 34 then 12.
  void Le(std::uint64_t v, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  std::vector<std::uint8_t> bytes_;
};

// Keeps the two's-complement bits of a negative errno: -115 becomes 0xFFFFFF8D.
std::uint32_t U32(std::int32_t value) {
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// Closes the file through Close, under the same lock.
UsbmonPcapWriter::~UsbmonPcapWriter() {
  Close();
}

bool UsbmonPcapWriter::Open(const std::string& path) {
  std::lock_guard guard(mutex_);
  // Opening again closes the previous capture first.
  if (file_ != nullptr) std::fclose(file_);
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  Bytes header;
  header.U32(kPcapMagic);
  header.U16(2);  // version 2.4
  header.U16(4);
  header.U32(0);  // time zone
  header.U32(0);  // accuracy
  header.U32(kSnapLength);
  header.U32(kLinkTypeUsbLinuxMmapped);
  return std::fwrite(header.bytes().data(), 1, header.bytes().size(), file_) ==
         header.bytes().size();
}

void UsbmonPcapWriter::Close() {
  std::lock_guard guard(mutex_);
  // Closing twice is harmless: the second call finds no file.
  if (file_ == nullptr) return;
  std::fclose(file_);
  file_ = nullptr;
}

bool UsbmonPcapWriter::IsOpen() const {
  std::lock_guard guard(mutex_);
  return file_ != nullptr;
}

void UsbmonPcapWriter::Write(const Record& record) {
  const std::size_t iso_bytes = record.iso.size() * kIsoDescriptorLength;
  // Data is cut so that header, descriptors and data stay within the 0x40000-byte snap length.
  const std::size_t room = kSnapLength - kHeaderLength - iso_bytes;
  const std::span<const std::uint8_t> data = record.data.first(std::min(record.data.size(), room));
  const std::int64_t seconds = record.time / kTicksPerSecond;
  // The remainder in 100-ns ticks, divided by 10, gives microseconds.
  const auto microseconds = static_cast<std::uint32_t>(record.time % kTicksPerSecond / 10);
  const bool in = (record.endpoint & 0x80) != 0;

  Bytes r;
  // pcap record header.
  r.U32(static_cast<std::uint32_t>(seconds));
  r.U32(microseconds);
  // The captured length counts the data actually written; the next field gives the full length
  // before cutting.
  r.U32(static_cast<std::uint32_t>(kHeaderLength + iso_bytes + data.size()));
  r.U32(static_cast<std::uint32_t>(kHeaderLength + iso_bytes + record.data.size()));
  // usbmon header.
  r.U64(record.id);
  r.U8(static_cast<std::uint8_t>(record.type));
  r.U8(static_cast<std::uint8_t>(record.transfer));
  r.U8(record.endpoint);
  r.U8(kDeviceAddress);
  r.U16(kBusNumber);
  // 0 says a setup packet follows; '-' says none.
  r.U8(static_cast<std::uint8_t>(record.setup != nullptr ? 0 : kNoSetup));
  char data_flag = 0;
  // Non-zero only when no data follows, and then only for an IN submission or an OUT completion.
  if (data.empty() && record.type == 'S' && in) data_flag = kNoDataIn;
  if (data.empty() && record.type == 'C' && !in) data_flag = kNoDataOut;
  r.U8(static_cast<std::uint8_t>(data_flag));
  // The usbmon header repeats the time, with the seconds as 64 bits.
  r.U64(static_cast<std::uint64_t>(seconds));
  r.U32(microseconds);
  r.U32(U32(record.status));
  r.U32(record.length);
  r.U32(static_cast<std::uint32_t>(data.size()));
  // These 8 bytes hold either the setup packet or, for other transfers, the error count and
  // descriptor count.
  if (record.setup != nullptr) {
    r.Append(std::span(record.setup, 8));
  } else {
    r.U32(U32(record.error_count));
    r.U32(static_cast<std::uint32_t>(record.iso.size()));
  }
  // Interval, start frame, flags and descriptor count complete the 64 bytes: 16 + 16 + 8 + 8 + 16.
  r.U32(U32(record.interval));
  r.U32(U32(record.start_frame));
  r.U32(0);  // transfer flags
  r.U32(static_cast<std::uint32_t>(record.iso.size()));
  // 16 bytes each; the last word is padding.
  for (const IsoDescriptor& descriptor : record.iso) {
    r.U32(U32(descriptor.status));
    r.U32(descriptor.offset);
    r.U32(descriptor.length);
    r.U32(0);
  }
  r.Append(data);

  // The record is built before locking; only the write is locked, so records from different
  // threads never interleave.
  std::lock_guard guard(mutex_);
  // Records written while no file is open are dropped.
  if (file_ == nullptr) return;
  std::fwrite(r.bytes().data(), 1, r.bytes().size(), file_);
  // Flushed per record, so the file holds every record written so far even while capture goes on.
  std::fflush(file_);
}

std::int32_t UsbmonPcapWriter::ErrnoFor(NTSTATUS status) {
  // Statuses without a case map to -EIO.
  switch (status) {
    case STATUS_SUCCESS:
      return 0;
    case STATUS_CANCELLED:
      return -kEnoent;
    case STATUS_UNSUCCESSFUL:
      return -kEpipe;
    case STATUS_DEVICE_DATA_ERROR:
      return -kEproto;
    case STATUS_DEVICE_NOT_CONNECTED:
    case STATUS_NO_SUCH_DEVICE:
      return -kEnodev;
    case STATUS_INVALID_PARAMETER:
      return -kEinval;
    default:
      return -kEio;
  }
}

std::int32_t UsbmonPcapWriter::ErrnoForUsbd(std::int32_t usbd_status) {
  // Any other USBD status maps to -EPROTO.
  switch (usbd_status) {
    case usbstack::kUsbdStatusSuccess:
      return 0;
    case usbstack::kUsbdStatusStallPid:
      return -kEpipe;
    case usbstack::kUsbdStatusCrc:
      return -kEilseq;
    case usbstack::kUsbdStatusIsoNotAccessedByHw:
      return -kExdev;
    default:
      return -kEproto;
  }
}

}  // namespace tvb::sim
