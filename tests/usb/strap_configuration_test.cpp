// Strap record selection on both bridge generations and the stream-to-interface answers.
#include "usb/strap_configuration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "tests/usb/transport_fixture.h"
#include "usb/control_channel.h"

namespace tvb {
namespace {

using Stream = StrapConfiguration::Stream;

// The two bridge generations as the revision word sees them.
constexpr RevisionWord kRevision0{0};
constexpr RevisionWord kLater{0x0100};
// Source value meaning a stream has no source.
constexpr std::uint32_t kNo = StrapConfiguration::kNoSource;

// Reduces an optional entry to its index so it compares with plain numbers in the tables.
std::optional<std::uint32_t> Entry(std::optional<InterfaceEntry> entry) {
  if (!entry) return std::nullopt;
  return entry->index;
}

// Uses EXPECT rather than ASSERT, so a failed choice is reported with its strap in hex and the
// object is still returned for the later checks.
StrapConfiguration Chosen(std::uint32_t strap, RevisionWord revision) {
  StrapConfiguration strap_configuration;
  EXPECT_EQ(strap_configuration.ChooseFromStrap(strap, revision), STATUS_SUCCESS)
      << std::hex << strap;
  return strap_configuration;
}

// --- Selection -------------------------------------------------------------------------

struct Revision0Case {
  // Bit 0 is the speed: the tests expect record().speed to equal it.
  std::uint32_t strap;  // bit 0 clear; each case also runs with bit 0 set
  std::uint8_t record;
};

// Every listed value, and unlisted ones that fall back to record 6.
constexpr Revision0Case kRevision0Cases[] = {
    {0x04, 0},
    {0x06, 1},
    {0x80, 2},
    {0x84, 3},
    {0xBE, 4},
    {0x82, 5},
    {0xE0, 7},
    {0xF0, 8},
    {0xC8, 9},
    {0xD8, 9},
    {0xE8, 10},
    {0xF8, 11},
    {0xCC, 12},
    {0xDC, 12},
    {0xE4, 13},
    {0xF4, 14},
    {0xEC, 15},
    {0xFC, 16},
    {0xFE, 16},
    {0x00, 6},
    {0x02, 6},
    {0x40, 6},
    {0x44, 6},
    {0x86, 6},
    {0xC0, 6},
    {0xBC, 6},
    // Only the low byte counts.
    {0x12345604, 0},
    {0xFFFFFF00, 6},
};

// Each listed value is tried with bit 0 clear and set; the record number must not change with
// speed.
TEST(StrapSelection, Revision0EveryValueWithBothSpeeds) {
  for (const Revision0Case& c : kRevision0Cases) {
    for (std::uint32_t speed : {0u, 1u}) {
      const StrapConfiguration strap = Chosen(c.strap | speed, kRevision0);
      EXPECT_EQ(strap.RecordNumber(), c.record) << std::hex << (c.strap | speed);
      EXPECT_EQ(strap.record().speed, speed) << std::hex << (c.strap | speed);
    }
  }
}

struct LaterCase {
  std::uint32_t strap;  // bit 0 clear; each case also runs with bit 0 set
  std::uint8_t record;
  // Expected sources; kNo means the stream has no source.
  std::uint32_t ts1;
  std::uint32_t ts2;
  std::uint32_t analog;
};

// 0x3C, 0x66, 0xFA and 0xAB00B6 give records 0, 6, 7 and 4 with extra bits set, showing those bits
// are ignored.
constexpr LaterCase kLaterCases[] = {
    {0x04, 0, 0x10, kNo, kNo},
    {0x06, 1, 0x10, 0x10, kNo},
    {0x80, 2, kNo, kNo, 0},
    {0x82, 5, kNo, 0x10, 0},
    {0x84, 3, 0x10, kNo, 0},
    {0x86, 4, 0x10, 0x10, 0},
    {0x44, 6, 0x10, kNo, kNo},
    {0xC0, 7, kNo, kNo, 0x2},
    {0xC4, 8, 0x10, kNo, 0xE},
    // Bits outside the masks do not matter.
    {0x3C, 0, 0x10, kNo, kNo},
    {0x66, 6, 0x10, kNo, kNo},
    {0xFA, 7, kNo, kNo, 0x2},
    {0xAB00B6, 4, 0x10, 0x10, 0},
};

// Besides the record and speed, each case checks the TS1, TS2 and analog sources the record
// carries.
TEST(StrapSelection, LaterPartsEveryValueWithSourceChanges) {
  for (const LaterCase& c : kLaterCases) {
    for (std::uint32_t speed : {0u, 1u}) {
      const StrapConfiguration strap = Chosen(c.strap | speed, kLater);
      const StrapConfiguration::Record& record = strap.record();
      EXPECT_EQ(record.number, c.record) << std::hex << (c.strap | speed);
      EXPECT_EQ(record.speed, speed) << std::hex << (c.strap | speed);
      EXPECT_EQ(record.ts1_source, c.ts1) << std::hex << (c.strap | speed);
      EXPECT_EQ(record.ts2_source, c.ts2) << std::hex << (c.strap | speed);
      EXPECT_EQ(record.analog_source, c.analog) << std::hex << (c.strap | speed);
    }
  }
}

// Later parts have no fallback record. These values, including 0x40 and 0x00 that revision 0 maps
// to record 6, fail and leave no record.
TEST(StrapSelection, LaterPartsFailOnUnmatchedValues) {
  for (std::uint32_t strap : {0x41u, 0x40u, 0x00u, 0x01u, 0x02u, 0x03u, 0x38u, 0x7Bu}) {
    StrapConfiguration strap_configuration;
    EXPECT_EQ(strap_configuration.ChooseFromStrap(strap, kLater), STATUS_UNSUCCESSFUL)
        << std::hex << strap;
    EXPECT_FALSE(strap_configuration.HasRecord()) << std::hex << strap;
  }
}

// A failed choice clears the record chosen before rather than keeping it.
TEST(StrapSelection, FailedChoiceForgetsTheEarlierRecord) {
  StrapConfiguration strap;
  ASSERT_EQ(strap.ChooseFromStrap(0x04, kLater), STATUS_SUCCESS);
  EXPECT_EQ(strap.ChooseFromStrap(0x41, kLater), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(strap.HasRecord());
}

// 0x87 is 0x86 with the speed bit set, so the same record 4 is chosen at high speed.
TEST(StrapSelection, LaterPart0x87IsRecord4AtHighSpeed) {
  const StrapConfiguration strap = Chosen(0x87, kLater);
  EXPECT_EQ(strap.RecordNumber(), 4);
  EXPECT_EQ(strap.record().ts1_source, 16u);
  EXPECT_EQ(strap.record().ts2_source, 16u);
  EXPECT_EQ(strap.record().analog_source, 0u);
  EXPECT_TRUE(strap.HighSpeed());
}

// 0xE1 is 0xE0 plus the speed bit: record 7 at speed 1.
TEST(StrapSelection, Revision0E1IsRecord7AtHighSpeed) {
  const StrapConfiguration strap = Chosen(0xE1, kRevision0);
  EXPECT_EQ(strap.RecordNumber(), 7);
  EXPECT_EQ(strap.record().speed, 1);
}

// The choice at start reads the strap from host register 0x00, all four bytes.
class StrapChoice : public testing::TransportFixture {};

TEST_F(StrapChoice, ReadsHostRegister0) {
  Started(0x0100);
  // The first of the four bytes read, 0x87, is the strap byte, which selects record 4 at high
  // speed as in the ChooseFromStrap case above.
  device_->vendor_in_data = {0x87, 0x00, 0x00, 0x00};
  ControlChannel channel(*transport_);
  StrapConfiguration strap;
  ASSERT_EQ(strap.Choose(channel, transport_->RevisionWord()), STATUS_SUCCESS);
  EXPECT_EQ(strap.RecordNumber(), 4);
  EXPECT_TRUE(strap.HighSpeed());
  const std::vector<testing::FakeUsbDevice::Request> requests = device_->Requests();
  // Exactly one request is expected: the four-byte vendor IN read of host register 0x00 with
  // request code 13.
  ASSERT_EQ(requests.size(), 1u);
  const usbstack::Urb& urb = requests[0].urb;
  EXPECT_EQ(urb.header.function, usbstack::UrbFunction::kVendorDevice);
  EXPECT_EQ(urb.request, 13);
  EXPECT_EQ(urb.value, 0xF);  // all four byte enables
  EXPECT_EQ(urb.index, 0x00);
  EXPECT_EQ(urb.transfer_buffer_length, 4u);
  EXPECT_NE(urb.transfer_flags & usbstack::kTransferDirectionIn, 0u);
}

TEST_F(StrapChoice, FailedReadIsReturnedWithoutARecord) {
  Started(0x0000);
  // The vendor read is made to fail; Choose must return that status unchanged and keep no record.
  Fail(usbstack::UrbFunction::kVendorDevice, STATUS_DEVICE_DATA_ERROR);
  ControlChannel channel(*transport_);
  StrapConfiguration strap;
  EXPECT_EQ(strap.Choose(channel, transport_->RevisionWord()), STATUS_DEVICE_DATA_ERROR);
  EXPECT_FALSE(strap.HasRecord());
}

// --- Record contents ---------------------------------------------------------------------

// The streaming code reads the record copy as bytes: high-speed set i from byte 21 + 9 i,
// full-speed set i from byte 48 + 9 i, and within a set video at offset 5.
TEST(StrapRecord, ByteImageOfTheRecordCopy) {
  // 0xED is 0xEC with the speed bit set.
  const StrapConfiguration strap = Chosen(0xED, kRevision0);  // record 15 at high speed
  std::uint8_t bytes[sizeof(StrapConfiguration::Record)];
  // Copying the record out checks its layout byte by byte; the source fields are 4-byte
  // little-endian values at offsets 4, 8 and 12.
  std::memcpy(bytes, &strap.record(), sizeof bytes);
  EXPECT_EQ(sizeof bytes, 76u);
  EXPECT_EQ(bytes[0], 15);              // record number
  EXPECT_EQ(bytes[1], 1);               // power type
  EXPECT_EQ(bytes[2], 1);               // speed
  EXPECT_EQ(bytes[3], 0xB);             // mode bits
  EXPECT_EQ(bytes[4], 0x10);            // TS1 source, least significant byte first
  EXPECT_EQ(bytes[8], 0xFF);            // TS2 source: none
  EXPECT_EQ(bytes[12], 0x2);            // analog source
  EXPECT_EQ(bytes[16], 0);              // digital configuration
  EXPECT_EQ(bytes[17], 1);              // analog configuration
  EXPECT_EQ(bytes[18], 0xFF);           // tuner configuration: none
  EXPECT_EQ(bytes[19], 2);              // external configuration
  EXPECT_EQ(bytes[20], 3);              // configuration count
  // Three 9-byte sets per speed fit between offsets 21 and 48, since 21 + 3 × 9 = 48.
  EXPECT_EQ(bytes[21 + 9 * 2], 2);      // high-speed set 2: its configuration
  // Entry 4 here matches the VBI answer AlternateSettingEntry gives below for set 2 of this
  // record.
  EXPECT_EQ(bytes[21 + 9 * 2 + 6], 4);  // ... its VBI entry
  // Video entry 3 of full-speed set 1 matches the answer below for 0xEC set 1; the VBI byte after
  // it is absent.
  EXPECT_EQ(bytes[48 + 9 * 1 + 5], 3);  // full-speed set 1: video entry
  EXPECT_EQ(bytes[48 + 9 * 1 + 6], 0xFF);
}

TEST(StrapRecord, Revision0Record14FullSpeedSet0AsListed) {
  const StrapConfiguration strap = Chosen(0xF4, kRevision0);
  // An InterfaceSet is nine bytes in record order, with 255 marking an absent entry.
  const InterfaceSet expected{0, 1, 0, 255, 255, 255, 255, 255, 2};
  EXPECT_EQ(strap.record().full_speed[0], expected);
}

TEST(StrapRecord, LaterPartsHaveOneConfiguration) {
  const StrapConfiguration strap = Chosen(0xC4, kLater);  // record 8
  const StrapConfiguration::Record& record = strap.record();
  EXPECT_EQ(record.power_type, 1);
  EXPECT_EQ(record.mode_bits, 0xF);
  EXPECT_EQ(record.configuration_count, 1);
  EXPECT_EQ(record.digital_configuration, 0);
  EXPECT_EQ(record.external_configuration, 0);
  EXPECT_EQ(record.high_speed[0], (InterfaceSet{0, 0, 1, 255, 2, 3, 4, 5, 255}));
  EXPECT_EQ(record.full_speed[0], (InterfaceSet{0, 0, 1, 255, 2, 3, 255, 255, 255}));
  // Sets beyond configuration_count equal a default InterfaceSet.
  EXPECT_EQ(record.high_speed[1], InterfaceSet{});
  EXPECT_EQ(record.full_speed[2], InterfaceSet{});
}

TEST(StrapRecord, Ts1SourceFromTheBoardProfile) {
  StrapConfiguration strap = Chosen(0x04, kLater);
  ASSERT_TRUE(strap.StreamExists(Stream::kTs1));
  // The board profile can override the TS1 source; setting it to kNo makes TS1 stop existing.
  strap.SetTs1Source(32);
  EXPECT_EQ(strap.record().ts1_source, 32u);
  strap.SetTs1Source(kNo);
  EXPECT_FALSE(strap.StreamExists(Stream::kTs1));
}

// --- Configuration per input type ------------------------------------------------------------

struct InputCase {
  std::uint32_t input_type;
  std::uint32_t current;
  // The configuration to switch to, or nullopt when none is named.
  std::optional<std::uint8_t> target;
};

TEST(StrapConfigurationForInput, Revision0Record15) {
  // Digital 0, analog 1, tuner none, external 2.
  const StrapConfiguration strap = Chosen(0xEC, kRevision0);
  // Input 7 gives 2 from current configuration 255 but nullopt from 2, where the record already
  // is. Input 11 moves only from 2, to 0.
  const InputCase cases[] = {
      {0, 0, 2},
      {2, 0, 2},
      {6, 1, 2},
      {7, 255, 2},
      {7, 2, std::nullopt},
      {1, 0, std::nullopt},
      {5, 0, std::nullopt},
      {9, 0, std::nullopt},
      {11, 2, 0},
      {11, 0, std::nullopt},
      {3, 0, std::nullopt},
      {4, 0, std::nullopt},
      {8, 0, std::nullopt},
      {10, 0, std::nullopt},
      {255, 0, std::nullopt},
  };
  for (const InputCase& c : cases) {
    EXPECT_EQ(strap.ConfigurationForInput(c.input_type, c.current), c.target)
        << "input " << c.input_type << " current " << c.current;
  }
}

TEST(StrapConfigurationForInput, Revision0Record16TunerAndDigitalAbsentOnRecord9) {
  const StrapConfiguration record16 = Chosen(0xFC, kRevision0);
  // Record 16 names configuration 1 for inputs 1 and 9.
  EXPECT_EQ(record16.ConfigurationForInput(1, 0), 1);
  EXPECT_EQ(record16.ConfigurationForInput(9, 2), 1);
  const StrapConfiguration record9 = Chosen(0xC8, kRevision0);  // external only
  // Record 9 has only an external configuration, so input 11 has no target while input 0 goes to
  // 0.
  EXPECT_EQ(record9.ConfigurationForInput(11, 255), std::nullopt);
  EXPECT_EQ(record9.ConfigurationForInput(0, 255), 0);
}

// --- Interface entries -------------------------------------------------------------------

TEST(StrapEntries, EngineOfRevision0Record10UsesSet1) {
  // 0xE9 is record 10 at high speed. With embedded audio the audio entry becomes 5, the same entry
  // as ancillary data.
  const StrapConfiguration strap = Chosen(0xE9, kRevision0);  // record 10, high speed
  ASSERT_EQ(strap.RecordNumber(), 10);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kVideo, false)), 3u);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kAudio, false)), 2u);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kAudio, true)), 5u);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kVbi, false)), 4u);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kAncillary, false)), 5u);
  EXPECT_EQ(strap.EngineEntry(Stream::kTs1, false), std::nullopt);
}

TEST(StrapEntries, EngineReadsHighSpeedSetsAtFullSpeedToo) {
  // Record 3 chosen at full speed still returns engine entries; TS2 has none.
  const StrapConfiguration strap = Chosen(0x84, kRevision0);  // record 3, full speed
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kVbi, false)), 5u);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kVideo, false)), 4u);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kTs1, false)), 2u);
  EXPECT_EQ(strap.EngineEntry(Stream::kTs2, false), std::nullopt);
}

TEST(StrapEntries, FullAnalogVideoIsUsbInterface4OnBothGenerations) {
  const StrapConfiguration revision0 = Chosen(0x85, kRevision0);  // record 3
  const StrapConfiguration later = Chosen(0x85, kLater);          // record 3
  // Revision 0 names entry 4 and the later part entry 3. Both map to USB interface 4, because
  // later parts number interfaces from 1.
  const InterfaceEntry entry0 = *revision0.EngineEntry(Stream::kVideo, false);
  const InterfaceEntry entry1 = *later.EngineEntry(Stream::kVideo, false);
  EXPECT_EQ(entry0.index, 4u);
  EXPECT_EQ(entry1.index, 3u);
  EXPECT_EQ(kRevision0.InterfaceNumberOf(entry0), 4u);
  EXPECT_EQ(kLater.InterfaceNumberOf(entry1), 4u);
}

TEST(StrapEntries, EngineHasNoTs2InSet1) {
  // Record 12 streams from set 1 (power type 1, two configurations).
  const StrapConfiguration strap = Chosen(0xCD, kRevision0);
  EXPECT_EQ(strap.EngineEntry(Stream::kTs2, false), std::nullopt);
  EXPECT_EQ(Entry(strap.EngineEntry(Stream::kVideo, false)), 3u);
  // A single-configuration part streams TS2 from set 0.
  const StrapConfiguration record4 = Chosen(0x87, kLater);
  // Record 4 on a later part streams TS2 from entry 2.
  EXPECT_EQ(Entry(record4.EngineEntry(Stream::kTs2, false)), 2u);
}

// Expected entry of one stream in one set, with or without embedded audio.
struct AlternateCase {
  std::uint32_t strap;
  std::uint32_t set;
  Stream stream;
  bool embedded_audio;
  std::optional<std::uint32_t> entry;
};

TEST(StrapEntries, AlternateSettingEntriesBySetAndSpeed) {
  // Sets 3 and 255 lie past the record's three configurations and give nullopt. 0xF4 and 0xF5
  // differ only in the speed bit, yet give TS1 entries 0 and 2.
  const AlternateCase cases[] = {
      // Record 15 at high speed: set 0 digital, sets 1 and 2 analog.
      {0xED, 0, Stream::kTs1, false, 2},
      {0xED, 0, Stream::kVideo, false, std::nullopt},
      {0xED, 1, Stream::kVideo, false, 3},
      {0xED, 2, Stream::kVbi, false, 4},
      {0xED, 2, Stream::kAudio, true, 5},
      {0xED, 3, Stream::kVideo, false, std::nullopt},
      {0xED, 255, Stream::kVideo, false, std::nullopt},
      // The same record at full speed: no VBI or ancillary interface, audio stays audio.
      {0xEC, 1, Stream::kVideo, false, 3},
      {0xEC, 2, Stream::kVbi, false, std::nullopt},
      {0xEC, 2, Stream::kAncillary, false, std::nullopt},
      {0xEC, 1, Stream::kAudio, true, 2},
      // Revision-0 record 14 at full speed uses its own set 0.
      {0xF4, 0, Stream::kTs1, false, 0},
      {0xF5, 0, Stream::kTs1, false, 2},
      // Later part record 4.
      {0x86, 0, Stream::kTs2, false, 2},
      {0x87, 0, Stream::kAncillary, false, 6},
      {0x86, 0, Stream::kAncillary, false, std::nullopt},
  };
  for (const AlternateCase& c : cases) {
    // Only 0x86 and 0x87 are later-part cases; every other strap here is read as revision 0.
    const RevisionWord revision = c.strap == 0x86 || c.strap == 0x87 ? kLater : kRevision0;
    const StrapConfiguration strap = Chosen(c.strap, revision);
    EXPECT_EQ(Entry(strap.AlternateSettingEntry(c.stream, c.set, c.embedded_audio)), c.entry)
        << std::hex << c.strap << " set " << c.set << " stream " << static_cast<int>(c.stream);
  }
}

// --- Streams that exist ------------------------------------------------------------------

struct ExistCase {
  std::uint32_t strap;
  RevisionWord revision;
  // Expected StreamExists answers for each of the six streams.
  bool video, audio, vbi, ancillary, ts1, ts2;
};

TEST(StrapStreams, WhichStreamsExist) {
  // 0x80 and 0x81 are the same record 2: VBI and ancillary data exist only at high speed, while
  // video and audio exist at both.
  const ExistCase cases[] = {
      {0x04, kLater, false, false, false, false, true, false},      // record 0
      {0x06, kLater, false, false, false, false, true, true},       // record 1, TS2 source 16
      {0x80, kLater, true, true, false, false, false, false},       // record 2, full speed
      {0x81, kLater, true, true, true, true, false, false},         // record 2, high speed
      {0x87, kLater, true, true, true, true, true, true},           // record 4
      {0x83, kLater, true, true, true, true, false, true},          // record 5
      {0xBF, kRevision0, true, true, true, true, true, true},       // record 4 (sources 0xFE)
      {0xCD, kRevision0, true, true, true, true, true, false},      // record 12
      {0x05, kRevision0, false, false, false, false, true, false},  // record 0
  };
  for (const ExistCase& c : cases) {
    const StrapConfiguration strap = Chosen(c.strap, c.revision);
    EXPECT_EQ(strap.StreamExists(Stream::kVideo), c.video) << std::hex << c.strap;
    EXPECT_EQ(strap.StreamExists(Stream::kAudio), c.audio) << std::hex << c.strap;
    EXPECT_EQ(strap.StreamExists(Stream::kVbi), c.vbi) << std::hex << c.strap;
    EXPECT_EQ(strap.StreamExists(Stream::kAncillary), c.ancillary) << std::hex << c.strap;
    EXPECT_EQ(strap.StreamExists(Stream::kTs1), c.ts1) << std::hex << c.strap;
    EXPECT_EQ(strap.StreamExists(Stream::kTs2), c.ts2) << std::hex << c.strap;
  }
}

}  // namespace
}  // namespace tvb
