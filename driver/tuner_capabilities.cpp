// Capability values of the device's tuner interfaces.
#include "driver/tuner_capabilities.h"

#include <string>
#include <vector>

#include "platform/kernel/reg_value.h"
#include "platform/kernel/registry_key.h"
#include "platform/ks/device.h"
#include "platform/ks/well_known_guids.h"

namespace tvb {

namespace {

// The tuner's number as four UTF-16 digits "000n" in the last 8 bytes of the buffer.
constexpr std::size_t kNumberOffset = 24;
constexpr std::size_t kNumberDigits = 4;

void PutTunerNumber(std::span<std::uint8_t, kCapabilitiesBytes> buffer, std::uint32_t counter) {
  for (std::size_t digit = 0; digit < kNumberDigits; ++digit) {
    // Only the last of the four digits carries the counter; each unit is stored low byte first as
    // UTF-16. For counter 2, bytes 24 to 31 become 0x30 0 0x30 0 0x30 0 0x32 0.
    const std::uint32_t unit = digit + 1 < kNumberDigits ? '0' : '0' + counter % 256;
    buffer[kNumberOffset + 2 * digit] = static_cast<std::uint8_t>(unit);
    buffer[kNumberOffset + 2 * digit + 1] = static_cast<std::uint8_t>(unit >> 8);
  }
}

// Needs a non-empty `links`, which the caller checks. It opens the registry key of the first
// interface, creates the "Capabilities" subkey below it, and writes the whole buffer there as a
// string value. The first failing step's status is returned.
NTSTATUS WriteToFirstInterface(ks::Device& device, const std::vector<std::string>& links,
                               std::span<const std::uint8_t> value) {
  RegistryKey interface_key;
  NTSTATUS status = device.OpenDeviceInterfaceRegistryKey(links.front(), &interface_key);
  if (!NT_SUCCESS(status)) return status;
  RegistryKey capabilities;
  status = interface_key.CreateSubkey(kCapabilitiesSubkey, &capabilities);
  if (!NT_SUCCESS(status)) return status;
  return capabilities.SetValue(kCapabilitiesValue, RegType::kSz, value);
}

}  // namespace

ks::Guid TunerInterfaceCategory(std::uint32_t tuner_category) {
  switch (tuner_category) {
    case 0:
      return ks::KSCATEGORY_TVTUNER;
    case 1:
      return ks::KSCATEGORY_BDA_NETWORK_TUNER;
    case 2:
      return ks::KSCATEGORY_CAPTURE;
    default:
      return ks::GUID_NULL;
  }
}

NTSTATUS WriteTunerCapabilities(DeviceContext& context, const BoardProfile& profile,
                                std::span<std::uint8_t, kCapabilitiesBytes> serial) {
  const ks::Guid category = TunerInterfaceCategory(profile.Read(Profile("TunerCategory")));
  const std::uint32_t tuners = profile.Read(Profile("NoOfTuners").WithDefault(0));
  NTSTATUS status = STATUS_SUCCESS;
  for (std::uint32_t round = 0; round < tuners; ++round) {
    // The counter is raised before use and lives on the context, so tuner numbers keep rising
    // across rounds and across calls.
    PutTunerNumber(serial, ++context.TunerInterfaceCounter);
    std::vector<std::string> links;
    status = context.KsDevice->GetDeviceInterfaces(category, /*include_inactive=*/true, &links);
    // A failed lookup skips the round but leaves its status as the result, if it was the last
    // round. An empty list keeps the previous status.
    if (!NT_SUCCESS(status) || links.empty()) continue;
    // The whole 32-byte buffer is written, the serial body together with the new tuner number.
    status = WriteToFirstInterface(*context.KsDevice, links, serial);
  }
  return status;
}

}  // namespace tvb
