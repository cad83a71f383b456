// The TV tuner filter as an application uses it on the shipped ATSC hybrid board: opened through
// its device interface, set to TV and to the frequency of a station of the board's air, the
// virtual tuner chip is tuned and the video decoder locks; the TV audio filter opens beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "controls/tv_audio_properties.h"
#include "decoders/video_decoder.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "tests/integration/shipped_tuner_board.h"
#include "tuners/tv_tuner_properties.h"

namespace tvb::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The country code written into each frequency request; the GET at the end expects the filter to
// hand the same code back.
constexpr std::uint32_t kUnitedStates = 1;

// Sends raw property requests to filters an application opens by device interface, so each request
// passes through the same size checks and dispatch an application's would.
class TvTunerFilterTest : public ShippedTunerBoardTest {
 protected:
  std::unique_ptr<ks::FilterHandle> OpenFirst(const ks::Guid& category) {
    // Exactly one interface of the category is expected on the one plugged board.
    const std::vector<ks::DeviceInterfaceInfo> found = client_.EnumerateInterfaces(category);
    EXPECT_EQ(found.size(), 1u);
    std::unique_ptr<ks::FilterHandle> filter;
    // With nothing found, a null handle goes back and the caller's ASSERT_NE ends the test; a
    // failed open is recorded by the EXPECT and may also leave the handle null.
    if (found.empty()) return filter;
    EXPECT_EQ(client_.OpenFilter(found.front().symbolic_link, &filter), STATUS_SUCCESS);
    return filter;
  }

  // A property request of `size` bytes with 32-bit `values` after the header.
  static Bytes Request(const ks::Guid& set, std::uint32_t id, std::uint32_t flags, std::size_t size,
                       const std::vector<std::pair<std::size_t, std::uint32_t>>& values = {}) {
    // Offsets in `values` count from the start of the request, header included, so
    // kFrequencyOffset and its neighbours address the whole request.
    Bytes bytes = ks::RequestBytes(set, id, flags);
    bytes.resize(size, 0);
    for (const auto& [offset, value] : values) ks::StoreLe32(bytes, offset, value);
    return bytes;
  }

  // The request bytes double as the data buffer, so the values stored after the header reach the
  // SET handler; the returned byte count is ignored.
  static NTSTATUS Set(ks::FilterHandle& filter, const Bytes& request) {
    Bytes data = request;
    std::size_t returned = 0;
    return filter.Property(request, data, &returned);
  }
  static Bytes Get(ks::FilterHandle& filter, const Bytes& request) {
    // The data buffer is sized as the whole request, and the filter must fill every byte of it.
    Bytes data(request.size(), 0);
    std::size_t returned = 0;
    EXPECT_EQ(filter.Property(request, data, &returned), STATUS_SUCCESS);
    EXPECT_EQ(returned, request.size());
    return data;
  }
};

TEST_F(TvTunerFilterTest, TuningAnAirStationThroughTheFilterLocksTheDecoder) {
  ASSERT_NO_FATAL_FAILURE(PlugShipped("atsc-hybrid"));
  const std::unique_ptr<ks::FilterHandle> tuner = OpenFirst(ks::KSCATEGORY_TVTUNER);
  ASSERT_NE(tuner, nullptr);
  // The decoder takes the tuner input, as the crossbar routes it for TV.
  context().Analog.VideoDecoder->SelectInput(VideoDecoder::kInputTuner, 1);

  // The mode goes in before the frequency, with the value at kTunerValueOffset.
  ASSERT_EQ(Set(*tuner, Request(PROPSETID_TUNER, KSPROPERTY_TUNER_MODE, ks::KSPROPERTY_TYPE_SET,
                                kTunerValueSize, {{kTunerValueOffset, 1}})),
            STATUS_SUCCESS);
  // The first analog station of the board's simulated air.
  const sim::AnalogStation& station = air().analog.front();
  ASSERT_EQ(Set(*tuner, Request(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY,
                                ks::KSPROPERTY_TYPE_SET, kTunerFrequencySize,
                                {{kFrequencyOffset, station.frequency},
                                 {kFrequencyFlagsOffset, 1},
                                 {kFrequencyCountryOffset, kUnitedStates}})),
            STATUS_SUCCESS);

  EXPECT_TRUE(chip().State().tuned);
  // value_or turns an empty reception into a default station, so a missing lock fails on the name
  // comparison instead of throwing.
  EXPECT_EQ(bridge().reception().ReceivedStation().value_or(sim::AnalogStation{}).name,
            station.name);
  EXPECT_TRUE(context().Analog.VideoDecoder->IsLocked());
  EXPECT_EQ(context().StreamMode, kStreamModeAnalogTuner);

  // A GET of the same property must read back the frequency and country that the SET stored.
  const Bytes frequency = Get(*tuner, Request(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY,
                                              ks::KSPROPERTY_TYPE_GET, kTunerFrequencySize));
  EXPECT_EQ(ks::LoadLe32(frequency, kFrequencyOffset), station.frequency);
  EXPECT_EQ(ks::LoadLe32(frequency, kFrequencyCountryOffset), kUnitedStates);
  const Bytes status = Get(*tuner, Request(PROPSETID_TUNER, KSPROPERTY_TUNER_STATUS,
                                           ks::KSPROPERTY_TYPE_GET, kTunerStatusSize));
  // The status property reports the tuned frequency too.
  EXPECT_EQ(ks::LoadLe32(status, kStatusFrequencyOffset), station.frequency);
}

TEST_F(TvTunerFilterTest, TheTvAudioFilterNamesItsMediums) {
  ASSERT_NO_FATAL_FAILURE(PlugShipped("atsc-hybrid"));
  const std::unique_ptr<ks::FilterHandle> audio = OpenFirst(ks::KSCATEGORY_TVAUDIO);
  ASSERT_NE(audio, nullptr);
  const Bytes caps = Get(*audio, Request(PROPSETID_VIDCAP_TVAUDIO, KSPROPERTY_TVAUDIO_CAPS,
                                         ks::KSPROPERTY_TYPE_GET, kTvAudioCapsSize));
  EXPECT_EQ(ks::LoadLe32(caps, kTvAudioCapabilitiesOffset), kTvAudioAllModes);
  const std::uint32_t instance = context().Board.DeviceInstanceNumber;
  // The 16 added bytes skip each medium's set GUID and land on its id, which must be this board's
  // device instance number; that ties the audio filter to the tuner of the same board.
  EXPECT_EQ(ks::LoadLe32(caps, kTvAudioInputMediumOffset + 16), instance);
  EXPECT_EQ(ks::LoadLe32(caps, kTvAudioOutputMediumOffset + 16), instance);
}

}  // namespace
}  // namespace tvb::testing
