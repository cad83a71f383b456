// A tiny minidriver for the framework's tests: one static capture filter with a property set,
// a node property set and a method set; a tuner filter factory made at start; a private device
// interface with a registry value; a pin-less registration. Every callback is recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/nt_status.h"
#include "platform/ks/device_descriptor.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/guid.h"

namespace tvb::ks::dummy {

inline constexpr Guid kPrivateInterface{"{0967F52A-39CE-4594-9E4A-F35482D5D5AE}"};
inline constexpr Guid kCaptureReference{"{5EAF914D-2212-4034-8C4C-02CAFD15D68A}"};
inline constexpr Guid kTunerReference{"{F7CCD5C2-8766-4401-BF9D-ECF5FE0A07C0}"};
inline constexpr Guid kPropertySet{"{0218F181-0635-466A-BFBB-44B844760DA6}"};
inline constexpr Guid kNodePropertySet{"{71985F47-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr Guid kMethodSet{"{FD0A5AF3-B41D-11D2-9C95-00C04F7971E0}"};
inline constexpr Guid kNodeType0{"{71985F4C-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr Guid kNodeType1{"{71985F4F-1CA1-11D3-9CC8-00C04F7971E0}"};
inline constexpr Guid kVideoMediumSet{"{48541C31-2BA7-48C6-861B-25D98CC21DED}"};
inline constexpr Guid kTunerMediumSet{"{48541C32-2BA7-48C6-861B-25D98CC21DED}"};
inline constexpr Guid kTunerAudioMediumSet{"{48541C33-2BA7-48C6-861B-25D98CC21DED}"};
inline constexpr char kCapabilitiesValue[] = "{2d7e9965-d630-4b0c-a98e-66dc47b6399a}";

// Ids of the filter's property set.
enum PropertyId : std::uint32_t {
  kValue = 0,     // get/set, one u32 kept per filter
  kIndexed = 1,   // get only; a u32 index after the header; 8 bytes: index, index * 2
  kLevel = 2,     // get/set with a range and a default for basic support
  kNoHandler = 3  // listed without handlers
};
// Ids of the node set (on both nodes): a u32 per node.
inline constexpr std::uint32_t kNodeValue = 0;
// Ids of the method set.
enum MethodId : std::uint32_t {
  kReadValue = 0,  // reads the value; without a buffer: STATUS_MORE_ENTRIES and size 4
  kAddToValue = 1  // adds the u32 in the data buffer to the value
};

// The driver's per-device context, from the pool.
struct DeviceContext {
  std::uint32_t instance_number = 0;
  std::string private_link;
  bool surprise_removed = false;
};

// The driver's per-filter context, from the pool.
struct FilterContext {
  std::uint32_t value = 0;
  std::uint32_t level = 50;
  std::uint32_t node_values[2] = {};
};

// What the next callbacks return, and what they did; reset before each test.
struct Behaviour {
  NTSTATUS add = STATUS_SUCCESS;
  NTSTATUS start = STATUS_SUCCESS;
  NTSTATUS post_start = STATUS_SUCCESS;
  NTSTATUS query_stop = STATUS_SUCCESS;
  NTSTATUS query_remove = STATUS_SUCCESS;
  NTSTATUS filter_create = STATUS_SUCCESS;
  // Runs at the end of the start callback.
  std::function<void()> during_start;
  // Runs inside the value get handler (a test may block there).
  std::function<void()> during_get_value;
  std::uint32_t devices_added = 0;
  std::uint32_t filters_created = 0;
};

Behaviour& behaviour();
void Reset();
void Record(std::string event);
// The callbacks recorded since the last call, in order.
std::vector<std::string> TakeEvents();

extern const DeviceDescriptor kDeviceDescriptor;
extern const FilterDescriptor kCaptureFilter;
extern const FilterDescriptor kTunerFilter;

}  // namespace tvb::ks::dummy
