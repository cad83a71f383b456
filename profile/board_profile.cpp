// Board-profile values: the registry reads and writes of "DriverData".
#include "profile/board_profile.h"

#include <algorithm>
#include <span>
#include <utility>

#include "platform/kernel/pool.h"
#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry_key.h"
#include "usb/pool_array.h"

namespace tvb {

namespace {

// KEY_VALUE_FULL_INFORMATION: TitleIndex, Type, DataOffset, DataLength, NameLength, then the
// name in UTF-16 and the data.
constexpr std::size_t kTypeOffset = 4;
constexpr std::size_t kDataOffsetOffset = 8;
constexpr std::size_t kDataLengthOffset = 12;
constexpr std::size_t kNameLengthOffset = 16;
constexpr std::size_t kNameOffset = 20;
// The 28 bytes cover the 20-byte header plus at most kMaxDataBytes of data, with room to spare;
// the total is then rounded up to a multiple of 8.
constexpr std::size_t kBufferSlack = 28;
constexpr std::size_t kBufferAlignment = 8;

// Writes the low 32 bits of value little-endian, lowest byte first; any higher bits of the size_t
// are dropped.
void Store32(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Lays the value out in the query buffer as the registry's full information and returns its
// data bytes there. The caller has checked that the data fits.
std::span<const std::uint8_t> FillFullInformation(std::span<std::uint8_t> buffer,
                                                  const RegValue& stored,
                                                  std::span<const std::uint8_t> name) {
  // The data follows the name directly: an 18-byte name puts it at 38, and 4 data bytes end at 42,
  // inside the 48-byte buffer QueryBufferSize gives that name.
  const std::size_t data_offset = kNameOffset + name.size();
  Store32(buffer, kTypeOffset, static_cast<std::uint32_t>(stored.type));
  // Byte offsets of the header fields in the full-information layout; the UTF-16 name starts at
  // 20, right after the five 32-bit fields.
  Store32(buffer, kDataOffsetOffset, data_offset);
  Store32(buffer, kDataLengthOffset, stored.data.size());
  Store32(buffer, kNameLengthOffset, name.size());
  std::copy(name.begin(), name.end(), buffer.begin() + kNameOffset);
  std::copy(stored.data.begin(), stored.data.end(), buffer.begin() + data_offset);
  return std::span<const std::uint8_t>(buffer).subspan(data_offset, stored.data.size());
}

}  // namespace

BoardProfile::BoardProfile(std::string driver_key, Registry& registry)
    : driver_key_(std::move(driver_key)), registry_(registry) {}

std::size_t BoardProfile::QueryBufferSize(std::string_view name) {
  const std::size_t bytes = Utf8ToUtf16Le(name).size() + kBufferSlack;
  // A 9-character ASCII name is 18 UTF-16 bytes; 18 + 28 = 46, which rounds up to 48.
  return (bytes + kBufferAlignment - 1) / kBufferAlignment * kBufferAlignment;
}

NTSTATUS BoardProfile::OpenSubkey(RegistryKey* key) const {
  RegistryKey driver;
  const NTSTATUS status = registry_.OpenKey(driver_key_, &driver);
  if (!NT_SUCCESS(status)) return status;
  // A failure on the driver key passes its status through, but any failure to open the subkey
  // becomes STATUS_UNSUCCESSFUL.
  if (!NT_SUCCESS(driver.OpenSubkey(kSubkey, key))) return STATUS_UNSUCCESSFUL;
  return STATUS_SUCCESS;
}

NTSTATUS BoardProfile::ReadProfileValue(std::string_view name, std::uint32_t& value) const {
  RegistryKey subkey;
  NTSTATUS status = OpenSubkey(&subkey);
  if (!NT_SUCCESS(status)) return status;
  // The buffer is allocated before the value is queried, so an allocation failure returns
  // STATUS_INSUFFICIENT_RESOURCES even when the value does not exist.
  PoolArray<std::uint8_t> buffer = PoolArray<std::uint8_t>::Make(QueryBufferSize(name));
  if (!buffer) return STATUS_INSUFFICIENT_RESOURCES;
  RegValue stored;
  status = subkey.QueryValue(name, &stored);
  if (!NT_SUCCESS(status)) return status;
  // This check keeps the copy in FillFullInformation inside a buffer sized for at most 4 data
  // bytes.
  if (stored.data.size() > kMaxDataBytes) return STATUS_BUFFER_TOO_SMALL;
  const std::vector<std::uint8_t> utf16_name = Utf8ToUtf16Le(name);
  const std::span<const std::uint8_t> data =
      FillFullInformation(std::span(buffer.data(), buffer.size()), stored, utf16_name);
  // Whatever the registry type, the bytes are a little-endian number.
  std::uint32_t number = 0;
  // Builds the number from the last byte down: bytes 34 12 give 0x12, then 0x1234. Zero-length
  // data yields 0, not the caller's default.
  for (std::size_t i = data.size(); i-- > 0;) number = number << 8 | data[i];
  value = number;
  return STATUS_SUCCESS;
}

NTSTATUS BoardProfile::WriteProfileValue(std::string_view name, std::uint32_t value) const {
  RegistryKey subkey;
  const NTSTATUS status = OpenSubkey(&subkey);
  if (!NT_SUCCESS(status)) return status;
  return subkey.SetDword(name, value);
}

// For example, with BoardType (default 13, 16 bits) a stored 0x00012345 is cut to 0x2345, and an
// unreadable value gives 13.
std::uint32_t BoardProfile::Read(const ProfileValue& row) const {
  std::uint32_t value = row.default_value;
  ReadProfileValue(row.name, value);  // a failure leaves the default
  return row.Keep(value);
}

}  // namespace tvb
