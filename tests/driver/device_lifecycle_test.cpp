// Device add, start, stop, removal and surprise removal through the plug-and-play manager, and
// what the device publishes: its private interface, the TV audio pins and the per-tuner
// capability values.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/tuner_capabilities.h"
#include "platform/kernel/reg_value.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/medium_sets.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

class DeviceLifecycleTest : public DriverTest {
 protected:
  // An interface of `category` that the device finds on its physical device object.
  std::string RegisterInterface(const Board& board, const ks::Guid& category,
                                std::string_view reference) {
    std::string link;
    EXPECT_EQ(system_.interfaces().Register(board.instance_id, category, reference, &link),
              STATUS_SUCCESS);
    return link;
  }

  std::vector<ks::DeviceInterfaceInfo> PrivateInterfaces() {
    return client_.EnumerateInterfaces(kPrivateInterfaceClass);
  }
};

// Two boards on one system get instance numbers 1 and 2 in plug order. Their TV audio interfaces
// are registered before the plug, so each start finds one and writes its pin data for it.
TEST_F(DeviceLifecycleTest, BoardsPluggedTogetherAreNumberedFromOne) {
  Board& first = AddBoard();
  Board& second = AddBoard();
  // The returned links are kept, because the loop below looks up each interface's filter data by
  // its link.
  const std::string first_audio = RegisterInterface(first, ks::KSCATEGORY_TVAUDIO, "tvaudio");
  const std::string second_audio = RegisterInterface(second, ks::KSCATEGORY_TVAUDIO, "tvaudio");
  ASSERT_EQ(Plug(first), STATUS_SUCCESS);
  ASSERT_EQ(Plug(second), STATUS_SUCCESS);
  EXPECT_EQ(Context(first).Board.DeviceInstanceNumber, 1u);
  EXPECT_EQ(Context(second).Board.DeviceInstanceNumber, 2u);

  // The TV audio pins carry the device's number on both mediums.
  for (const auto& [link, number] : {std::pair{first_audio, 1u}, std::pair{second_audio, 2u}}) {
    // Find returns an optional record. ASSERT_TRUE ends the test here if the link is unknown,
    // before the record is dereferenced.
    const auto info = system_.interfaces().Find(link);
    ASSERT_TRUE(info.has_value());
    // The device's instance number is the second member of each medium. Board 2's input pin
    // carries {kTunerAudioMediumSet, 2, 0} and its output pin carries {kTvAudioMediumSet, 2, 0},
    // with GUID_NULL after each.
    const std::vector<ks::RegisteredPin> expected = {
        {ks::DataFlow::kIn, {ks::Medium{kTunerAudioMediumSet, number, 0}}, ks::GUID_NULL},
        {ks::DataFlow::kOut, {ks::Medium{kTvAudioMediumSet, number, 0}}, ks::GUID_NULL},
    };
    EXPECT_EQ(info->filter_data, expected);
  }
  // The private class is enumerated over every device, so each of the two started boards
  // contributes one interface.
  EXPECT_EQ(PrivateInterfaces().size(), 2u);
}

// A second manager with its own DriverEntry numbers its first board 1, although the first manager
// still holds a started device numbered 1. The count is expected to belong to each driver entry.
TEST_F(DeviceLifecycleTest, NumberingStartsAgainWithAFreshDriver) {
  PlugStarted();
  // Both managers share the system registry. Only the numbering is expected to start over.
  ks::PnpManager other(Registry::System());
  ASSERT_EQ(DriverEntry(other), STATUS_SUCCESS);
  Board& board = AddBoard();
  ks::DeviceId id = 0;
  // The board is plugged straight into the other manager, because the fixture's Plug always goes
  // to system_.
  ASSERT_EQ(
      other.Plug(ks::DeviceNode{board.bridge.get(), board.driver_key, board.instance_id}, &id),
      STATUS_SUCCESS);
  EXPECT_EQ(
      static_cast<DeviceContext*>(other.FindDevice(id)->context())->Board.DeviceInstanceNumber, 1u);
}

// A started device has exactly one private interface. It belongs to the board's instance, and its
// link is the one kept in the context's SymbolicLink.
TEST_F(DeviceLifecycleTest, PrivateInterfaceIsEnabledOnceStarted) {
  const Board& board = PlugStarted();
  const auto interfaces = PrivateInterfaces();
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_EQ(interfaces[0].device_instance, board.instance_id);
  EXPECT_EQ(interfaces[0].symbolic_link, Context(board).SymbolicLink);
}

// Stop frees the objects the start built but keeps the context, and a second start on that same
// context builds them again.
TEST_F(DeviceLifecycleTest, StopTearsDownAndStartBuildsAgain) {
  Board& board = PlugStarted();
  // The trace is cleared so that the expectation below holds the stop's bridge traffic alone.
  board.bridge->trace().Clear();
  ASSERT_EQ(system_.StopDevice(board.id), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  EXPECT_FALSE(context.Started);
  // After the stop, DeviceStopping stays set while Started is clear.
  EXPECT_TRUE(context.DeviceStopping);
  EXPECT_EQ(context.Usb.UsbTransport, nullptr);
  EXPECT_EQ(context.Usb.ControlChannel, nullptr);
  EXPECT_EQ(context.I2c.GpioPins, nullptr);
  EXPECT_EQ(context.Usb.StrapHolder, nullptr);
  EXPECT_EQ(context.I2c.UsbI2cBus, nullptr);
  // The tuner-programming bit is clear already: only its read.
  EXPECT_EQ(board.bridge->trace().Lines(), Lines{"host.r 0x074 -> 0x00000164"});
  // Pool::Outstanding counts live pool allocations. After the stop only the device context
  // remains.
  EXPECT_EQ(Pool::Outstanding(), 1u);  // the context

  ASSERT_EQ(system_.StartDevice(board.id), STATUS_SUCCESS);
  EXPECT_TRUE(Context(board).Started);
  EXPECT_NE(Context(board).Analog.BridgeRegisters, nullptr);
  // Unplugging the restarted device frees the context too, which brings the count to zero.
  ASSERT_EQ(system_.Unplug(board.id), STATUS_SUCCESS);
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

// After unplug nothing is left in the pool. The interface record stays in the store, disabled,
// which is why Find's result is dereferenced without a check.
TEST_F(DeviceLifecycleTest, UnplugFreesEverything) {
  Board& board = PlugStarted();
  const std::string link = Context(board).SymbolicLink;
  ASSERT_EQ(system_.Unplug(board.id), STATUS_SUCCESS);
  EXPECT_EQ(Pool::Outstanding(), 0u);
  EXPECT_FALSE(system_.interfaces().Find(link)->enabled);
}

TEST_F(DeviceLifecycleTest, SurpriseRemovalThenRemoveLeavesNothing) {
  Board& board = PlugStarted();
  board.bridge->trace().Clear();
  ASSERT_EQ(system_.SurpriseRemove(board.id), STATUS_SUCCESS);
  DeviceContext& context = Context(board);
  EXPECT_TRUE(context.Usb.SurpriseRemoved);
  // Unlike a stop, a surprise removal keeps UsbTransport: it reports itself gone instead of being
  // freed.
  EXPECT_TRUE(context.Usb.UsbTransport->IsGone());
  EXPECT_TRUE(context.SymbolicLink.empty());
  EXPECT_TRUE(PrivateInterfaces().empty());
  // A board profile without "Enable_SW_Encoder" has the hardware encoder: its hold line goes
  // high (with its reset line, pin 9, as the level shadow has it).
  EXPECT_EQ(board.bridge->trace().Lines(),
            (Lines{"host.r 0x074 -> 0x00000164", "gpio.w dir=0x00000300 val=0x00000300"}));

  // The objects stay until the removal, but nothing reaches the device any more.
  board.bridge->trace().Clear();
  std::array<std::uint8_t, 4> value{};
  // The control channel kept in the context refuses the read with STATUS_DEVICE_NOT_CONNECTED. The
  // empty trace below shows the read never reached the bridge.
  EXPECT_EQ(context.Usb.ControlChannel->ReadHostRegister(0x74, value), STATUS_DEVICE_NOT_CONNECTED);
  const std::uint8_t message[] = {0x00, 0x01};
  // A tuner I2C write fails the same way. Neither its address nor its bytes matter here.
  EXPECT_FALSE(context.I2c.TunerI2cDevice->Write(0xC0, sizeof message, message));
  EXPECT_TRUE(board.bridge->trace().Lines().empty());

  // The removal that follows a surprise removal sends nothing more and still frees every
  // allocation.
  ASSERT_EQ(system_.Unplug(board.id), STATUS_SUCCESS);
  EXPECT_TRUE(board.bridge->trace().Lines().empty());
  EXPECT_EQ(Pool::Outstanding(), 0u);
}

// A started device reports itself as not ejectable, not removable, and fit for surprise removal.
TEST_F(DeviceLifecycleTest, CapabilitiesOfAPluggedDevice) {
  const Board& board = PlugStarted();
  ks::DeviceCapabilities capabilities;
  ASSERT_EQ(system_.QueryCapabilities(board.id, &capabilities), STATUS_SUCCESS);
  EXPECT_FALSE(capabilities.eject_supported);
  EXPECT_FALSE(capabilities.removable);
  EXPECT_TRUE(capabilities.surprise_removal_ok);
}

// A device with no context: the capabilities query still succeeds but leaves eject_supported as
// the caller set it, and start fails with STATUS_INSUFFICIENT_RESOURCES.
TEST(DeviceDispatchTest, WithoutContextCapabilitiesStayAndStartHasNoResources) {
  ks::DeviceInterfaceStore interfaces(Registry::System());
  ks::Device device(&kDeviceDescriptor, ks::DeviceNode{}, interfaces);
  ks::DeviceCapabilities capabilities;
  capabilities.eject_supported = true;
  EXPECT_EQ(kDeviceDescriptor.dispatch->query_capabilities(device, capabilities), STATUS_SUCCESS);
  EXPECT_TRUE(capabilities.eject_supported);
  EXPECT_TRUE(capabilities.removable);
  EXPECT_FALSE(capabilities.surprise_removal_ok);
  EXPECT_EQ(kDeviceDescriptor.dispatch->start(device), STATUS_INSUFFICIENT_RESOURCES);
}

// GetDeviceContext reaches the context from a filter through its factory and device.
// StreamControl::Of reads the factory's context, yet it also answers null once the device has no
// context.
TEST(DeviceDispatchTest, FiltersFindTheirDeviceContextAndStreamControl) {
  ks::DeviceInterfaceStore interfaces(Registry::System());
  ks::Device device(&kDeviceDescriptor, ks::DeviceNode{}, interfaces);
  DeviceContext context;
  device.set_context(&context);
  // An empty descriptor is enough, because only the lookup chain from filter to device is tested.
  const ks::FilterDescriptor descriptor{};
  ks::FilterFactory factory(device, descriptor, "filter", 0);
  const ks::Filter filter(factory, 1);
  EXPECT_EQ(GetDeviceContext(filter), &context);
  // The lower parts find theirs through the factory, while the device has its context.
  factory.set_context(&context.Streams);
  EXPECT_EQ(StreamControl::Of(filter), &context.Streams);
  // The factory still holds context.Streams, but clearing the device's context turns both lookups
  // to null.
  device.set_context(nullptr);
  EXPECT_EQ(GetDeviceContext(filter), nullptr);
  EXPECT_EQ(StreamControl::Of(filter), nullptr);
}

// With NoOfTuners 2 and one tuner interface, TunerInterfaceCounter counts up to 2, and the value
// ends in that last number, 2.
TEST_F(DeviceLifecycleTest, CapabilityValueIsTheSerialNumberWithTheTunerNumber) {
  Board& board = AddBoard();
  const std::string tuner = RegisterInterface(board, ks::KSCATEGORY_TVTUNER, "tuner");
  SetProfileValue(board, "NoOfTuners", 2);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(Context(board).TunerInterfaceCounter, 2u);

  // The value is looked for in a "Capabilities" subkey of the interface's own registry key.
  RegistryKey key;
  ASSERT_EQ(system_.interfaces().OpenRegistryKey(tuner, &key), STATUS_SUCCESS);
  RegistryKey capabilities;
  ASSERT_EQ(key.OpenSubkey("Capabilities", &capabilities), STATUS_SUCCESS);
  RegValue value;
  ASSERT_EQ(capabilities.QueryValue("{2d7e9965-d630-4b0c-a98e-66dc47b6399a}", &value),
            STATUS_SUCCESS);
  EXPECT_EQ(value.type, RegType::kSz);
  // The serial number's 12 UTF-16 characters, then "000" and the last tuner's number; no
  // terminating zero.
  EXPECT_EQ(value.data, Utf8ToUtf16Le("KA00000047110002"));
}

// With TunerCategory 1, only the BDA network tuner interface gets the Capabilities subkey. The TV
// tuner interface on the same board gets none.
TEST_F(DeviceLifecycleTest, CapabilityValueGoesToTheCategoryOfTheProfile) {
  Board& board = AddBoard();
  const std::string tv_tuner = RegisterInterface(board, ks::KSCATEGORY_TVTUNER, "tuner");
  const std::string network = RegisterInterface(board, ks::KSCATEGORY_BDA_NETWORK_TUNER, "bda");
  SetProfileValue(board, "NoOfTuners", 1);
  SetProfileValue(board, "TunerCategory", 1);
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  // This is true only when both the interface key and its Capabilities subkey open.
  const auto has_capabilities = [&](const std::string& link) {
    RegistryKey key;
    RegistryKey capabilities;
    return NT_SUCCESS(system_.interfaces().OpenRegistryKey(link, &key)) &&
           NT_SUCCESS(key.OpenSubkey("Capabilities", &capabilities));
  };
  EXPECT_TRUE(has_capabilities(network));
  EXPECT_FALSE(has_capabilities(tv_tuner));
}

// Without NoOfTuners the start still counts one tuner. However, TunerInterfaceCounter stays 0 and
// no Capabilities subkey is created.
TEST_F(DeviceLifecycleTest, WithoutNoOfTunersNoCapabilityValueIsWritten) {
  Board& board = AddBoard();
  const std::string tuner = RegisterInterface(board, ks::KSCATEGORY_TVTUNER, "tuner");
  ASSERT_EQ(Plug(board), STATUS_SUCCESS);
  EXPECT_EQ(Context(board).Board.NoOfTuners, 1u);  // the rest of the start counts one tuner
  EXPECT_EQ(Context(board).TunerInterfaceCounter, 0u);
  RegistryKey key;
  RegistryKey capabilities;
  ASSERT_EQ(system_.interfaces().OpenRegistryKey(tuner, &key), STATUS_SUCCESS);
  EXPECT_EQ(key.OpenSubkey("Capabilities", &capabilities), STATUS_OBJECT_NAME_NOT_FOUND);
}

// Profile values 0, 1 and 2 pick three categories. Every other value, up to 0xFFFFFFFF, gives
// GUID_NULL.
TEST(TunerInterfaceCategoryTest, ProfileValueChoosesTheCategory) {
  EXPECT_EQ(TunerInterfaceCategory(0), ks::KSCATEGORY_TVTUNER);
  EXPECT_EQ(TunerInterfaceCategory(1), ks::KSCATEGORY_BDA_NETWORK_TUNER);
  EXPECT_EQ(TunerInterfaceCategory(2), ks::KSCATEGORY_CAPTURE);
  EXPECT_EQ(TunerInterfaceCategory(3), ks::GUID_NULL);
  EXPECT_EQ(TunerInterfaceCategory(0xFFFFFFFF), ks::GUID_NULL);
}

}  // namespace
}  // namespace tvb::testing
