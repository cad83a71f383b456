// A system with the dummy minidriver registered, for the framework's tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "platform/ks/client.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/pnp_manager.h"
#include "platform/ks/well_known_guids.h"
#include "tests/ks/dummy_driver.h"

namespace tvb::ks {

// Each test gets a fresh registry, PnP manager and client, with the dummy driver registered before
// any device is plugged.
class KsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Clears the dummy driver's recorded events and behaviour left from an earlier test.
    dummy::Reset();
    ASSERT_EQ(system_.RegisterDriver(&dummy::kDeviceDescriptor), STATUS_SUCCESS);
  }
  // Clears pool fault injection so a test that stops early leaves no faults behind.
  void TearDown() override { Pool::ResetFaults(); }

  // The default instance id is the same one some tests compare links against.
  DeviceId PlugBoard(const std::string& instance_id = "USB\\VID_1234&PID_5678\\A") {
    DeviceId id = 0;
    // A failed plug is reported, and the id returned is then whatever Plug left, possibly 0.
    EXPECT_EQ(system_.Plug(DeviceNode{nullptr, "HKLM\\Driver\\0000", instance_id}, &id),
              STATUS_SUCCESS);
    return id;
  }

  dummy::DeviceContext* ContextOf(DeviceId id) {
    // Valid only for devices run by the dummy driver, whose context has this type.
    return static_cast<dummy::DeviceContext*>(system_.FindDevice(id)->context());
  }

  // Opens the capture filter of the nth enabled capture interface.
  std::unique_ptr<FilterHandle> OpenCapture(std::size_t index = 0) {
    const std::vector<DeviceInterfaceInfo> found = client_.EnumerateInterfaces(KSCATEGORY_CAPTURE);
    EXPECT_GT(found.size(), index);
    // Returns null when there are too few interfaces, so the caller's null check fails instead of
    // an index past the end.
    if (found.size() <= index) return nullptr;
    std::unique_ptr<FilterHandle> filter;
    EXPECT_EQ(client_.OpenFilter(found[index].symbolic_link, &filter), STATUS_SUCCESS);
    return filter;
  }

  // Members are built in declaration order, so the registry exists before the PnP manager that
  // takes it, and the manager before the client.
  Registry registry_;
  PnpManager system_{registry_};
  Client client_{system_};
};

}  // namespace tvb::ks
