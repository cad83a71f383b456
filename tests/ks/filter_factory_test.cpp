// Filter factories and filters: interfaces by category, stop and restart, cache data and
// pin-less registration, interface registry keys, opening and closing filters, copy-on-write
// descriptor edits.
#include "platform/ks/filter_factory.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/reg_value.h"
#include "platform/ks/filter.h"
#include "platform/ks/identifier.h"
#include "tests/ks/ks_fixture.h"

namespace tvb::ks {
namespace {

using Events = std::vector<std::string>;

constexpr char kInstance[] = "USB\\VID_1234&PID_5678\\A";

// One static factory registered under two categories yields one enabled interface per category,
// each with the same reference string and device instance.
TEST_F(KsTest, StaticFactoryAppearsUnderEachOfItsCategories) {
  PlugBoard(kInstance);
  for (const Guid& category : {KSCATEGORY_CAPTURE, KSCATEGORY_VIDEO}) {
    const std::vector<DeviceInterfaceInfo> found = client_.EnumerateInterfaces(category);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].reference, dummy::kCaptureReference.ToString());
    EXPECT_EQ(found[0].device_instance, kInstance);
    EXPECT_TRUE(found[0].enabled);
    EXPECT_EQ(found[0].symbolic_link, "\\??\\USB#VID_1234&PID_5678#A#" + category.ToString() +
                                          "\\" + dummy::kCaptureReference.ToString());
  }
  // The factory the driver made at start, under its reference GUID.
  const std::vector<DeviceInterfaceInfo> tuners = client_.EnumerateInterfaces(KSCATEGORY_TVTUNER);
  ASSERT_EQ(tuners.size(), 1u);
  EXPECT_EQ(tuners[0].reference, dummy::kTunerReference.ToString());
  // No factory of this device is registered under TV audio, so that category enumerates nothing.
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_TVAUDIO).empty());
}

// Stopping disables every interface but keeps its registration, and it frees the factory marked to
// go on stop; a restart brings both back under the same link.
TEST_F(KsTest, StopDisablesInterfacesAndFreesTheFactoriesMadeToGoOnStop) {
  const DeviceId id = PlugBoard(kInstance);
  Device* device = system_.FindDevice(id);
  const std::string tuner_link =
      client_.EnumerateInterfaces(KSCATEGORY_TVTUNER).at(0).symbolic_link;
  // Two factories exist while running: the static capture factory and the tuner factory the driver
  // made at start.
  ASSERT_EQ(device->FilterFactories().size(), 2u);

  ASSERT_EQ(system_.StopDevice(id), STATUS_SUCCESS);
  // Only the factory created to be freed on stop goes, so one remains.
  EXPECT_EQ(device->FilterFactories().size(), 1u);
  // The client lists only enabled interfaces, so a stopped device shows nothing in either
  // category.
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).empty());
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_TVTUNER).empty());
  // The registration stays, disabled, and the restart finds the same link again.
  const std::vector<DeviceInterfaceInfo> registered =
      system_.interfaces().Enumerate(KSCATEGORY_TVTUNER, true);
  // Enumerate with true also returns disabled entries, so the tuner registration is still found.
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_FALSE(registered[0].enabled);

  ASSERT_EQ(system_.StartDevice(id), STATUS_SUCCESS);
  EXPECT_EQ(device->FilterFactories().size(), 2u);
  EXPECT_EQ(client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).size(), 1u);
  ASSERT_EQ(client_.EnumerateInterfaces(KSCATEGORY_TVTUNER).size(), 1u);
  // The restart reuses the old registration, so a link an application kept from before the stop
  // stays valid.
  EXPECT_EQ(client_.EnumerateInterfaces(KSCATEGORY_TVTUNER)[0].symbolic_link, tuner_link);
}

// Cache data stays empty until UpdateCacheData runs, and it then goes to every category interface
// of the factory.
TEST_F(KsTest, CacheDataPublishesTheDescriptorsPinsAndMediums) {
  const DeviceId id = PlugBoard();
  FilterFactory* capture = system_.FindDevice(id)->FilterFactories().at(0);
  // The static capture factory has had no cache update since the plug.
  EXPECT_EQ(capture->cache_updates(), 0u);
  EXPECT_TRUE(client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).at(0).filter_data.empty());

  ASSERT_EQ(capture->UpdateCacheData(), STATUS_SUCCESS);
  EXPECT_EQ(capture->cache_updates(), 1u);
  // The input pin's medium still has id 0 and flags 0 from the descriptor; the output pin has no
  // mediums, and both pins carry GUID_NULL as category.
  const std::vector<RegisteredPin> expected = {
      {DataFlow::kIn, {Medium{dummy::kVideoMediumSet, 0, 0}}, GUID_NULL},
      {DataFlow::kOut, {}, GUID_NULL},
  };
  // Capture and video interfaces belong to the same factory, so both carry identical filter data.
  for (const Guid& category : {KSCATEGORY_CAPTURE, KSCATEGORY_VIDEO}) {
    EXPECT_EQ(client_.EnumerateInterfaces(category).at(0).filter_data, expected);
  }
}

TEST_F(KsTest, PinlessRegistrationReplacesTheFilterDataOfTheCategory) {
  const DeviceId id = PlugBoard();
  // The driver updated the tuner factory's cache data and then registered the two tuner pins.
  EXPECT_EQ(system_.FindDevice(id)->FilterFactories().at(1)->cache_updates(), 1u);
  // Both tuner pins are outputs with medium id 1, which is what the pin-less registration wrote
  // over the cache update's data.
  const std::vector<RegisteredPin> expected = {
      {DataFlow::kOut, {Medium{dummy::kTunerMediumSet, 1, 0}}, GUID_NULL},
      {DataFlow::kOut, {Medium{dummy::kTunerAudioMediumSet, 1, 0}}, GUID_NULL},
  };
  EXPECT_EQ(client_.EnumerateInterfaces(KSCATEGORY_TVTUNER).at(0).filter_data, expected);
  // The TV audio registration had no interface to go to.
  EXPECT_TRUE(system_.interfaces().Enumerate(KSCATEGORY_TVAUDIO, true).empty());
}

TEST_F(KsTest, PinlessRegistrationChecksItsLists) {
  const DeviceId id = PlugBoard();
  const std::array<bool, 2> outputs = {false, true};
  const std::array<Medium, 1> mediums = {Medium{dummy::kTunerMediumSet, 1, 0}};
  // Two pin direction flags but only one medium: the lists disagree in length and the call is
  // refused.
  EXPECT_EQ(
      system_.FindDevice(id)->RegisterFilterWithNoKsPins(KSCATEGORY_TVTUNER, outputs, mediums, {}),
      STATUS_INVALID_PARAMETER);
}

// The driver's private interface keeps its registry values across an unplug and a replug of the
// same instance.
TEST_F(KsTest, InterfaceKeyKeepsTheDriversValuesAcrossPlugs) {
  const DeviceId id = PlugBoard(kInstance);
  // The dummy driver records the link of the private interface it registered in its device
  // context.
  const std::string link = ContextOf(id)->private_link;
  const std::optional<DeviceInterfaceInfo> info = system_.interfaces().Find(link);
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->enabled);
  // Unlike factory interfaces, this link ends at the interface GUID, with no reference part.
  EXPECT_EQ(link, "\\??\\USB#VID_1234&PID_5678#A#" + dummy::kPrivateInterface.ToString());
  RegValue value;
  // The value was written by the driver under the Capabilities subkey of the interface's own
  // registry key.
  ASSERT_EQ(registry_.QueryValue(info->registry_path + "\\Capabilities", dummy::kCapabilitiesValue,
                                 &value),
            STATUS_SUCCESS);
  EXPECT_EQ(StringFromData(value.data), "serial0001");

  // Unplugging disables the interface but keeps its registration, so Find still returns it.
  ASSERT_EQ(system_.Unplug(id), STATUS_SUCCESS);
  EXPECT_FALSE(system_.interfaces().Find(link)->enabled);
  const DeviceId again = PlugBoard(kInstance);
  EXPECT_EQ(ContextOf(again)->private_link, link);
  // The replugged device gets the same link and the earlier value still reads back, so the key
  // outlived the unplug.
  EXPECT_EQ(registry_.QueryValue(info->registry_path + "\\Capabilities", dummy::kCapabilitiesValue,
                                 &value),
            STATUS_SUCCESS);
}

// Opening runs the driver's create routine once, the handle reports pins and topology, and closing
// runs the close routine and returns the filter's allocations.
TEST_F(KsTest, OpenedFilterListsItsPinsAndTopologyAndCloses) {
  PlugBoard();
  // Drains the events from plugging so only the open's events are compared.
  dummy::TakeEvents();
  std::unique_ptr<FilterHandle> filter = OpenCapture();
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"filter_create"}));

  std::vector<PinInfo> pins;
  ASSERT_EQ(filter->GetPins(&pins), STATUS_SUCCESS);
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0].data_flow, DataFlow::kIn);
  EXPECT_EQ(pins[0].communication, Communication::kBoth);
  EXPECT_EQ(pins[0].instances_necessary, 1u);
  // The create routine numbered this instance's medium.
  EXPECT_EQ(pins[0].mediums, (std::vector<Medium>{{dummy::kVideoMediumSet, 1, 0}}));
  ASSERT_EQ(pins[1].data_ranges.size(), 2u);
  // The second range of the output pin comes through at its full 64 bytes.
  EXPECT_EQ(pins[1].data_ranges[1].size(), 64u);
  EXPECT_EQ(pins[1].data_ranges[1][8], 3);

  TopologyInfo topology;
  ASSERT_EQ(filter->GetTopology(&topology), STATUS_SUCCESS);
  EXPECT_EQ(topology.node_types, (std::vector<Guid>{dummy::kNodeType0, dummy::kNodeType1}));
  ASSERT_EQ(topology.connections.size(), 3u);
  // KSFILTER_NODE marks the filter itself rather than one of its nodes in this connection.
  EXPECT_EQ(topology.connections[2], (TopologyConnection{1, 1, KSFILTER_NODE, 1}));

  // Snapshot taken while the filter is open, so the drop after Close shows its context and
  // descriptor copies were freed.
  const std::size_t outstanding = Pool::Outstanding();
  EXPECT_EQ(filter->Close(), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"filter_close"}));
  // The context and the descriptor copies went with the filter.
  EXPECT_LT(Pool::Outstanding(), outstanding);
  // After Close the handle object still exists, but every call on it reports an invalid handle and
  // reaches no driver routine.
  EXPECT_EQ(filter->Close(), STATUS_INVALID_HANDLE);
  EXPECT_EQ(filter->GetPins(&pins), STATUS_INVALID_HANDLE);
}

TEST_F(KsTest, OpeningFailsForUnknownOrNonFilterInterfacesAndFailedCreates) {
  const DeviceId id = PlugBoard();
  std::unique_ptr<FilterHandle> filter;
  // A link that no interface has.
  EXPECT_EQ(client_.OpenFilter("\\??\\nothing", &filter), STATUS_OBJECT_NAME_NOT_FOUND);
  // The private interface exists and is enabled, but no filter factory stands behind it, so it
  // fails like an unknown name.
  EXPECT_EQ(client_.OpenFilter(ContextOf(id)->private_link, &filter), STATUS_OBJECT_NAME_NOT_FOUND);

  dummy::TakeEvents();
  // Makes the driver's filter create routine return this status.
  dummy::behaviour().filter_create = STATUS_INSUFFICIENT_RESOURCES;
  const std::string link = client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).at(0).symbolic_link;
  // The create routine's failure status reaches the caller unchanged and no handle is returned.
  EXPECT_EQ(client_.OpenFilter(link, &filter), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(filter, nullptr);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"filter_create"}));
  // A filter whose create failed is not left in the factory's list.
  EXPECT_TRUE(system_.FindDevice(id)->FilterFactories().at(0)->Filters().empty());
}

// Each filter edits its own copy of the descriptor, so changes reach neither the other filter nor
// the factory nor the static descriptor.
TEST_F(KsTest, DescriptorEditsArePrivateToEachFilter) {
  const DeviceId id = PlugBoard();
  std::unique_ptr<FilterHandle> first = OpenCapture();
  // The create routine numbers each filter's medium: the first gets 1, the second 2.
  std::unique_ptr<FilterHandle> second = OpenCapture();
  Device* device = system_.FindDevice(id);
  FilterFactory* factory = device->FilterFactories().at(0);
  // Both creates edited copies, so the factory's descriptor and the static one still hold 0.
  EXPECT_EQ(factory->descriptor().pins[0].mediums[0].id, 0u);
  EXPECT_EQ(dummy::kCaptureFilter.pins[0].mediums[0].id, 0u);

  // Later edits change the filter's copy in place: no further copy joins its bag.
  {
    // Filters() and the filter's bag are used here under the device mutex.
    std::lock_guard guard(device->mutex());
    const std::vector<Filter*> filters = factory->Filters();
    ASSERT_EQ(filters.size(), 2u);
    Filter& filter = *filters[0];
    // The create already copied the descriptor, its pins and their mediums into the bag, so these
    // edits find copies there.
    const std::size_t copies = filter.bag().size();
    FilterDescriptor* descriptor = nullptr;
    ASSERT_EQ(filter.EditDescriptor(&descriptor), STATUS_SUCCESS);
    std::span<PinDescriptor> pins;
    ASSERT_EQ(filter.bag().EditArray(descriptor->pins, &pins), STATUS_SUCCESS);
    std::span<Medium> mediums;
    ASSERT_EQ(filter.bag().EditArray(pins[0].mediums, &mediums), STATUS_SUCCESS);
    // Changes only the first filter's copy of the medium.
    mediums[0].id = 100;
    EXPECT_EQ(filter.bag().size(), copies);
  }
  std::vector<PinInfo> pins;
  ASSERT_EQ(first->GetPins(&pins), STATUS_SUCCESS);
  // The first filter reports the edit, the second keeps its own 2, and the factory still holds 0.
  EXPECT_EQ(pins[0].mediums[0].id, 100u);
  ASSERT_EQ(second->GetPins(&pins), STATUS_SUCCESS);
  EXPECT_EQ(pins[0].mediums[0].id, 2u);
  EXPECT_EQ(factory->descriptor().pins[0].mediums[0].id, 0u);
}

// Every allocation of the create in turn fails: the context allocation fails the open; a
// failed descriptor edit (a copy or its bag entry) leaves the medium as it was, and the
// filter opens anyway.
TEST_F(KsTest, FilterCreateAllocationFailureSweep) {
  // The sweep starts at n = 1 and raises n until an open makes fewer than n allocations, so every
  // allocation position gets one failure.
  PlugBoard();
  const std::string link = client_.EnumerateInterfaces(KSCATEGORY_CAPTURE).at(0).symbolic_link;
  const std::size_t outstanding = Pool::Outstanding();
  // Bag entries are counted on their own tag so a leaked entry shows even if the totals happen to
  // match.
  const std::size_t bag_entries = Pool::Outstanding(kObjectBagTag);
  for (std::uint64_t n = 1;; ++n) {
    Pool::ResetFaults();
    Pool::FailNth(n);
    std::unique_ptr<FilterHandle> filter;
    const NTSTATUS status = client_.OpenFilter(link, &filter);
    // If the open made fewer than n allocations, no fault hit this round.
    const bool injected = Pool::Attempts() >= n;
    // Faults are cleared before GetPins and the checks so those calls cannot fail.
    Pool::ResetFaults();
    // The first allocation is the filter context, and without it the open fails.
    if (n == 1) {
      EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
      continue;
    }
    ASSERT_EQ(status, STATUS_SUCCESS) << n;
    std::vector<PinInfo> pins;
    ASSERT_EQ(filter->GetPins(&pins), STATUS_SUCCESS);
    filter.reset();
    // After the close, every allocation is returned, including copies made before the failing one.
    EXPECT_EQ(Pool::Outstanding(), outstanding) << n;
    EXPECT_EQ(Pool::Outstanding(kObjectBagTag), bag_entries) << n;
    if (!injected) {
      // With no fault the create's edit took effect, so the medium id is no longer 0 and the sweep
      // ends.
      EXPECT_NE(pins[0].mediums[0].id, 0u);
      break;
    }
    EXPECT_EQ(pins[0].mediums[0].id, 0u) << n;
  }
}

// The tuner factory made at start already holds this reference, so building another from the tuner
// descriptor fails with a name collision.
TEST_F(KsTest, SecondFactoryWithTheSameReferenceCollides) {
  const DeviceId id = PlugBoard();
  FilterFactory* factory = nullptr;
  EXPECT_EQ(system_.FindDevice(id)->CreateFilterFactory(dummy::kTunerFilter, "",
                                                        KSCREATE_ITEM_FREEONSTOP, &factory),
            STATUS_OBJECT_NAME_COLLISION);
}

// A factory created while the device runs has its interface enabled at once, with no restart
// needed.
TEST_F(KsTest, FactoryMadeOnARunningDeviceIsEnabledAtOnce) {
  const DeviceId id = PlugBoard();
  FilterFactory* factory = nullptr;
  // Reference "second" and flags 0, so this factory is not one that is freed on stop.
  ASSERT_EQ(system_.FindDevice(id)->CreateFilterFactory(dummy::kTunerFilter, "second", 0, &factory),
            STATUS_SUCCESS);
  const std::vector<DeviceInterfaceInfo> tuners = client_.EnumerateInterfaces(KSCATEGORY_TVTUNER);
  ASSERT_EQ(tuners.size(), 2u);
  // The new interface comes after the one from the start-time tuner factory.
  EXPECT_EQ(tuners[1].reference, "second");
  // The factory records the link of each interface it registered; here there is just one.
  EXPECT_EQ(factory->symbolic_links(), (std::vector<std::string>{tuners[1].symbolic_link}));
}

// Stopping the device closes a filter still open, after the query-stop and before the stop
// callback.
TEST_F(KsTest, StopClosesOpenFilters) {
  const DeviceId id = PlugBoard();
  std::unique_ptr<FilterHandle> filter = OpenCapture();
  dummy::TakeEvents();
  ASSERT_EQ(system_.StopDevice(id), STATUS_SUCCESS);
  EXPECT_EQ(dummy::TakeEvents(), (Events{"query_stop", "filter_close", "stop"}));
  std::vector<PinInfo> pins;
  // The filter was closed by the stop, so the handle now reports that the device is gone.
  EXPECT_EQ(filter->GetPins(&pins), STATUS_NO_SUCH_DEVICE);
  // Closing that handle succeeds without calling the driver again, as the empty event list shows.
  EXPECT_EQ(filter->Close(), STATUS_SUCCESS);
  EXPECT_TRUE(dummy::TakeEvents().empty());
}

// After surprise removal no new open finds the link, but a filter already open still reaches the
// driver until the device is unplugged.
TEST_F(KsTest, OpenFiltersStillReachTheDriverAfterSurpriseRemovalUntilRemoval) {
  const DeviceId id = PlugBoard();
  std::unique_ptr<FilterHandle> filter = OpenCapture();
  const std::string link = filter->symbolic_link();
  ASSERT_EQ(system_.SurpriseRemove(id), STATUS_SUCCESS);

  std::unique_ptr<FilterHandle> another;
  // The interface is no longer available to new opens after surprise removal.
  EXPECT_EQ(client_.OpenFilter(link, &another), STATUS_OBJECT_NAME_NOT_FOUND);
  std::vector<std::uint8_t> data(4);
  std::size_t returned = 0;
  const std::vector<std::uint8_t> get =
      RequestBytes(dummy::kPropertySet, dummy::kValue, KSPROPERTY_TYPE_GET);
  // A property get on the open filter still goes to the driver.
  EXPECT_EQ(filter->Property(get, data, &returned), STATUS_SUCCESS);

  dummy::TakeEvents();
  ASSERT_EQ(system_.Unplug(id), STATUS_SUCCESS);
  // Unplugging closes the remaining filter before the stop and remove callbacks.
  EXPECT_EQ(dummy::TakeEvents(), (Events{"filter_close", "stop", "remove"}));
  EXPECT_EQ(filter->Property(get, data, &returned), STATUS_NO_SUCH_DEVICE);
}

}  // namespace
}  // namespace tvb::ks
