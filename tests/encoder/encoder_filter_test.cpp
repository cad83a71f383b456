// The MPEG encoder filter on the encoder stick as applications see it: its pins and mediums,
// the private encoder-control properties with their field widths, the bit-rate rules and the
// immediate applies, direct encoder access, version information, the encoder-API parameters
// with their ranges and basic support, and requests of the wrong size refused.
#include "encoder/encoder_filter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "encoder/encoder_properties.h"
#include "platform/ks/client.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "sim/encoder_rom_image.h"
#include "streaming/capture_pin_descriptors.h"
#include "tests/encoder/command_list.h"
#include "tests/encoder/encoder_stick_test.h"
#include "tests/support/case_name.h"

namespace tvb {
namespace {

using testing::Cmd;
using testing::Commands;
using testing::Since;
using Bytes = std::vector<std::uint8_t>;

// Packs each value as four little-endian bytes in order, so Words({1, 2}) is 01 00 00 00 02 00 00
// 00, the form every 32-bit property payload here takes.
Bytes Words(std::initializer_list<std::uint32_t> words) {
  Bytes bytes(4 * words.size());
  std::size_t offset = 0;
  for (std::uint32_t word : words) {
    ks::StoreLe32(bytes, offset, word);
    offset += 4;
  }
  return bytes;
}

// Each test gets one plugged encoder stick with its encoder filter open; mark_ records the chip's
// command count after plugging, so Taken() shows only the commands the test itself causes.
class EncoderFilterTest : public testing::EncoderStickTest {
 protected:
  void SetUp() override {
    EncoderStickTest::SetUp();
    board_ = &AddEncoderStick();
    ASSERT_EQ(Plug(*board_), STATUS_SUCCESS);
    for (const ks::DeviceInterfaceInfo& info :
         client_.EnumerateInterfaces(ks::KSCATEGORY_ENCODER)) {
      // Only an enabled interface whose reference is the encoder filter's GUID is opened; with
      // none, filter_ stays null and the assertion below stops the test.
      if (info.enabled && info.reference == kEncoderFilterReferenceGuid.ToString()) {
        ASSERT_EQ(client_.OpenFilter(info.symbolic_link, &filter_), STATUS_SUCCESS);
      }
    }
    ASSERT_NE(filter_, nullptr);
    mark_ = chip_->Commands().size();
  }
  void TearDown() override {
    // The filter handle is closed before the stick fixture tears down the board it belongs to.
    filter_.reset();
    EncoderStickTest::TearDown();
  }

  // Builds the property header for a get, appends extra (such as an address) after it, and uses
  // data as the reply buffer; returned receives the byte count when given.
  NTSTATUS Get(const ks::Guid& set, std::uint32_t id, Bytes& data, Bytes extra = {},
               std::size_t* returned = nullptr) {
    Bytes request = ks::RequestBytes(set, id, ks::KSPROPERTY_TYPE_GET);
    request.insert(request.end(), extra.begin(), extra.end());
    std::size_t bytes = 0;
    return filter_->Property(request, data, returned != nullptr ? returned : &bytes);
  }
  // data is a reference because a set can write back into the caller's buffer, as the bit-rate
  // property does.
  NTSTATUS Set(const ks::Guid& set, std::uint32_t id, Bytes& data, Bytes extra = {}) {
    Bytes request = ks::RequestBytes(set, id, ks::KSPROPERTY_TYPE_SET);
    request.insert(request.end(), extra.begin(), extra.end());
    std::size_t bytes = 0;
    return filter_->Property(request, data, &bytes);
  }
  // Takes data by value so callers can pass a temporary while Set still gets a modifiable buffer.
  NTSTATUS SetControl(std::uint32_t id, Bytes data) {
    return Set(kEncoderControlPropertySet, id, data);
  }
  std::uint32_t GetControl32(std::uint32_t id) {
    Bytes data(4);
    EXPECT_EQ(Get(kEncoderControlPropertySet, id, data), STATUS_SUCCESS);
    return ks::LoadLe32(data, 0);
  }
  // A live reference into the board's context, so reads after a property call show what the filter
  // stored.
  EncoderSettings& Settings() { return Context(*board_).EncoderSettings; }
  Commands Taken() { return Since(chip_->Commands(), mark_); }

  testing::Board* board_ = nullptr;
  std::unique_ptr<ks::FilterHandle> filter_;
  std::size_t mark_ = 0;
};

// The input pin's single medium carries the board's device instance number, which joins it to the
// capture filter of the same board.
TEST_F(EncoderFilterTest, PinsJoinTheCaptureFilterByTheDevicesMedium) {
  std::vector<ks::PinInfo> pins;
  ASSERT_EQ(filter_->GetPins(&pins), STATUS_SUCCESS);
  ASSERT_EQ(pins.size(), 2u);
  EXPECT_EQ(pins[0].data_flow, ks::DataFlow::kOut);
  EXPECT_EQ(pins[0].name, kEncoderOutputPinName);
  EXPECT_EQ(pins[0].category, PINNAME_VIDEO_CAPTURE);
  EXPECT_EQ(pins[1].data_flow, ks::DataFlow::kIn);
  EXPECT_EQ(pins[1].name, kEncoderInputPin);
  ASSERT_EQ(pins[1].mediums.size(), 1u);
  EXPECT_EQ(pins[1].mediums[0].set, kEncoderLinkMediumSet);
  EXPECT_EQ(pins[1].mediums[0].id, Context(*board_).Board.DeviceInstanceNumber);
}

// A board with the software encoder has no encoder filter.
TEST_F(EncoderFilterTest, OnlyBoardsWithTheEncoderHaveTheFilter) {
  // Counts the encoder interfaces with only the stick, then plugs an atsc-hybrid board and expects
  // the count unchanged.
  const std::size_t with = client_.EnumerateInterfaces(ks::KSCATEGORY_ENCODER).size();
  testing::Board& other = AddShipped("atsc-hybrid");
  ASSERT_EQ(Plug(other), STATUS_SUCCESS);
  EXPECT_EQ(client_.EnumerateInterfaces(ks::KSCATEGORY_ENCODER).size(), with);
}

// in and written hold rate control, average and peak; stored_peak is what the settings keep and a
// get returns, sent_peak the peak in 0x95's third argument.
struct BitRateSetCase {
  const char* name;
  std::array<std::uint32_t, 3> in;       // rate control, average, peak
  std::array<std::uint32_t, 3> written;  // what the caller's buffer holds after
  std::uint32_t stored_peak;
  std::uint32_t sent_peak;  // in 400 bit/s
};

class BitRateSetTest : public EncoderFilterTest,
                       public ::testing::WithParamInterface<BitRateSetCase> {};

// The average is clamped, a peak outside [average, candidate] becomes the candidate, both
// written back; the stored peak is capped at 15 Mbit/s and the rate goes to the encoder at once.
TEST_P(BitRateSetTest, ClampsWritesBackAndApplies) {
  // LowAverageRaised: 500000 rises to 1,000,000, whose candidate is 1,500,000; peak 0 lies outside
  // [1,000,000, 1,500,000] so it becomes 1,500,000, sent as 1500000 / 400 = 3750, and rate control
  // 1 makes 0x95's last argument 0.
  const BitRateSetCase& c = GetParam();
  Bytes data = Words({c.in[0], c.in[1], c.in[2]});
  ASSERT_EQ(Set(kEncoderControlPropertySet, EncoderProperties::kBitRate, data), STATUS_SUCCESS);
  EXPECT_EQ(data, Words({c.written[0], c.written[1], c.written[2]}));
  EXPECT_EQ(Settings().AverageBitRate, c.written[1]);
  EXPECT_EQ(Settings().PeakBitRate, c.stored_peak);
  // Exactly one 0x95 is sent per set; its last argument is 1 only when rate control is 0.
  EXPECT_EQ(Taken(),
            (Commands{Cmd(0x95, {c.in[0], c.written[1], c.sent_peak, 0, c.in[0] == 0 ? 1u : 0u})}));
  Bytes back(12);
  ASSERT_EQ(Get(kEncoderControlPropertySet, EncoderProperties::kBitRate, back), STATUS_SUCCESS);
  // A get returns the stored peak, not the written-back one: HighAverageLowered writes back
  // 16,000,000 but stores and returns 15,000,000, while 0x95 carried 41250, that is 16,500,000 /
  // 400.
  EXPECT_EQ(back, Words({c.in[0], c.written[1], c.stored_peak}));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, BitRateSetTest,
    ::testing::Values(
        BitRateSetCase{"LowAverageRaised", {1, 500000, 0}, {1, 1000000, 1500000}, 1500000, 3750},
        BitRateSetCase{
            "PeakAboveTheCandidate", {0, 8000000, 20000000}, {0, 8000000, 8800000}, 8800000, 22000},
        BitRateSetCase{"PeakInside", {0, 4000000, 5000000}, {0, 4000000, 5000000}, 5000000, 12500},
        BitRateSetCase{"HighAverageLowered",
                       {0, 20000000, 16000000},
                       {0, 15000000, 16000000},
                       15000000,
                       // Sent within the window again: 11/10 of the average.
                       41250}),
    testing::CaseName());

struct FieldCase {
  const char* name;
  std::uint32_t id;
  Bytes set;
  Bytes get;            // what a get returns after
  std::uint32_t audio;  // audio properties after (from 0xE9)
};

class FieldTest : public EncoderFilterTest, public ::testing::WithParamInterface<FieldCase> {};

// Each field keeps only its width; nothing goes to the encoder before the next start.
TEST_P(FieldTest, StoresItsWidth) {
  // The set must send nothing; the audio properties start from 0xE9 in every case, so the audio
  // cases show only their own bits changing.
  const FieldCase& c = GetParam();
  ASSERT_EQ(SetControl(c.id, c.set), STATUS_SUCCESS);
  Bytes back(c.get.size());
  ASSERT_EQ(Get(kEncoderControlPropertySet, c.id, back), STATUS_SUCCESS);
  EXPECT_EQ(back, c.get);
  EXPECT_EQ(Settings().AudioProperties, c.audio);
  EXPECT_TRUE(Taken().empty());
}

// Worked: 0x101 to closed GOP keeps its low byte, 1; 0x1A to bits 4-7 keeps 0xA and turns 0xE9
// into 0xA9; 3 to bit 14 keeps 1, giving 0x40E9; 7 to bits 8-9 keeps 3, giving 0x3E9; 2 to bits
// 0-1 turns 0xE9 into 0xEA. GopSize uses a one-byte buffer.
INSTANTIATE_TEST_SUITE_P(
    Fields, FieldTest,
    ::testing::Values(FieldCase{"ClosedGopLowByte", 1, Words({0x101}), Words({1}), 0xE9},
                      FieldCase{"GopSize", 2, {12}, {12}, 0xE9},
                      FieldCase{"OptionB1LowByte", 3, Words({0x302}), Words({2}), 0xE9},
                      FieldCase{"AudioBits4To7", 4, {0x1A}, {0xA}, 0xA9},
                      FieldCase{"AudioBit14", 5, Words({3}), Words({1}), 0x40E9},
                      FieldCase{"AudioBits8To9", 6, Words({0x7}), Words({3}), 0x3E9},
                      FieldCase{"AudioBits0To1", 7, Words({2}), Words({2}), 0xEA},
                      FieldCase{"FrameSize", 8, Words({7}), Words({7}), 0xE9},
                      FieldCase{"StreamType", 9, Words({2}), Words({2}), 0xE9},
                      FieldCase{"FrameRate", 14, Words({1}), Words({1}), 0xE9},
                      FieldCase{"AnchorDistance", 17, Words({1}), Words({1}), 0xE9}),
    testing::CaseName());

// The record by its offsets: Mode 0, FlagA 0, FlagB 1, ParameterB 6, ParameterA 5, LevelB 11,
// LevelA 10, LevelD 13, LevelC 12, spare 0x55 0x66; a set sends four commands at once and a get
// returns all 20 bytes, spare included.
TEST_F(EncoderFilterTest, FiltersApplyAtOnce) {
  Bytes record = {0, 0, 0, 0, 0, 1, 6, 0, 5, 0, 11, 0, 10, 0, 13, 0, 12, 0, 0x55, 0x66};
  ASSERT_EQ(SetControl(EncoderProperties::kFilters, record), STATUS_SUCCESS);
  EXPECT_EQ(Taken(), (Commands{Cmd(0xA1, {1, 1}), Cmd(0x9B, {2, 0}), Cmd(0x9F, {10, 11, 12, 13}),
                               Cmd(0x9D, {5, 6})}));
  Bytes back(20);
  ASSERT_EQ(Get(kEncoderControlPropertySet, EncoderProperties::kFilters, back), STATUS_SUCCESS);
  EXPECT_EQ(back, record);
}

// Direct access: the address (and value) follow the property header.
TEST_F(EncoderFilterTest, MemoryAndRegisterAccess) {
  // A memory write carries no data: the request's extra bytes hold the 32-bit address and then the
  // value.
  Bytes none;
  ASSERT_EQ(Set(kEncoderControlPropertySet, EncoderProperties::kMemoryWrite, none,
                Words({0x3000, 0xCAFEF00D})),
            STATUS_SUCCESS);
  EXPECT_EQ(chip_->Memory(0x3000), 0xCAFEF00Du);
  // A memory read puts the address after the header and returns eight bytes, with the value in
  // bytes 4-7.
  Bytes data(8);
  ASSERT_EQ(Get(kEncoderControlPropertySet, EncoderProperties::kMemoryRead, data, Words({0x3000})),
            STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(data, 4), 0xCAFEF00Du);

  // A register address is 16 bits: 0x1234 in two bytes, then the 32-bit value 0x12345678, six
  // bytes in all; the read takes the same two address bytes.
  Bytes address_value = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
  ASSERT_EQ(Set(kEncoderControlPropertySet, EncoderProperties::kRegisterWrite, none, address_value),
            STATUS_SUCCESS);
  EXPECT_EQ(chip_->Register(0x1234), 0x12345678u);
  ASSERT_EQ(Get(kEncoderControlPropertySet, EncoderProperties::kRegisterRead, data, {0x34, 0x12}),
            STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(data, 4), 0x12345678u);
}

TEST_F(EncoderFilterTest, VersionInformation) {
  // The 0xEE fill shows which bytes the get writes: returned says 24, yet bytes 22-23 stay as
  // filled; bytes 0-3 hold the firmware version, 4-19 four fixed words, 20-21 the audio decoder's
  // program version, little-endian.
  Bytes data(24, 0xEE);
  std::size_t returned = 0;
  ASSERT_EQ(Get(kEncoderControlPropertySet, EncoderProperties::kVersion, data, {}, &returned),
            STATUS_SUCCESS);
  EXPECT_EQ(returned, 24u);
  EXPECT_EQ(ks::LoadLe32(data, 0), sim::EncoderRomImage::kBuiltVersion);
  EXPECT_EQ(Bytes(data.begin() + 4, data.begin() + 20), Words({6, 0, 111, 16}));
  const std::uint16_t program = Context(*board_).Analog.AudioDecoder->ProgramVersion();
  EXPECT_EQ(data[20] | data[21] << 8, program);
  EXPECT_EQ(data[22], 0xEE);
  EXPECT_EQ(data[23], 0xEE);

  // A silent encoder reports version 0.
  chip_->SetAnswering(false);
  // The get still succeeds with the encoder silent.
  ASSERT_EQ(Get(kEncoderControlPropertySet, EncoderProperties::kVersion, data), STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(data, 0), 0u);
}

// set points at the parameter's GUID; status is what the set must return.
struct ApiCase {
  const char* name;
  const ks::Guid* set;
  std::uint32_t value;
  NTSTATUS status;
};

class ApiRangeTest : public EncoderFilterTest, public ::testing::WithParamInterface<ApiCase> {};

// Values outside the ranges are refused and change nothing.
TEST_P(ApiRangeTest, RefusedOutsideTheRange) {
  const ApiCase& c = GetParam();
  // Snapshot of the rates before the set; a refused value must leave rate control, average and
  // peak as they were and send no command. The cases put the average's range at 1,000,000 to
  // 15,000,000 inclusive and the peak's top at 15,000,000.
  const EncoderSettings before = Settings();
  Bytes data = Words({c.value});
  EXPECT_EQ(Set(*c.set, 0, data), c.status);
  if (c.status != STATUS_SUCCESS) {
    EXPECT_EQ(Settings().AverageBitRate, before.AverageBitRate);
    EXPECT_EQ(Settings().PeakBitRate, before.PeakBitRate);
    EXPECT_EQ(Settings().RateControl, before.RateControl);
    EXPECT_TRUE(Taken().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ApiRangeTest,
    ::testing::Values(
        ApiCase{"BitRateLow", &ENCAPIPARAM_BITRATE, 999999, STATUS_INVALID_PARAMETER},
        ApiCase{"BitRateHigh", &ENCAPIPARAM_BITRATE, 15000001, STATUS_INVALID_PARAMETER},
        ApiCase{"BitRateLowest", &ENCAPIPARAM_BITRATE, 1000000, STATUS_SUCCESS},
        ApiCase{"PeakHigh", &ENCAPIPARAM_PEAK_BITRATE, 15000001, STATUS_INVALID_PARAMETER},
        ApiCase{"PeakHighest", &ENCAPIPARAM_PEAK_BITRATE, 15000000, STATUS_SUCCESS},
        ApiCase{"ModeThree", &ENCAPIPARAM_BITRATE_MODE, 3, STATUS_INVALID_PARAMETER}),
    testing::CaseName());

TEST_F(EncoderFilterTest, VariableModeSetsThePeakAndFollowsTheAverage) {
  // Mode 2 stores RateControl 0 but reads back as 1, and sets the peak to 7,500,000.
  Bytes mode = Words({2});
  ASSERT_EQ(Set(ENCAPIPARAM_BITRATE_MODE, 0, mode), STATUS_SUCCESS);
  Bytes back(4);
  ASSERT_EQ(Get(ENCAPIPARAM_BITRATE_MODE, 0, back), STATUS_SUCCESS);
  EXPECT_EQ(back, Words({1}));
  EXPECT_EQ(Settings().RateControl, 0u);
  EXPECT_EQ(Settings().PeakBitRate, 7500000u);  // 3/2 of 5 Mbit/s

  // In mode 2 the peak stays the application's; in mode 1 it follows the average.
  Bytes average = Words({8000000});
  // With mode 2 the 8,000,000 average leaves the peak at 7,500,000, below the average; after mode
  // 1, the 12,000,000 average gives 12,000,000 x 11 / 10 = 13,200,000.
  ASSERT_EQ(Set(ENCAPIPARAM_BITRATE, 0, average), STATUS_SUCCESS);
  EXPECT_EQ(Settings().PeakBitRate, 7500000u);
  mode = Words({1});
  ASSERT_EQ(Set(ENCAPIPARAM_BITRATE_MODE, 0, mode), STATUS_SUCCESS);
  average = Words({12000000});
  ASSERT_EQ(Set(ENCAPIPARAM_BITRATE, 0, average), STATUS_SUCCESS);
  EXPECT_EQ(Settings().PeakBitRate, 13200000u);
  ASSERT_EQ(Get(ENCAPIPARAM_PEAK_BITRATE, 0, back), STATUS_SUCCESS);
  EXPECT_EQ(back, Words({13200000}));
  // Each set went to the encoder at once.
  EXPECT_EQ(Taken().size(), 4u);
  // Mode 1 also sends rate control 0 with last argument 1; the peak goes as 13,200,000 / 400 =
  // 33000.
  EXPECT_EQ(Taken().back(), Cmd(0x95, {0, 12000000, 33000, 0, 1}));

  // Mode 0 reads back as 0.
  mode = Words({0});
  ASSERT_EQ(Set(ENCAPIPARAM_BITRATE_MODE, 0, mode), STATUS_SUCCESS);
  ASSERT_EQ(Get(ENCAPIPARAM_BITRATE_MODE, 0, back), STATUS_SUCCESS);
  EXPECT_EQ(back, Words({0}));
}

TEST_F(EncoderFilterTest, BasicSupportAdvertisesTheRanges) {
  Bytes data(256);
  std::size_t returned = 0;
  Bytes request = ks::RequestBytes(ENCAPIPARAM_BITRATE, 0, ks::KSPROPERTY_TYPE_BASICSUPPORT);
  ASSERT_EQ(filter_->Property(request, data, &returned), STATUS_SUCCESS);
  // Description, then the stepped range's members header and its stepping.
  const Bytes stepping = Words({400, 0, 2500000, 9000000});
  // Only checks that the byte run appears somewhere within the returned bytes, not at which
  // offset.
  EXPECT_NE(std::search(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(returned),
                        stepping.begin(), stepping.end()),
            data.begin() + static_cast<std::ptrdiff_t>(returned));
  request = ks::RequestBytes(ENCAPIPARAM_BITRATE_MODE, 0, ks::KSPROPERTY_TYPE_BASICSUPPORT);
  // data is reused; returned from this second call bounds the search, so bytes left over from the
  // first reply beyond it are not searched.
  ASSERT_EQ(filter_->Property(request, data, &returned), STATUS_SUCCESS);
  const Bytes modes = Words({0, 1, 296, 0});
  EXPECT_NE(std::search(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(returned),
                        modes.begin(), modes.end()),
            data.begin() + static_cast<std::ptrdiff_t>(returned));
}

// data is the data buffer's size and extra the zero bytes after the property header; each case is
// short of what its property takes.
struct SizeCase {
  const char* name;
  const ks::Guid* set;
  std::uint32_t id;
  bool get;
  std::size_t data;
  std::size_t extra;  // request bytes after the header
};

class WrongSizeTest : public EncoderFilterTest, public ::testing::WithParamInterface<SizeCase> {};

// Every size fault gives STATUS_BUFFER_TOO_SMALL before anything reaches the chip. Examples:
// bit-rate set 8 of 12 bytes, get 11; filters 19 of 20; version 23 of 24; memory read with 3
// address bytes or 7 data bytes; register write 5 of its 2 + 4 bytes.
TEST_P(WrongSizeTest, IsRefused) {
  const SizeCase& c = GetParam();
  Bytes data(c.data);
  Bytes request =
      ks::RequestBytes(*c.set, c.id, c.get ? ks::KSPROPERTY_TYPE_GET : ks::KSPROPERTY_TYPE_SET);
  request.resize(request.size() + c.extra);
  std::size_t returned = 0;
  EXPECT_EQ(filter_->Property(request, data, &returned), STATUS_BUFFER_TOO_SMALL);
  EXPECT_TRUE(Taken().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Requests, WrongSizeTest,
    ::testing::Values(SizeCase{"BitRateSet", &kEncoderControlPropertySet, 0, false, 8, 0},
                      SizeCase{"BitRateGet", &kEncoderControlPropertySet, 0, true, 11, 0},
                      SizeCase{"ClosedGop", &kEncoderControlPropertySet, 1, false, 3, 0},
                      SizeCase{"Filters", &kEncoderControlPropertySet, 15, false, 19, 0},
                      SizeCase{"Version", &kEncoderControlPropertySet, 16, true, 23, 0},
                      SizeCase{"MemoryReadNoAddress", &kEncoderControlPropertySet, 10, true, 8, 3},
                      SizeCase{"MemoryReadShortData", &kEncoderControlPropertySet, 10, true, 7, 4},
                      SizeCase{"MemoryWriteNoValue", &kEncoderControlPropertySet, 11, false, 0, 4},
                      SizeCase{"RegisterWriteShort", &kEncoderControlPropertySet, 13, false, 0, 5},
                      SizeCase{"ApiBitRate", &ENCAPIPARAM_BITRATE, 0, false, 3, 0},
                      SizeCase{"ApiPeak", &ENCAPIPARAM_PEAK_BITRATE, 0, true, 2, 0}),
    testing::CaseName());

}  // namespace
}  // namespace tvb
