// Plug and play: the order of the driver's callbacks, refusals, failures, several devices,
// surprise removal, capabilities and power.
#include "platform/ks/pnp_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "platform/kernel/event.h"
#include "platform/kernel/system_thread.h"
#include "platform/ks/identifier.h"
#include "tests/ks/ks_fixture.h"

namespace tvb::ks {
namespace {

using Events = std::vector<std::string>;

// Pool counts are taken before plugging, so the leak check compares against what the fixture
// already holds. Plugging runs add, start and post_start; unplugging runs query_remove, stop and
// remove.
TEST_F(KsTest, PlugAddsAndStartsUnplugQueriesStopsAndRemoves) {
  const std::size_t outstanding = Pool::Outstanding();
  const std::size_t bag_entries = Pool::Outstanding(kObjectBagTag);
  const DeviceId id = PlugBoard();
  EXPECT_EQ(dummy::TakeEvents(), (Events{"add", "start", "post_start"}));
  ASSERT_NE(system_.FindDevice(id), nullptr);
  EXPECT_TRUE(system_.FindDevice(id)->started());

  EXPECT_EQ(system_.Unplug(id), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_remove", "stop", "remove"}));
  EXPECT_EQ(system_.FindDevice(id), nullptr);
  // The driver's context and the item it put into the device's bag are back in the pool.
  EXPECT_EQ(Pool::Outstanding(), outstanding);
  EXPECT_EQ(Pool::Outstanding(kObjectBagTag), bag_entries);
}

// A restart calls start and post_start but not add. Stopping an already stopped device, or
// starting a started one, gives STATUS_INVALID_DEVICE_STATE.
TEST_F(KsTest, StopAndStartAgain) {
  const DeviceId id = PlugBoard();
  dummy::TakeEvents();
  EXPECT_EQ(system_.StopDevice(id), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_stop", "stop"}));
  EXPECT_FALSE(system_.FindDevice(id)->started());
  EXPECT_EQ(system_.StopDevice(id), STATUS_INVALID_DEVICE_STATE);

  EXPECT_EQ(system_.StartDevice(id), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"start", "post_start"}));
  EXPECT_EQ(system_.StartDevice(id), STATUS_INVALID_DEVICE_STATE);
}

// The driver's refusal is returned to the caller, the stop is cancelled through cancel_stop, and
// the device stays started.
TEST_F(KsTest, RefusedQueryStopIsCancelledAndTheDeviceRuns) {
  const DeviceId id = PlugBoard();
  dummy::TakeEvents();
  dummy::behaviour().query_stop = STATUS_UNSUCCESSFUL;
  EXPECT_EQ(system_.StopDevice(id), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_stop", "cancel_stop"}));
  EXPECT_TRUE(system_.FindDevice(id)->started());
}

// A refused query_remove is followed by cancel_remove, and the device is still found.
TEST_F(KsTest, RefusedQueryRemoveIsCancelledAndTheDeviceStays) {
  const DeviceId id = PlugBoard();
  dummy::TakeEvents();
  dummy::behaviour().query_remove = STATUS_UNSUCCESSFUL;
  EXPECT_EQ(system_.Unplug(id), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_remove", "cancel_remove"}));
  EXPECT_NE(system_.FindDevice(id), nullptr);
}

// Surprise removal calls only the driver's surprise_removal callback. A second surprise removal
// succeeds but calls nothing. The later unplug skips query_remove and goes straight to stop and
// remove. Once the device is gone, the call reports STATUS_NO_SUCH_DEVICE.
TEST_F(KsTest, SurpriseRemovalThenRemovalWithoutQuery) {
  const DeviceId id = PlugBoard();
  dummy::TakeEvents();
  EXPECT_EQ(system_.SurpriseRemove(id), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"surprise_removal"}));
  EXPECT_TRUE(ContextOf(id)->surprise_removed);
  // Its interfaces are gone for applications at once.
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).empty());
  EXPECT_TRUE(client_.EnumerateInterfaces(dummy::kPrivateInterface).empty());

  EXPECT_EQ(system_.SurpriseRemove(id), STATUS_SUCCESS);
  EXPECT_TRUE(dummy::TakeEvents().empty());
  EXPECT_EQ(system_.Unplug(id), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"stop", "remove"}));
  EXPECT_EQ(system_.SurpriseRemove(id), STATUS_NO_SUCH_DEVICE);
}

// The `during_start` hook removes the board from inside the start callback, looked up by its
// instance path. surprise_removal lands between start and post_start. The interfaces remain
// disabled even though post_start then runs. After the unplug, `DeviceOf` finds nothing and
// returns 0.
TEST_F(KsTest, BoardPulledDuringStartKeepsItsInterfacesDisabled) {
  const std::string instance = "USB\\VID_1234&PID_5678\\A";
  dummy::behaviour().during_start = [&] {
    EXPECT_EQ(system_.SurpriseRemove(system_.DeviceOf(instance)), STATUS_SUCCESS);
  };
  const DeviceId id = PlugBoard(instance);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"add", "start", "surprise_removal", "post_start"}));
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).empty());
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_TVTUNER).empty());
  EXPECT_EQ(system_.Unplug(id), STATUS_SUCCESS);
  EXPECT_EQ(system_.DeviceOf(instance), 0u);
}

// `callback` is a member pointer that picks which status field of the driver's behaviour is set to
// `status`. `events` lists the callbacks expected up to the failure and its unwinding.
struct FailureCase {
  const char* name;
  NTSTATUS dummy::Behaviour::*callback;
  NTSTATUS status;
  Events events;
};

class PlugFailureTest : public KsTest, public testing::WithParamInterface<FailureCase> {};

// `id` is preset to 99 to show that a failed `Plug` writes 0. No device, interface or pool
// allocation may survive the failure.
TEST_P(PlugFailureTest, FailureIsReturnedAndNothingRemains) {
  const FailureCase& failure = GetParam();
  const std::size_t outstanding = Pool::Outstanding();
  dummy::behaviour().*failure.callback = failure.status;
  DeviceId id = 99;
  EXPECT_EQ(system_.Plug(DeviceNode{nullptr, "HKLM\\Driver\\0000", "USB\\X\\1"}, &id),
            failure.status);
  EXPECT_EQ(id, 0u);
  EXPECT_EQ(dummy::TakeEvents(), failure.events);
  EXPECT_TRUE(system_.Devices().empty());
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).empty());
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_TVTUNER).empty());
  EXPECT_EQ(Pool::Outstanding(), outstanding);
}

// A failed add calls nothing else. A failed start goes to remove without stop. A failed post_start
// goes to stop and then remove, since start had succeeded.
INSTANTIATE_TEST_SUITE_P(
    Callbacks, PlugFailureTest,
    testing::Values(
        FailureCase{"Add", &dummy::Behaviour::add, STATUS_INSUFFICIENT_RESOURCES, {"add"}},
        // The start fails after it made a factory and filled the device's bag: the framework
        // frees both when it removes the device.
        FailureCase{
            "Start", &dummy::Behaviour::start, STATUS_DEVICE_NOT_READY, {"add", "start", "remove"}},
        FailureCase{"PostStart",
                    &dummy::Behaviour::post_start,
                    STATUS_UNSUCCESSFUL,
                    {"add", "start", "post_start", "stop", "remove"}}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// A failed restart removes the device: start is followed directly by remove, and the device can no
// longer be found.
TEST_F(KsTest, RestartFailureRemovesTheDevice) {
  const DeviceId id = PlugBoard();
  ASSERT_EQ(system_.StopDevice(id), STATUS_SUCCESS);
  dummy::TakeEvents();
  dummy::behaviour().start = STATUS_IO_TIMEOUT;
  EXPECT_EQ(system_.StartDevice(id), STATUS_IO_TIMEOUT);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"start", "remove"}));
  EXPECT_EQ(system_.FindDevice(id), nullptr);
}

// Instance numbers follow plug order, 1 then 2, and both devices share one driver key. Tuner
// interfaces are listed in plug order, each with its own first medium id. Unplugging the first
// leaves only the second, in both the interface list and `Devices`.
TEST_F(KsTest, TwoDevicesLiveSideBySide) {
  const DeviceId first = PlugBoard("USB\\VID_1234&PID_5678\\A");
  const DeviceId second = PlugBoard("USB\\VID_1234&PID_5678\\B");
  ASSERT_NE(first, second);
  EXPECT_NE(ContextOf(first), ContextOf(second));
  EXPECT_EQ(ContextOf(first)->instance_number, 1u);
  EXPECT_EQ(ContextOf(second)->instance_number, 2u);
  EXPECT_EQ(system_.FindDevice(second)->driver_key(), "HKLM\\Driver\\0000");

  std::vector<DeviceInterfaceInfo> tuners = client_.EnumerateInterfaces(KSCATEGORY_TVTUNER);
  ASSERT_EQ(tuners.size(), 2u);
  EXPECT_EQ(tuners[0].device_instance, "USB\\VID_1234&PID_5678\\A");
  EXPECT_EQ(tuners[1].device_instance, "USB\\VID_1234&PID_5678\\B");
  EXPECT_EQ(tuners[0].filter_data.at(0).mediums.at(0).id, 1u);
  EXPECT_EQ(tuners[1].filter_data.at(0).mediums.at(0).id, 2u);

  ASSERT_EQ(system_.Unplug(first), STATUS_SUCCESS);
  tuners = client_.EnumerateInterfaces(KSCATEGORY_TVTUNER);
  ASSERT_EQ(tuners.size(), 1u);
  EXPECT_EQ(tuners[0].device_instance, "USB\\VID_1234&PID_5678\\B");
  EXPECT_EQ(system_.Devices(), (std::vector<DeviceId>{second}));
}

// `eject_supported` is set to true before the call and comes back false. This shows the call fills
// in the caller's structure rather than passing it through unchanged.
TEST_F(KsTest, CapabilitiesStartAsTheBusReportsAndTheDriverAdjustsThem) {
  const DeviceId id = PlugBoard();
  dummy::TakeEvents();
  DeviceCapabilities capabilities;
  capabilities.eject_supported = true;
  EXPECT_EQ(system_.QueryCapabilities(id, &capabilities), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_capabilities"}));
  EXPECT_FALSE(capabilities.eject_supported);
  EXPECT_FALSE(capabilities.removable);
  EXPECT_TRUE(capabilities.surprise_removal_ok);
}

// A device power query from D0 to D1 is refused with STATUS_NOT_SUPPORTED, while a system query
// for Sleeping3 is accepted; both reach the driver as query_power. The set_power events print
// state numbers: "4 from 1" is D3 from D0, and the return to D0 is the reverse.
TEST_F(KsTest, PowerRequestsCarryTheStates) {
  const DeviceId id = PlugBoard();
  dummy::TakeEvents();
  PowerQuery query;
  query.type = PowerQuery::Type::kDevice;
  query.device_to = DevicePowerState::kD1;
  query.device_from = DevicePowerState::kD0;
  EXPECT_EQ(system_.QueryPower(id, query), STATUS_NOT_SUPPORTED);
  query.type = PowerQuery::Type::kSystem;
  query.system_to = SystemPowerState::kSleeping3;
  EXPECT_EQ(system_.QueryPower(id, query), STATUS_SUCCESS);

  EXPECT_EQ(system_.SetPower(id, DevicePowerState::kD3), STATUS_SUCCESS);
  EXPECT_EQ(system_.FindDevice(id)->power_state(), DevicePowerState::kD3);
  EXPECT_EQ(system_.SetPower(id, DevicePowerState::kD0), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(),
            (Events{"query_power", "query_power", "set_power 4 from 1", "set_power 1 from 4"}));
}

// The driver has no query_interface callback, so a known device answers STATUS_NOT_SUPPORTED. `id
// + 1` names no plugged device, because only one board is plugged.
TEST_F(KsTest, QueryInterfaceWithoutCallbackIsNotSupported) {
  const DeviceId id = PlugBoard();
  EXPECT_EQ(system_.QueryInterface(id, KSNAME_Filter), STATUS_NOT_SUPPORTED);
  EXPECT_EQ(system_.QueryInterface(id + 1, KSNAME_Filter), STATUS_NO_SUCH_DEVICE);
}

// While any device exists, `RegisterDriver` is refused before its argument matters, even a null
// one.
TEST_F(KsTest, DriverRegistrationIsFixedWhileDevicesExist) {
  PlugBoard();
  EXPECT_EQ(system_.RegisterDriver(nullptr), STATUS_INVALID_DEVICE_STATE);
}

// With no driver registered, `Plug` is refused before the device node is looked at, so an empty
// node is enough.
TEST(PnpManagerWithoutDriverTest, NothingCanBePlugged) {
  Registry registry;
  PnpManager system(registry);
  DeviceId id = 0;
  EXPECT_EQ(system.Plug(DeviceNode{}, &id), STATUS_INVALID_DEVICE_STATE);
}

// Removal closes the request gate and waits for a request that is inside the driver; the
// filter is closed and the device removed only after the request has returned.
TEST_F(KsTest, RemovalWaitsForARequestInProgress) {
  // The handler signals `entered` once it is inside the driver and then blocks on `release`. Both
  // are notification events, so they stay set once signalled.
  const DeviceId id = PlugBoard();
  std::unique_ptr<FilterHandle> filter = OpenCapture();
  ASSERT_NE(filter, nullptr);
  Event entered(Event::Type::kNotification);
  Event release(Event::Type::kNotification);
  dummy::behaviour().during_get_value = [&] {
    entered.Set();
    release.Wait();
    dummy::Record("handler done");
  };
  dummy::TakeEvents();

  // STATUS_PENDING is only the starting value, so reading STATUS_SUCCESS later shows that the
  // request returned.
  NTSTATUS request_status = STATUS_PENDING;
  SystemThread requester([&] {
    std::vector<std::uint8_t> data(4);
    std::size_t returned = 0;
    request_status = filter->Property(
        RequestBytes(dummy::kPropertySet, dummy::kValue, KSPROPERTY_TYPE_GET), data, &returned);
  });
  // The remover starts only once the request is surely inside the handler.
  ASSERT_EQ(entered.Wait(), STATUS_SUCCESS);
  SystemThread remover([&] { EXPECT_EQ(system_.Unplug(id), STATUS_SUCCESS); });
  // The 100 ms delay lets the remover run as far as it can. Only query_remove has happened:
  // nothing is closed or stopped while the handler is still blocked.
  Clock::Delay(Timeout::RelativeMs(100));
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_remove"}));

  // Releasing the handler lets the request finish. Only then do filter_close, stop and remove
  // follow, after "handler done".
  release.Set();
  requester.WaitForEnd();
  remover.WaitForEnd();
  EXPECT_EQ(request_status, STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"handler done", "filter_close", "stop", "remove"}));
}

}  // namespace
}  // namespace tvb::ks
