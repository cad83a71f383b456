// NTSTATUS values with their real numeric codes, and their names for messages.
#pragma once

#include <cstdint>
#include <string>

// One list feeds both the constants and their printable names.
#define TVB_NTSTATUS_LIST(X) \
  X(STATUS_SUCCESS, 0x00000000) \
  X(STATUS_TIMEOUT, 0x00000102) \
  X(STATUS_PENDING, 0x00000103) \
  X(STATUS_MORE_ENTRIES, 0x00000105) \
  X(STATUS_BUFFER_OVERFLOW, 0x80000005) \
  X(STATUS_NO_MORE_ENTRIES, 0x8000001A) \
  X(STATUS_UNSUCCESSFUL, 0xC0000001) \
  X(STATUS_NOT_IMPLEMENTED, 0xC0000002) \
  X(STATUS_INVALID_PARAMETER, 0xC000000D) \
  X(STATUS_NO_SUCH_DEVICE, 0xC000000E) \
  X(STATUS_INVALID_DEVICE_REQUEST, 0xC0000010) \
  X(STATUS_END_OF_FILE, 0xC0000011) \
  X(STATUS_MORE_PROCESSING_REQUIRED, 0xC0000016) \
  X(STATUS_NO_MEMORY, 0xC0000017) \
  X(STATUS_BUFFER_TOO_SMALL, 0xC0000023) \
  X(STATUS_OBJECT_TYPE_MISMATCH, 0xC0000024) \
  X(STATUS_OBJECT_NAME_NOT_FOUND, 0xC0000034) \
  X(STATUS_OBJECT_PATH_NOT_FOUND, 0xC000003A) \
  X(STATUS_INSUFFICIENT_RESOURCES, 0xC000009A) \
  X(STATUS_DEVICE_DATA_ERROR, 0xC000009C) \
  X(STATUS_DEVICE_NOT_CONNECTED, 0xC000009D) \
  X(STATUS_DEVICE_NOT_READY, 0xC00000A3) \
  X(STATUS_IO_TIMEOUT, 0xC00000B5) \
  X(STATUS_NOT_SUPPORTED, 0xC00000BB) \
  X(STATUS_CANCELLED, 0xC0000120) \
  X(STATUS_INVALID_DEVICE_STATE, 0xC0000184) \
  X(STATUS_NOT_FOUND, 0xC0000225) \
  X(STATUS_NO_MATCH, 0xC0000272)

namespace tvb {

using NTSTATUS = std::int32_t;

constexpr bool NT_SUCCESS(NTSTATUS status) { return status >= 0; }

// Plain constants rather than an enum class: a lower driver may hand back any code,
// named here or not, and it must still fit the type.
#define TVB_NTSTATUS_CONSTANT(name, value) \
  inline constexpr NTSTATUS name = static_cast<NTSTATUS>(static_cast<std::uint32_t>(value));
TVB_NTSTATUS_LIST(TVB_NTSTATUS_CONSTANT)
#undef TVB_NTSTATUS_CONSTANT

// "STATUS_IO_TIMEOUT (0xC00000B5)"; a code without a name prints as its hex value alone.
std::string NtStatusName(NTSTATUS status);

}  // namespace tvb
