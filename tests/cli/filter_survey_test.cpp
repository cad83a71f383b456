// The survey of a device's interfaces and filters, on a small test driver whose filters join
// like the analog front of a board: a crossbar factory, a TV audio factory whose pins come from
// a pin-less registration, and a TV tuner that exists as a pin-less registration only.
#include "cli/filter_survey.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "cli/filter_graph.h"
#include "cli/guid_names.h"
#include "cli/interface_report.h"
#include "driver/device_dispatch.h"
#include "platform/kernel/registry.h"
#include "platform/ks/client.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/pnp_manager.h"
#include "platform/ks/well_known_guids.h"
#include "streaming/medium_sets.h"

namespace tvb::cli::testing {
namespace {

// Medium sets of the tuner's video output and the crossbar's video output. The crossbar's first
// input joins the tuner only because both carry kTunerVideo with the same Id.
constexpr ks::Guid kTunerVideo{"{48541C32-2BA7-48C6-861B-25D98CC21DED}"};
constexpr ks::Guid kCrossbarVideo{"{48541C31-2BA7-48C6-861B-25D98CC21DED}"};
// These are taken by index from kFilterReferences, so reordering that table changes the reference
// each filter here registers under.
const ks::Guid kCrossbarReference = kFilterReferences[2].guid;
const ks::Guid kTunerReference = kFilterReferences[3].guid;
const ks::Guid kTvAudioReference = kFilterReferences[4].guid;

// Every medium carries Id 1: only the first device of a system is described.
const ks::Medium kCrossbarTunerIn[] = {{kTunerVideo, 1, 0}};
// The crossbar's second input takes the TV audio output's medium, which is how TV audio pin 1
// joins crossbar pin 1 in the graph test below.
const ks::Medium kCrossbarAudioIn[] = {{kTvAudioMediumSet, 1, 0}};
const ks::Medium kCrossbarVideoOut[] = {{kCrossbarVideo, 1, 0}};
// The tests index these pins by position, so the output must stay at index 2.
const ks::PinDescriptor kCrossbarPins[] = {
    {.mediums = kCrossbarTunerIn, .data_flow = ks::DataFlow::kIn},
    {.mediums = kCrossbarAudioIn, .data_flow = ks::DataFlow::kIn},
    {.mediums = kCrossbarVideoOut, .data_flow = ks::DataFlow::kOut},
};
const ks::Guid kCrossbarCategories[] = {ks::KSCATEGORY_CROSSBAR};
const ks::FilterDescriptor kCrossbar = {
    .reference_guid = kCrossbarReference, .pins = kCrossbarPins, .categories = kCrossbarCategories};

const ks::Guid kTvAudioCategories[] = {ks::KSCATEGORY_TVAUDIO};
// This descriptor has no pins, so the TV audio factory's cache data is empty and its filter data
// can come only from the pin-less registration in Start.
const ks::FilterDescriptor kTvAudio = {.reference_guid = kTvAudioReference,
                                       .categories = kTvAudioCategories};

// Add registers and enables the driver's private interface. The survey counts it as the fourth
// interface and lists it last.
NTSTATUS Add(ks::Device& device) {
  std::string link;
  const NTSTATUS status = device.RegisterDeviceInterface(kPrivateInterfaceClass, "", &link);
  if (!NT_SUCCESS(status)) return status;
  return device.SetDeviceInterfaceState(link, true);
}

// Start builds the two factories and writes their cache data, then the tuner interface, then two
// pin-less registrations. The first failing status ends the start and is returned unchanged.
NTSTATUS Start(ks::Device& device) {
  for (const ks::FilterDescriptor* descriptor : {&kCrossbar, &kTvAudio}) {
    ks::FilterFactory* factory = nullptr;
    NTSTATUS status = device.CreateFilterFactory(*descriptor, "", 0, &factory);
    if (!NT_SUCCESS(status)) return status;
    // For the crossbar, this gives the three filter_data entries checked below, one per descriptor
    // pin.
    status = factory->UpdateCacheData();
    if (!NT_SUCCESS(status)) return status;
  }
  // The tuner: an interface with filter data and no factory behind it.
  std::string tuner_link;
  // The tuner reference string goes in as the interface's reference, so the survey groups it as a
  // filter of its own even though no factory can open it.
  NTSTATUS status = device.RegisterDeviceInterface(ks::KSCATEGORY_TVTUNER,
                                                   kTunerReference.ToString(), &tuner_link);
  if (!NT_SUCCESS(status)) return status;
  status = device.SetDeviceInterfaceState(tuner_link, true);
  if (!NT_SUCCESS(status)) return status;
  // Both tuner pins are outputs: video goes to the crossbar and audio goes to TV audio.
  const std::array<bool, 2> tuner_outputs = {true, true};
  const std::array<ks::Medium, 2> tuner_mediums = {ks::Medium{kTunerVideo, 1, 0},
                                                   ks::Medium{kTunerAudioMediumSet, 1, 0}};
  status =
      device.RegisterFilterWithNoKsPins(ks::KSCATEGORY_TVTUNER, tuner_outputs, tuner_mediums, {});
  if (!NT_SUCCESS(status)) return status;
  // Pin 0 of TV audio is the input from the tuner's audio, and pin 1 is its output to the
  // crossbar.
  const std::array<bool, 2> audio_outputs = {false, true};
  const std::array<ks::Medium, 2> audio_mediums = {ks::Medium{kTunerAudioMediumSet, 1, 0},
                                                   ks::Medium{kTvAudioMediumSet, 1, 0}};
  return device.RegisterFilterWithNoKsPins(ks::KSCATEGORY_TVAUDIO, audio_outputs, audio_mediums,
                                           {});
}

constexpr ks::DeviceDispatch kDispatch = {.add = Add, .start = Start};
constexpr ks::DeviceDescriptor kDescriptor = {.dispatch = &kDispatch};

// These two instance paths differ only in their last part. Each survey keeps just the interfaces
// whose device instance is exactly the one it was given.
constexpr const char* kFirst = "USB\\VID_7A6B&PID_1F41\\1";
constexpr const char* kSecond = "USB\\VID_7A6B&PID_1F41\\2";

class FilterSurveyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The driver is registered before either plug, so both devices run Add and Start and get the
    // same filters.
    ASSERT_EQ(system_.RegisterDriver(&kDescriptor), STATUS_SUCCESS);
    // Two devices in one system: each survey sees its own.
    for (const char* instance : {kFirst, kSecond}) {
      ks::DeviceId id = 0;
      // The id is not kept, because the tests find each device by its instance path.
      ASSERT_EQ(system_.Plug(ks::DeviceNode{nullptr, "HKLM\\SOFTWARE\\x", instance}, &id),
                STATUS_SUCCESS);
    }
  }

  // The declaration order matters: system_ is built from registry_ and client_ from system_, and
  // members are constructed in declaration order.
  Registry registry_;
  ks::PnpManager system_{registry_};
  ks::Client client_{system_};
};

TEST_F(FilterSurveyTest, GroupsInterfacesIntoFiltersAndOpensThem) {
  const FilterSurvey survey(client_, kFirst);
  // There are three filters: two from factories and the tuner from its interface alone. The survey
  // lists them as crossbar, tuner, TV audio, which is not the order Start created them in.
  ASSERT_EQ(survey.filters().size(), 3u);

  const SurveyedFilter& crossbar = survey.filters()[0];
  EXPECT_EQ(crossbar.Name(), "crossbar");
  EXPECT_EQ(crossbar.categories, std::vector<ks::Guid>{ks::KSCATEGORY_CROSSBAR});
  EXPECT_EQ(crossbar.open_status, STATUS_SUCCESS);
  ASSERT_EQ(crossbar.pins.size(), 3u);
  EXPECT_EQ(crossbar.pins[2].data_flow, ks::DataFlow::kOut);
  EXPECT_EQ(crossbar.pins[2].mediums,
            std::vector<ks::Medium>(std::begin(kCrossbarVideoOut), std::end(kCrossbarVideoOut)));
  EXPECT_EQ(crossbar.filter_data.size(), 3u);

  const SurveyedFilter& tuner = survey.filters()[1];
  EXPECT_EQ(tuner.Name(), "TV tuner");
  // With no factory behind the tuner, opening it fails and gives no pins, yet its two registered
  // mediums still appear as filter data.
  EXPECT_EQ(tuner.open_status, STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_TRUE(tuner.pins.empty());
  EXPECT_EQ(tuner.filter_data.size(), 2u);

  // The pin-less registration replaced the factory's (empty) cache data.
  const SurveyedFilter& audio = survey.filters()[2];
  EXPECT_EQ(audio.Name(), "TV audio");
  EXPECT_EQ(audio.open_status, STATUS_SUCCESS);
  EXPECT_TRUE(audio.pins.empty());
  ASSERT_EQ(audio.filter_data.size(), 2u);
  EXPECT_EQ(audio.filter_data[0].data_flow, ks::DataFlow::kIn);

  // Four interfaces of this device: three filters' and the driver's private one.
  ASSERT_EQ(survey.interfaces().size(), 4u);
  EXPECT_EQ(survey.interfaces().back().category, kPrivateInterfaceClass);
  for (const ks::DeviceInterfaceInfo& info : survey.interfaces()) {
    // None of the second device's interfaces may show up in this survey.
    EXPECT_EQ(info.device_instance, kFirst);
  }
}

TEST_F(FilterSurveyTest, TheGraphJoinsTunerTvAudioAndCrossbar) {
  const FilterGraph graph(FilterSurvey(client_, kFirst).filters());
  std::ostringstream text;
  graph.WriteText(text);
  for (const char* join : {"TV tuner pin 0 (out)  ->  crossbar pin 0 (in)",
                           "TV tuner pin 1 (out)  ->  TV audio pin 0 (in)",
                           "TV audio pin 1 (out)  ->  crossbar pin 1 (in)"}) {
    EXPECT_NE(text.str().find(join), std::string::npos) << join << "\n" << text.str();
  }
  // Exactly three joins: the crossbar's video output has no capture filter here to join.
  EXPECT_EQ(graph.connections().size(), 3u);
}

TEST_F(FilterSurveyTest, ReportShowsPinLessRegistrations) {
  // The second device gets its own survey, which has the same three filters and four interfaces.
  const FilterSurvey survey(client_, kSecond);
  std::ostringstream text;
  InterfaceReport(survey).Write(text);
  EXPECT_NE(text.str().find("Filters (3)"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("no factory: pin-less registration only"), std::string::npos);
  EXPECT_NE(
      text.str().find("categories  KSCATEGORY_TVAUDIO {A799A802-A46D-11D0-A18C-00A02401DCD4}"),
      std::string::npos);
  EXPECT_NE(text.str().find("Device interfaces (4)"), std::string::npos);
}

}  // namespace
}  // namespace tvb::cli::testing
