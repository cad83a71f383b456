// The capture filter's property sets as an application sends them: picture controls with
// their ranges and defaults, the video decoder's caps, standard and status, the device-access
// requests (checked before any transfer), the driver version, the encoder fitting and the
// snapshot button.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "controls/device_access_properties.h"
#include "controls/video_decoder_properties.h"
#include "controls/video_procamp_properties.h"
#include "driver/capture_filter_automation.h"
#include "platform/kernel/reg_value.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/identifier.h"
#include "platform/ks/le_bytes.h"
#include "platform/ks/well_known_guids.h"
#include "tests/driver/driver_fixture.h"

namespace tvb::testing {
namespace {

using ks::KSPROPERTY_TYPE_BASICSUPPORT;
using ks::KSPROPERTY_TYPE_GET;
using ks::KSPROPERTY_TYPE_SET;
using Bytes = std::vector<std::uint8_t>;

// One property request's result: the status, the data buffer as the filter left it, and the byte
// count the filter reported.
struct Answer {
  NTSTATUS status = STATUS_UNSUCCESSFUL;
  Bytes data;
  std::size_t returned = 0;
};

// Opens the default or a prepared board, sends raw KS property requests to its capture filter, and
// reads the bridge trace to see which transfers a request caused.
class CapturePropertiesTest : public DriverTest {
 protected:
  // Plugs the board and opens its capture filter.
  void Open(Board& board) {
    // Kept so that Trace, ClearTrace and the tests can reach this board's bridge and context after
    // opening.
    board_ = &board;
    ASSERT_EQ(Plug(board), STATUS_SUCCESS);
    const std::vector<ks::DeviceInterfaceInfo> interfaces =
        client_.EnumerateInterfaces(ks::KSCATEGORY_VIDEO);
    // Exactly one video-category interface is required, so interfaces[0] is the plugged board's
    // capture filter.
    ASSERT_EQ(interfaces.size(), 1u);
    ASSERT_EQ(client_.OpenFilter(interfaces[0].symbolic_link, &filter_), STATUS_SUCCESS);
  }
  void OpenDefault() { Open(AddBoard()); }

  // The header, then `fields`; a data buffer of `data_size` bytes preset to 0xEE.
  Answer Send(const ks::Guid& set, std::uint32_t id, std::uint32_t flags, const Bytes& fields,
              std::size_t data_size) {
    Bytes request = ks::RequestBytes(set, id, flags);
    request.insert(request.end(), fields.begin(), fields.end());
    Answer answer;
    // The 0xEE fill lets a test tell bytes the filter wrote from bytes it left alone, as the
    // driver version test does for bytes 18 and 19.
    answer.data.assign(data_size, 0xEE);
    answer.status = filter_->Property(request, answer.data, &answer.returned);
    return answer;
  }
  Answer ProcAmp(std::uint32_t id, std::uint32_t flags, std::uint32_t value) {
    // A 16-byte field area with the value little-endian at offset 0; the reply buffer is
    // kVideoProcAmpSize bytes.
    Bytes fields(16, 0);
    ks::StoreLe32(fields, 0, value);
    return Send(PROPSETID_VIDCAP_VIDEOPROCAMP, id, flags, fields, kVideoProcAmpSize);
  }
  Lines Trace() { return board_->bridge->trace().Lines(); }
  void ClearTrace() { board_->bridge->trace().Clear(); }

  Board* board_ = nullptr;
  std::unique_ptr<ks::FilterHandle> filter_;
};

// One picture control with the range step, maximum and default its basic-support reply must
// advertise; the minimum is always 0.
struct ProcAmpCase {
  const char* name;
  std::uint32_t id;
  std::uint32_t maximum, step, default_value;
};

const ProcAmpCase kProcAmpCases[] = {
    {"Brightness", KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, 10000, 39, 5000},
    {"Contrast", KSPROPERTY_VIDEOPROCAMP_CONTRAST, 10000, 39, 5000},
    {"Hue", KSPROPERTY_VIDEOPROCAMP_HUE, 10000, 39, 5000},
    {"Saturation", KSPROPERTY_VIDEOPROCAMP_SATURATION, 10000, 39, 5000},
    {"Sharpness", KSPROPERTY_VIDEOPROCAMP_SHARPNESS, 100, 10, 50},
};

class ProcAmpTest : public CapturePropertiesTest,
                    public ::testing::WithParamInterface<ProcAmpCase> {};

TEST_P(ProcAmpTest, RangeDefaultManualFlagsAndSetGetRoundTrip) {
  const ProcAmpCase& c = GetParam();
  OpenDefault();
  // The 92-byte basic-support reply holds access flags at 0 and the value type at 24. It has two
  // member lists: a ranges list with step at 56, minimum at 64 and maximum at 68, then a values
  // list whose default flag is at 84 and default value at 88.
  Answer support =
      Send(PROPSETID_VIDCAP_VIDEOPROCAMP, c.id, KSPROPERTY_TYPE_BASICSUPPORT, Bytes(16, 0), 92);
  ASSERT_EQ(support.status, STATUS_SUCCESS);
  ASSERT_EQ(support.returned, 92u);
  EXPECT_EQ(ks::LoadLe32(support.data, 0), KSPROPERTY_TYPE_GET | KSPROPERTY_TYPE_SET);
  EXPECT_EQ(ks::LoadLe32(support.data, 24), ks::VT_I4);
  EXPECT_EQ(ks::LoadLe32(support.data, 32), 2u);  // member lists
  EXPECT_EQ(ks::LoadLe32(support.data, 40), ks::KSPROPERTY_MEMBER_RANGES);
  EXPECT_EQ(ks::LoadLe32(support.data, 56), c.step);
  EXPECT_EQ(ks::LoadLe32(support.data, 64), 0u);
  EXPECT_EQ(ks::LoadLe32(support.data, 68), c.maximum);
  EXPECT_EQ(ks::LoadLe32(support.data, 72), ks::KSPROPERTY_MEMBER_VALUES);
  EXPECT_EQ(ks::LoadLe32(support.data, 84), ks::KSPROPERTY_MEMBER_FLAG_DEFAULT);
  EXPECT_EQ(ks::LoadLe32(support.data, 88), c.default_value);

  // Before any set, GET returns the default, and both the flags and capabilities report manual
  // control only.
  Answer get = ProcAmp(c.id, KSPROPERTY_TYPE_GET, 0);
  ASSERT_EQ(get.status, STATUS_SUCCESS);
  EXPECT_EQ(get.returned, kVideoProcAmpSize);
  EXPECT_EQ(ks::LoadLe32(get.data, kProcAmpValueOffset), c.default_value);
  EXPECT_EQ(ks::LoadLe32(get.data, kProcAmpFlagsOffset), KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
  EXPECT_EQ(ks::LoadLe32(get.data, kProcAmpCapabilitiesOffset),
            KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);

  // 77 lies inside every control's range, so the round trip works for Sharpness (maximum 100) as
  // well.
  EXPECT_EQ(ProcAmp(c.id, KSPROPERTY_TYPE_SET, 77).status, STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(ProcAmp(c.id, KSPROPERTY_TYPE_GET, 0).data, kProcAmpValueOffset), 77u);
  // Above the decoder's 0..10000 the value is refused and the stored one stays.
  EXPECT_EQ(ProcAmp(c.id, KSPROPERTY_TYPE_SET, 10001).status, STATUS_INVALID_PARAMETER);
  EXPECT_EQ(ks::LoadLe32(ProcAmp(c.id, KSPROPERTY_TYPE_GET, 0).data, kProcAmpValueOffset), 77u);
}

INSTANTIATE_TEST_SUITE_P(Controls, ProcAmpTest, ::testing::ValuesIn(kProcAmpCases), CaseName());

TEST_F(CapturePropertiesTest, SharpnessTakesValuesBeyondItsAdvertisedRange) {
  // Sharpness advertises 0 to 100, yet 500 is stored and reaches the decoder; only the 10,000
  // limit from the parameterized test applies to it.
  OpenDefault();
  EXPECT_EQ(ProcAmp(KSPROPERTY_VIDEOPROCAMP_SHARPNESS, KSPROPERTY_TYPE_SET, 500).status,
            STATUS_SUCCESS);
  EXPECT_EQ(Context(*board_).Analog.VideoDecoder->Sharpness(), 500u);
  // Id 5 is not served in this property set and answers STATUS_NOT_FOUND rather than an
  // invalid-parameter status.
  EXPECT_EQ(ProcAmp(5, KSPROPERTY_TYPE_GET, 0).status, STATUS_NOT_FOUND);
}

TEST_F(CapturePropertiesTest, DecoderCapsStandardAndStatus) {
  OpenDefault();
  Answer caps = Send(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_CAPS,
                     KSPROPERTY_TYPE_GET, Bytes(16, 0), kVideoDecoderCapsSize);
  ASSERT_EQ(caps.status, STATUS_SUCCESS);
  EXPECT_EQ(ks::LoadLe32(caps.data, kDecoderCapsStandardsOffset), 0x1FF7F3u);
  EXPECT_EQ(ks::LoadLe32(caps.data, kDecoderCapsCapabilitiesOffset), 4u);
  EXPECT_EQ(ks::LoadLe32(caps.data, kDecoderCapsSettlingTimeOffset), 10u);
  EXPECT_EQ(ks::LoadLe32(caps.data, kDecoderCapsHSyncPerVSyncOffset), 6u);

  Bytes pal(8, 0);
  // 0x10 is the PAL-B bit from the standard-name table, set as the decoder's standard.
  ks::StoreLe32(pal, 0, 0x10);
  EXPECT_EQ(Send(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD,
                 KSPROPERTY_TYPE_SET, pal, kVideoDecoderStandardSize)
                .status,
            STATUS_SUCCESS);
  Answer standard = Send(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STANDARD,
                         KSPROPERTY_TYPE_GET, Bytes(8, 0), kVideoDecoderStandardSize);
  EXPECT_EQ(ks::LoadLe32(standard.data, kDecoderStandardValueOffset), 0x10u);
  Answer status = Send(PROPSETID_VIDCAP_VIDEODECODER, KSPROPERTY_VIDEODECODER_STATUS,
                       KSPROPERTY_TYPE_GET, Bytes(8, 0), kVideoDecoderStatusSize);
  ASSERT_EQ(status.status, STATUS_SUCCESS);
  // 625 lines are expected once PAL-B is set.
  EXPECT_EQ(ks::LoadLe32(status.data, kDecoderStatusLinesOffset), 625u);
  // The lock flag is compared with the decoder's own IsLocked, so the test holds whether or not
  // the simulated signal is locked.
  EXPECT_EQ(ks::LoadLe32(status.data, kDecoderStatusLockedOffset),
            Context(*board_).Analog.VideoDecoder->IsLocked() ? 1u : 0u);
}

// A device-access request that must fail with the given status without any bus or register
// traffic.
struct RefusedCase {
  const char* name;
  std::uint32_t id;
  std::uint32_t flags;
  Bytes fields;
  std::size_t data_size;
  NTSTATUS status;
};

// I2C: port, address, sub-address length, 2 sub-address bytes, data length, 4 data bytes.
// Register: size, address (2), 4 bytes. GPIO: mask (4), 4 levels, count, bank.
const RefusedCase kRefusedCases[] = {
    {"I2cSubAddressOf3",
     kDeviceAccessI2cRead,
     KSPROPERTY_TYPE_GET,
     {2, 0x60, 3, 0, 0, 1, 0, 0, 0, 0},
     10,
     STATUS_INVALID_PARAMETER},
    {"I2cDataOf5",
     kDeviceAccessI2cWrite,
     KSPROPERTY_TYPE_SET,
     {2, 0x60, 1, 0, 0, 5, 1, 2, 3, 4},
     10,
     STATUS_INVALID_PARAMETER},
    {"I2cPort3",
     kDeviceAccessI2cReadAgain,
     KSPROPERTY_TYPE_GET,
     {3, 0x60, 1, 0, 0, 1, 0, 0, 0, 0},
     10,
     STATUS_UNSUCCESSFUL},
    {"I2cShortRequest",
     kDeviceAccessI2cWrite,
     KSPROPERTY_TYPE_SET,
     {2, 0x60, 1, 0, 0, 1, 0, 0, 0},
     10,
     STATUS_BUFFER_TOO_SMALL},
    {"I2cShortData",
     kDeviceAccessI2cRead,
     KSPROPERTY_TYPE_GET,
     {2, 0x60, 1, 0, 0, 1, 0, 0, 0, 0},
     9,
     STATUS_BUFFER_TOO_SMALL},
    {"RegisterSize5",
     kDeviceAccessRegisterRead,
     KSPROPERTY_TYPE_GET,
     {5, 0x74, 0, 0, 0, 0, 0},
     7,
     STATUS_INVALID_PARAMETER},
    {"RegisterShortRequest",
     kDeviceAccessRegisterWrite,
     KSPROPERTY_TYPE_SET,
     {4, 0x74, 0, 0, 0, 0},
     7,
     STATUS_BUFFER_TOO_SMALL},
    {"GpioCount5",
     kDeviceAccessGpioWrite,
     KSPROPERTY_TYPE_SET,
     {0, 0, 0, 0, 0, 0, 0, 0, 5, 0},
     10,
     STATUS_INVALID_PARAMETER},
    {"GpioShortData",
     kDeviceAccessGpioRead,
     KSPROPERTY_TYPE_GET,
     {0, 0, 0, 0, 0, 0, 0, 0, 4, 0},
     4,
     STATUS_BUFFER_TOO_SMALL},
    {"ReservedSetOfZero", kDeviceAccessReservedSet, KSPROPERTY_TYPE_SET, Bytes(8, 0), 24,
     STATUS_INVALID_PARAMETER},
    {"ReservedSetWithoutValue",
     kDeviceAccessReservedSet,
     KSPROPERTY_TYPE_SET,
     {},
     24,
     STATUS_INVALID_PARAMETER},
    {"ReservedQueryOfZero", kDeviceAccessReservedQuery, KSPROPERTY_TYPE_GET, Bytes(8, 0), 16,
     STATUS_INVALID_PARAMETER},
    {"SnapshotOnOtherBoard",
     kDeviceAccessSnapshotButton,
     KSPROPERTY_TYPE_GET,
     {},
     12,
     STATUS_UNSUCCESSFUL},
};

// The refused requests cover bad values (sub-address length 3, data length 5, register size 5,
// GPIO count 5), short fields or buffers (one byte short gives STATUS_BUFFER_TOO_SMALL), I2C port
// 3, zero reserved values, and the snapshot query on the default board.
class RefusedRequestTest : public CapturePropertiesTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedRequestTest, FailsBeforeAnyTransfer) {
  const RefusedCase& c = GetParam();
  OpenDefault();
  // The trace is cleared after opening, so any line left can only come from the refused request.
  ClearTrace();
  const Answer answer = Send(PROPSETID_DeviceAccess, c.id, c.flags, c.fields, c.data_size);
  EXPECT_EQ(answer.status, c.status);
  EXPECT_TRUE(Trace().empty()) << board_->bridge->trace().Text();
}

INSTANTIATE_TEST_SUITE_P(DeviceAccess, RefusedRequestTest, ::testing::ValuesIn(kRefusedCases),
                         CaseName());

// A device-access request that must succeed, with the exact trace lines it causes and the byte
// count it reports.
struct AcceptedCase {
  const char* name;
  std::uint32_t id;
  std::uint32_t flags;
  Bytes fields;
  std::size_t data_size;
  Lines trace;
  std::size_t returned;
};

// RegisterWrite: size 2, address bytes 18 00 give 0x018, and bytes 34 12 give 0x1234, traced as
// be=0x3. The GPIO mask and levels bytes 01 00 00 80 read as 0x80000001 for bank 1. The reserved
// requests cause no traffic at all, and only the GET reports 40 bytes.
const AcceptedCase kAcceptedCases[] = {
    {"RegisterWrite",
     kDeviceAccessRegisterWrite,
     KSPROPERTY_TYPE_SET,
     {2, 0x18, 0x00, 0x34, 0x12, 0, 0},
     7,
     {"host.w 0x018 = 0x1234 be=0x3"},
     0},
    {"GpioWriteBank1",
     kDeviceAccessGpioWrite,
     KSPROPERTY_TYPE_SET,
     {0x01, 0, 0, 0x80, 0x01, 0, 0, 0x80, 4, 1},
     10,
     {"gpio.w bank=1 dir=0x80000001 val=0x80000001"},
     0},
    {"ReservedSetOfOne",
     kDeviceAccessReservedSet,
     KSPROPERTY_TYPE_SET,
     {1, 0, 0, 0, 0, 0, 0, 0},
     24,
     {},
     0},
    {"ReservedGet", kDeviceAccessReservedGet, KSPROPERTY_TYPE_GET, Bytes(16, 0), 40, {}, 40},
};

class AcceptedRequestTest : public CapturePropertiesTest,
                            public ::testing::WithParamInterface<AcceptedCase> {};

TEST_P(AcceptedRequestTest, SendsExactlyTheRequest) {
  const AcceptedCase& c = GetParam();
  OpenDefault();
  ClearTrace();
  const Answer answer = Send(PROPSETID_DeviceAccess, c.id, c.flags, c.fields, c.data_size);
  EXPECT_EQ(answer.status, STATUS_SUCCESS);
  EXPECT_EQ(answer.returned, c.returned);
  EXPECT_EQ(Trace(), c.trace);
}

INSTANTIATE_TEST_SUITE_P(DeviceAccess, AcceptedRequestTest, ::testing::ValuesIn(kAcceptedCases),
                         CaseName());

TEST_F(CapturePropertiesTest, RegisterReadReturnsTheBytesAtOffset3) {
  OpenDefault();
  // The register is preset so the read has a known value. The reply echoes size and address in
  // bytes 0 to 2 and holds the value from byte 3, 7 bytes in all.
  board_->bridge->host_registers().Poke(0x018, 0x12345678);
  const Answer answer = Send(PROPSETID_DeviceAccess, kDeviceAccessRegisterRead, KSPROPERTY_TYPE_GET,
                             {4, 0x18, 0x00, 0, 0, 0, 0}, 7);
  ASSERT_EQ(answer.status, STATUS_SUCCESS);
  EXPECT_EQ(answer.returned, 7u);
  EXPECT_EQ(ks::LoadLe32(answer.data, 3), 0x12345678u);
}

TEST_F(CapturePropertiesTest, TunerAddressIsBracketedAndLeavesTheProgrammingBitSet) {
  OpenDefault();
  // Bit 0 of 0x074 starts set, so the test can see it cleared and restored.
  board_->bridge->host_registers().Poke(0x074, 1);
  ClearTrace();
  // Nothing answers at 0x50 on this board: the bit is set again after a failed transfer too.
  EXPECT_EQ(Send(PROPSETID_DeviceAccess, kDeviceAccessI2cWrite, KSPROPERTY_TYPE_SET,
                 {2, 0x50, 1, 0x0A, 0, 1, 0x5A, 0, 0, 0}, 10)
                .status,
            STATUS_UNSUCCESSFUL);
  const Lines lines = Trace();
  // At least five lines means two bracket lines on each side and at least one transfer between
  // them.
  ASSERT_GE(lines.size(), 5u) << board_->bridge->trace().Text();
  const Lines bracket = {lines[0], lines[1], lines[lines.size() - 2], lines.back()};
  const Lines expected = {"host.r 0x074 -> 0x00000001", "host.w 0x074 = 0x00000000",
                          "host.r 0x074 -> 0x00000000", "host.w 0x074 = 0x00000001"};
  EXPECT_EQ(bracket, expected);
  // Every line between the brackets must be the same I2C write to 0x50, with sub-address 0A and
  // data 5A.
  for (std::size_t i = 2; i + 2 < lines.size(); ++i) {
    EXPECT_EQ(lines[i].rfind("i2c.w port=2 addr=0x50 sub=[0A] [5A]", 0), 0u) << lines[i];
  }
  // After the failed transfer the hardware bit is back at 1, not just the traced write.
  EXPECT_EQ(board_->bridge->host_registers().Peek(0x074) & 1u, 1u);
}

TEST_F(CapturePropertiesTest, I2cSpeedIsReadAndSetWithoutTouchingTheProfile) {
  OpenDefault();
  // Speed 2 is set and read back through the filter. The profile's DriverData key must still lack
  // I2CSpeed, so the set does not persist.
  EXPECT_EQ(
      Send(PROPSETID_DeviceAccess, kDeviceAccessSetI2cSpeed, KSPROPERTY_TYPE_SET, {2}, 1).status,
      STATUS_SUCCESS);
  const Answer speed =
      Send(PROPSETID_DeviceAccess, kDeviceAccessGetI2cSpeed, KSPROPERTY_TYPE_GET, {}, 1);
  ASSERT_EQ(speed.status, STATUS_SUCCESS);
  EXPECT_EQ(speed.data[0], 2u);
  RegValue value;
  EXPECT_NE(Registry::System().QueryValue(board_->driver_key + "\\DriverData", "I2CSpeed", &value),
            STATUS_SUCCESS);
}

TEST_F(CapturePropertiesTest, DriverVersionAndEncoderFitting) {
  OpenDefault();
  const Answer version =
      Send(PROPSETID_DriverVersion, 0, KSPROPERTY_TYPE_GET, {}, kDriverVersionSize);
  ASSERT_EQ(version.status, STATUS_SUCCESS);
  // The reply is 20 bytes: four little-endian 32-bit values at 0, 4, 8 and 12, then the audio
  // decoder's 16-bit program version at 16, low byte first.
  EXPECT_EQ(version.returned, 20u);
  const std::uint32_t expected[] = {6, 0, 111, 16};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(ks::LoadLe32(version.data, 4 * i), expected[i]);
  const std::uint16_t program = Context(*board_).Analog.AudioDecoder->ProgramVersion();
  EXPECT_EQ(version.data[16] | version.data[17] << 8, program);
  // The last two bytes are not written.
  EXPECT_EQ(version.data[18], 0xEE);
  EXPECT_EQ(version.data[19], 0xEE);

  // A one-byte reply that must equal the board context's SoftwareEncoder value.
  const Answer encoder = Send(PROPSETID_SoftwareEncoder, 0, KSPROPERTY_TYPE_GET, {}, 1);
  ASSERT_EQ(encoder.status, STATUS_SUCCESS);
  EXPECT_EQ(encoder.data[0], Context(*board_).Board.SoftwareEncoder);
}

struct SnapshotCase {
  const char* name;
  std::uint32_t pin;  // 0: "QUIKSNAPGPIOPin" absent (255)
  bool pressed;
  std::uint32_t combination, code;  // 0: absent
};

// Pin 7 is checked both pressed and released with a hot-key combination and code set. The third
// case leaves all three values out, so pin 31 is read and both combination and code are expected
// as 0.
const SnapshotCase kSnapshotCases[] = {
    {"Pin7Pressed", 7, true, 3, 0x2C},
    {"Pin7Released", 7, false, 3, 0x2C},
    {"NoPinReadsPin31", 0, true, 0, 0},
};

class SnapshotTest : public CapturePropertiesTest,
                     public ::testing::WithParamInterface<SnapshotCase> {};

TEST_P(SnapshotTest, ReportsPinLowAsPressedAndLeavesThePinAnInput) {
  const SnapshotCase& c = GetParam();
  Board& board = AddBoard();
  // The profile values are written before Open, so they are in place when Plug runs.
  SetProfileValue(board, "BoardType", 12);
  if (c.pin != 0) SetProfileValue(board, "QUIKSNAPGPIOPin", c.pin);
  if (c.combination != 0) SetProfileValue(board, "QUIKSNAPHotKeyCombination", c.combination);
  if (c.code != 0) SetProfileValue(board, "QUIKSNAPHotKeyCode", c.code);
  Open(board);
  // Mirrors the case's rule that a missing pin value means pin 31; the bit below is the pin's GPIO
  // mask.
  const std::uint32_t pin = c.pin != 0 ? c.pin : 31;
  const std::uint32_t bit = 1u << pin;
  // Only this pin's input level is driven: low when pressed, high when released.
  board.bridge->gpio().SetInputLevels(bit, c.pressed ? 0 : bit);

  const Answer answer =
      Send(PROPSETID_DeviceAccess, kDeviceAccessSnapshotButton, KSPROPERTY_TYPE_GET, {}, 12);
  ASSERT_EQ(answer.status, STATUS_SUCCESS);
  EXPECT_EQ(answer.returned, 12u);
  // A low pin must read as pressed (1) and a high pin as released (0), with the combination and
  // code from the profile or 0 when absent.
  EXPECT_EQ(ks::LoadLe32(answer.data, kSnapshotPressedOffset), c.pressed ? 1u : 0u);
  EXPECT_EQ(ks::LoadLe32(answer.data, kSnapshotCombinationOffset), c.combination);
  EXPECT_EQ(ks::LoadLe32(answer.data, kSnapshotCodeOffset), c.code);
  GpioPins& pins = *Context(board).I2c.GpioPins;
  EXPECT_EQ(pins.IsOutput(pin), 0u);
  // The next shadow write keeps the pin an input.
  pins.SetLevel(2, true);
  EXPECT_EQ(board.bridge->gpio().directions() & bit, 0u);
}

INSTANTIATE_TEST_SUITE_P(Boards, SnapshotTest, ::testing::ValuesIn(kSnapshotCases), CaseName());

}  // namespace
}  // namespace tvb::testing
