// The stream engine against the virtual bridge: construction from the strap record, the
// configure step's register writes, the transfer pool and its worker, error handling on the
// stream, Start and Stop, allocation failures and the encoder firmware transfer.
#include "streaming/stream_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "bridge/sleep_ms.h"
#include "platform/kernel/pool.h"
#include "sim/board_layouts.h"
#include "sim/counter_source.h"
#include "sim/fault_plan.h"
#include "sim/stream_sink.h"
#include "sim/virtual_bridge.h"
#include "tests/streaming/recording_frame_pin.h"
#include "usb/control_channel.h"
#include "usb/strap_configuration.h"
#include "usb/usb_transport.h"

namespace tvb::testing {
namespace {

using Lines = std::vector<std::string>;

// Interface entries and endpoints of the default board (strap 0x85, record 3, high speed).
constexpr std::uint8_t kTs1Entry = 1;
constexpr std::uint8_t kAudioEntry = 2;
constexpr std::uint8_t kVideoEntry = 3;
constexpr std::uint8_t kVbiEntry = 4;
constexpr std::uint8_t kHancEntry = 5;
// Endpoint addresses with the high bit set are IN endpoints under USB addressing; the OUT endpoint
// used later for firmware is 0x04.
constexpr std::uint8_t kTs1Endpoint = 0x86;
constexpr std::uint8_t kAudioEndpoint = 0x83;
constexpr std::uint8_t kVideoEndpoint = 0x82;
constexpr std::uint8_t kVbiEndpoint = 0x84;
constexpr std::uint8_t kHancEndpoint = 0x85;

// Each test gets its own virtual bridge, transport, control channel, strap record and at most one
// engine.
class StreamEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { Plug(sim::DefaultBoard()); }
  // Drops the engine while the bridge, transport and channel it refers to still exist.
  void TearDown() override { engine_.reset(); }

  // The reset order frees dependents first: the engine refers to the channel, transport and strap,
  // and the channel refers to the transport. The bridge is replaced only after its users are gone.
  void Plug(sim::BoardDescription board) {
    engine_.reset();
    channel_.reset();
    transport_.reset();
    bridge_ = std::make_unique<sim::VirtualBridge>(std::move(board));
    transport_ = std::make_unique<UsbTransport>(*bridge_, 0);
    ASSERT_EQ(transport_->Start(), STATUS_SUCCESS);
    channel_ = std::make_unique<ControlChannel>(*transport_);
    // The strap record is chosen over the control channel using the part's revision. A TS1 source
    // of 16 is the default; the configure cases show 16, 32 and 0 producing different register
    // writes.
    ASSERT_EQ(strap_.Choose(*channel_, transport_->RevisionWord()), STATUS_SUCCESS);
    strap_.SetTs1Source(16);
    // The test thread takes part in virtual time from its first wait on: until then the bus
    // could run ahead while the test is busy.
    Run(1);
    // Plug's own traffic (transport start, strap choice, the first wait) is cleared, so each test
    // sees only what it causes.
    bridge_->trace().Clear();
  }
  StreamEngine& Make(std::uint8_t kind) {
    // Replaces any earlier engine. The reference stays valid until the next Make, Plug or
    // TearDown.
    engine_ = std::make_unique<StreamEngine>(kind, *transport_, *channel_, strap_);
    return *engine_;
  }
  // Bandwidth on an isochronous interface, with the request forgotten.
  void Select(std::uint8_t entry, std::uint8_t setting) {
    ASSERT_EQ(transport_->SelectAlternateSetting(InterfaceEntry{entry}, setting), STATUS_SUCCESS);
    bridge_->trace().Clear();
  }
  sim::CounterSource& Source(std::uint8_t endpoint, std::vector<std::size_t> pattern = {}) {
    // The bridge owns the source. Going by the cases, the pattern lists the lengths sent in turn:
    // {0} keeps every completion empty, and an empty pattern fills each transfer.
    return bridge_->streams().AttachSource(
        endpoint, std::make_unique<sim::CounterSource>(std::move(pattern)));
  }
  // Register traffic appears as "host.r" (read, with the value returned) and "host.w" (write)
  // lines; HostTrace keeps only those.
  Lines Trace() const { return bridge_->trace().LinesExcept({"sleep"}); }
  Lines HostTrace() const { return bridge_->trace().LinesStartingWith("host."); }
  // Lets the bus run for `ms` of virtual time.
  void Run(std::uint32_t ms) { SleepMs(ms); }

  std::unique_ptr<sim::VirtualBridge> bridge_;
  std::unique_ptr<UsbTransport> transport_;
  std::unique_ptr<ControlChannel> channel_;
  StrapConfiguration strap_;
  std::unique_ptr<StreamEngine> engine_;
};

// Lines of `lines` that start with `prefix`.
std::size_t CountPrefix(const Lines& lines, const std::string& prefix) {
  // rfind(prefix, 0) == 0 is a starts-with test: it looks for a match only at position 0.
  return static_cast<std::size_t>(std::count_if(
      lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The counter bytes 0, 1, ... 255, 0, ... of `count` bytes.
std::vector<std::uint8_t> CounterBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  // The cast wraps the index modulo 256, so 10000 bytes repeat the 0..255 run.
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

// ---------------------------------------------------------------------------------------------
// Construction

struct KindCase {
  const char* name;
  std::uint8_t kind;
  std::uint8_t entry;
  std::uint32_t transfers;
  std::uint32_t enable_bits;
};

class StreamEngineKindTest : public StreamEngineTest,
                             public ::testing::WithParamInterface<KindCase> {};

// Construction alone fixes the entry, pool size and enable bit and starts no worker. Ancillary and
// HANC audio share entry 5 and bit 0x20, and the firmware engine shares VBI's entry and bit.
TEST_P(StreamEngineKindTest, InterfaceTransfersAndEnableBitsFollowTheKind) {
  const KindCase& c = GetParam();
  const StreamEngine& engine = Make(c.kind);
  EXPECT_EQ(engine.Kind(), c.kind);
  EXPECT_EQ(engine.GetInterfaceEntry(), c.entry);
  EXPECT_EQ(engine.TransferCount(), c.transfers);
  EXPECT_EQ(engine.StreamEnableBits(), c.enable_bits);
  EXPECT_FALSE(engine.HasWorker());
}

INSTANTIATE_TEST_SUITE_P(
    DefaultBoard, StreamEngineKindTest,
    ::testing::Values(KindCase{"Video", StreamEngine::kVideo, kVideoEntry, 8, 0x08},
                      KindCase{"Audio", StreamEngine::kAudio, kAudioEntry, 4, 0x04},
                      KindCase{"HancAudio", StreamEngine::kHancAudio, kHancEntry, 4, 0x20},
                      KindCase{"Vbi", StreamEngine::kVbi, kVbiEntry, 2, 0x10},
                      KindCase{"Ancillary", StreamEngine::kAncillary, kHancEntry, 2, 0x20},
                      KindCase{"Ts1", StreamEngine::kTs1, kTs1Entry, 8, 0x01},
                      // Record 3 has no second transport-stream input: the engine has its
                      // transfers, yet no interface until an alternate setting gives one.
                      KindCase{"Ts2", StreamEngine::kTs2, StreamEngine::kNoInterface, 8, 0x02},
                      KindCase{"EncoderFirmware", StreamEngine::kEncoderFirmware, kVbiEntry, 2,
                               0x10}),
    [](const ::testing::TestParamInfo<KindCase>& param) { return param.param.name; });

// A revision-0 part strapped for record 10 switches between two configurations and streams
// from the second interface group, which has no TS2 interface.
TEST_F(StreamEngineTest, Ts2EngineInTheSecondInterfaceGroupHasNoTransfersAndNoWorker) {
  // This test uses a local strap record, separate from the fixture's, chosen from strap 0xE9 at
  // revision 0. Start on the TS2 engine fails before any register access, so HostTrace stays
  // empty.
  StrapConfiguration strap;
  ASSERT_EQ(strap.ChooseFromStrap(0xE9, RevisionWord(0)), STATUS_SUCCESS);
  ASSERT_EQ(strap.RecordNumber(), 10);
  StreamEngine video(StreamEngine::kVideo, *transport_, *channel_, strap);
  EXPECT_EQ(video.GetInterfaceEntry(), 3);  // the video entry of set 1
  StreamEngine ts2(StreamEngine::kTs2, *transport_, *channel_, strap);
  EXPECT_EQ(ts2.GetInterfaceEntry(), StreamEngine::kNoInterface);
  EXPECT_EQ(ts2.TransferCount(), 0u);
  EXPECT_EQ(ts2.StreamEnableBits(), 0x02u);
  EXPECT_EQ(ts2.Start(), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(ts2.HasWorker());
  EXPECT_EQ(ts2.AllocatedTransfers(), 0u);
  EXPECT_TRUE(HostTrace().empty());
}

// ---------------------------------------------------------------------------------------------
// Configure step

struct ConfigureCase {
  const char* name;
  std::uint8_t kind;
  std::uint32_t ts1_source;
  // Exact register lines expected between Start and the end of Stop, with no source attached.
  Lines host;  // from Start to the end of Stop
};

class StreamEngineConfigureTest : public StreamEngineTest,
                                  public ::testing::WithParamInterface<ConfigureCase> {};

TEST_P(StreamEngineConfigureTest, RegisterWritesOfTheKind) {
  const ConfigureCase& c = GetParam();
  // Bandwidth is selected on the isochronous interfaces before the engine exists, so Start finds a
  // streaming pipe for each of these kinds.
  Select(kVideoEntry, 3);
  Select(kAudioEntry, 1);
  Select(kTs1Entry, 4);
  strap_.SetTs1Source(c.ts1_source);
  StreamEngine& engine = Make(c.kind);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  engine.Stop();
  EXPECT_EQ(HostTrace(), c.host);
}

const std::string kClearVideo[] = {"host.r 0x018 -> 0x00000008", "host.w 0x018 = 0x00000000"};

// Every case ends with Stop's read-modify-write that clears the kind's bit in 0x018, after Start
// set it the same way. Most kinds first read-modify-write register 0x004. Serial and parallel TS1
// sources write 0x004, 0x008 and 0x00C outright; audio and an unrecognised TS1 source write
// neither. The firmware kind writes 0x018 and 0x068 directly before toggling its bit 0x10.
INSTANTIATE_TEST_SUITE_P(
    HighSpeed, StreamEngineConfigureTest,
    ::testing::Values(ConfigureCase{"Video",
                                    StreamEngine::kVideo,
                                    16,
                                    {"host.r 0x004 -> 0x00000000", "host.w 0x004 = 0x00000100",
                                     "host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000008",
                                     "host.r 0x018 -> 0x00000008", "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"Vbi",
                                    StreamEngine::kVbi,
                                    16,
                                    {"host.r 0x004 -> 0x00000000", "host.w 0x004 = 0x00000300",
                                     "host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000010",
                                     "host.r 0x018 -> 0x00000010", "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"Ancillary",
                                    StreamEngine::kAncillary,
                                    16,
                                    {"host.r 0x004 -> 0x00000000", "host.w 0x004 = 0x00001300",
                                     "host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000020",
                                     "host.r 0x018 -> 0x00000020", "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"HancAudio",
                                    StreamEngine::kHancAudio,
                                    16,
                                    {"host.r 0x004 -> 0x00000000", "host.w 0x004 = 0x00009300",
                                     "host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000020",
                                     "host.r 0x018 -> 0x00000020", "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"Audio",
                                    StreamEngine::kAudio,
                                    16,
                                    {"host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000004",
                                     "host.r 0x018 -> 0x00000004", "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"Ts1SerialSource",
                                    StreamEngine::kTs1,
                                    16,
                                    {"host.w 0x004 = 0x00000101", "host.w 0x008 = 0x00000010",
                                     "host.w 0x00C = 0x00BC00BC", "host.r 0x018 -> 0x00000000",
                                     "host.w 0x018 = 0x00000001", "host.r 0x018 -> 0x00000001",
                                     "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"Ts1ParallelSource",
                                    StreamEngine::kTs1,
                                    32,
                                    {"host.w 0x004 = 0x00000003", "host.w 0x008 = 0x003BA304",
                                     "host.w 0x00C = 0x08000800", "host.r 0x018 -> 0x00000000",
                                     "host.w 0x018 = 0x00000001", "host.r 0x018 -> 0x00000001",
                                     "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"Ts1OtherSource",
                                    StreamEngine::kTs1,
                                    0,
                                    {"host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000001",
                                     "host.r 0x018 -> 0x00000001", "host.w 0x018 = 0x00000000"}},
                      ConfigureCase{"EncoderFirmware",
                                    StreamEngine::kEncoderFirmware,
                                    16,
                                    {"host.w 0x018 = 0x0500FE00", "host.w 0x068 = 0xFFFDFFFF",
                                     "host.r 0x018 -> 0x0500FE00", "host.w 0x018 = 0x0500FE10",
                                     "host.r 0x018 -> 0x0500FE10", "host.w 0x018 = 0x0500FE00"}}),
    [](const ::testing::TestParamInfo<ConfigureCase>& param) { return param.param.name; });

// Record 3 at full speed: interrupt, TS1, audio and video interfaces (entries 0 to 3), and
// here a bulk VBI interface as entry 4 as well.
sim::BoardDescription FullSpeedBoard() {
  // Interface number 5 is entry 4 here, one setting with a bulk IN endpoint 0x84 of 64-byte
  // packets; FirmwareBoard uses the same number-to-entry relation.
  sim::BoardDescription board = sim::MakeBoard("full-speed", sim::DefaultBoard().identity, 0x84);
  sim::InterfaceLayout vbi;
  vbi.number = 5;
  vbi.settings.push_back({0, {sim::EndpointLayout{kVbiEndpoint, usbstack::PipeType::kBulk, 64}}});
  board.configurations[0].interfaces.push_back(vbi);
  return board;
}

// A full-speed bridge gets the same set-up bits whatever the stream.
TEST_F(StreamEngineTest, FullSpeedConfigureSetsTheCommonSetupBits) {
  // At full speed, video and audio both start with a read of 0x004 followed by the same write of
  // 0x101.
  Plug(FullSpeedBoard());
  ASSERT_FALSE(strap_.HighSpeed());
  for (const std::uint8_t kind : {StreamEngine::kVideo, StreamEngine::kAudio}) {
    SCOPED_TRACE(kind);
    bridge_->trace().Clear();
    StreamEngine& engine = Make(kind);
    ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
    engine.Stop();
    const Lines host = HostTrace();
    ASSERT_GE(host.size(), 2u);
    EXPECT_EQ(host[0].rfind("host.r 0x004", 0), 0u);
    EXPECT_EQ(host[1], "host.w 0x004 = 0x00000101");
  }
}

// ---------------------------------------------------------------------------------------------
// Transfer sizes

struct LayoutCase {
  const char* name;
  bool high_speed;
  std::uint8_t kind;
  // The cases pass 255 where the kind's own entry is kept.
  std::uint8_t entry;    // kNoInterface: the kind's own
  std::uint8_t setting;  // alternate setting of an isochronous entry
  std::uint32_t buffer;
  std::uint32_t urb;
  bool bulk;
};

class StreamEngineLayoutTest : public StreamEngineTest,
                               public ::testing::WithParamInterface<LayoutCase> {};

// Buffer size is packets times max packet size. Isochronous high speed uses 80 packets: 80 x 3072
// for video and 80 x 256 for audio. Full-speed video uses 2 x 1023. Bulk counts depend on kind and
// speed: 320, 2 or 8 packets of 512 at high speed, 4 of 64 at full speed. URB size follows only
// the pipe type and speed.
TEST_P(StreamEngineLayoutTest, BufferAndUrbFollowThePipeAndTheSpeed) {
  const LayoutCase& c = GetParam();
  if (!c.high_speed) Plug(FullSpeedBoard());
  StreamEngine& engine = Make(c.kind);
  if (c.entry != StreamEngine::kNoInterface) engine.SetInterfaceEntry(c.entry);
  if (c.setting != 0) Select(engine.GetInterfaceEntry(), c.setting);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  EXPECT_EQ(engine.TransferBufferSize(), c.buffer);
  EXPECT_EQ(engine.UrbSize(), c.urb);
  EXPECT_EQ(engine.IsBulk(), c.bulk);
  engine.Stop();
  // Stop forgets the pipe, so IsBulk no longer reports bulk.
  EXPECT_FALSE(engine.IsBulk());
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, StreamEngineLayoutTest,
    ::testing::Values(
        LayoutCase{"HighSpeedVideo", true, StreamEngine::kVideo, 255, 3, 80 * 3072, 1112, false},
        LayoutCase{"HighSpeedAudio", true, StreamEngine::kAudio, 255, 1, 80 * 256, 1112, false},
        LayoutCase{"HighSpeedBulk", true, StreamEngine::kVbi, 255, 0, 512 * 320, 128, true},
        LayoutCase{"HighSpeedBulkAudio", true, StreamEngine::kAudio, kVbiEntry, 0, 512 * 2, 128,
                   true},
        LayoutCase{"HighSpeedFirmware", true, StreamEngine::kEncoderFirmware, 255, 0, 512 * 8, 128,
                   true},
        LayoutCase{"FullSpeedVideo", false, StreamEngine::kVideo, 255, 1, 2 * 1023, 176, false},
        LayoutCase{"FullSpeedBulk", false, StreamEngine::kVbi, 255, 0, 4 * 64, 128, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return param.param.name; });

TEST_F(StreamEngineTest, PipeMissingOrOfAnotherTypeFailsStartWithoutTouchingTheBridge) {
  StreamEngine& engine = Make(StreamEngine::kVideo);
  // Entry 0 has an interrupt pipe, not an isochronous or bulk one, and entry 200 does not exist.
  // Both must fail before any bus or register traffic and leave nothing allocated.
  engine.SetInterfaceEntry(0);  // the interrupt interface
  EXPECT_EQ(engine.Start(), STATUS_UNSUCCESSFUL);
  engine.SetInterfaceEntry(200);
  EXPECT_EQ(engine.Start(), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(engine.HasWorker());
  EXPECT_EQ(engine.AllocatedTransfers(), 0u);
  EXPECT_TRUE(Trace().empty());
}

// ---------------------------------------------------------------------------------------------
// Streaming

struct CounterCase {
  const char* name;
  std::uint8_t kind;
  std::uint8_t entry;
  std::uint8_t setting;
  std::uint8_t endpoint;
  std::vector<std::size_t> pattern;
  PinKind pin_kind;
  std::uint32_t frame_bytes;
  std::size_t frames;
};

class StreamEngineCounterTest : public StreamEngineTest,
                                public ::testing::WithParamInterface<CounterCase> {};

// The source is attached before Start so the first transfers carry data. Bytes must form one
// unbroken counter from 0, so short or empty packets add no padding and nothing is lost or
// reordered. Stop must come before DetachPin and free all transfers.
TEST_P(StreamEngineCounterTest, DeliversTheCounterIntact) {
  const CounterCase& c = GetParam();
  if (c.setting != 0) Select(c.entry, c.setting);
  Source(c.endpoint, c.pattern);
  StreamEngine& engine = Make(c.kind);
  engine.SetInterfaceEntry(c.entry);
  RecordingFramePin pin(c.pin_kind, c.frame_bytes);
  engine.AttachPin(&pin);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(pin.WaitForFrames(c.frames));
  EXPECT_EQ(engine.WorkerPriority(), StreamEngine::kWorkerPriority);
  engine.Stop();
  engine.DetachPin(&pin);
  const std::vector<std::uint8_t> bytes = pin.Bytes();
  ASSERT_GE(bytes.size(), c.frames * c.frame_bytes);
  EXPECT_EQ(bytes, CounterBytes(bytes.size()));
  EXPECT_EQ(engine.AllocatedTransfers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Streams, StreamEngineCounterTest,
                         ::testing::Values(
                             // Short and empty isochronous packets: only the bytes sent, in order.
                             CounterCase{"RawAudioIsochronous",
                                         StreamEngine::kAudio,
                                         kAudioEntry,
                                         1,
                                         kAudioEndpoint,
                                         {256, 0, 100, 17, 0, 0, 255},
                                         PinKind::kAudio,
                                         1000,
                                         40},
                             CounterCase{"TransportStreamIsochronous",
                                         StreamEngine::kTs1,
                                         kTs1Entry,
                                         4,
                                         kTs1Endpoint,
                                         {940, 188, 0},
                                         PinKind::kTs1,
                                         60160,
                                         3},
                             // Short bulk transfers: only the bytes received.
                             CounterCase{"TransportStreamShortBulk",
                                         StreamEngine::kVbi,
                                         kVbiEntry,
                                         0,
                                         kVbiEndpoint,
                                         {1000},
                                         PinKind::kTs1,
                                         60160,
                                         2},
                             CounterCase{"TransportStreamFullBulk",
                                         StreamEngine::kAncillary,
                                         kHancEntry,
                                         0,
                                         kHancEndpoint,
                                         {},
                                         PinKind::kTs2,
                                         60160,
                                         6}),
                         [](const ::testing::TestParamInfo<CounterCase>& param) {
                           return param.param.name;
                         });

// An audio pin on the HANC-audio engine goes to the parser's collector, which finds no
// ancillary packets in a counter; on the plain audio engine it gets the raw bytes.
TEST_F(StreamEngineTest, HancAudioEngineGivesTheAudioPinToTheParser) {
  // The bulk traffic on 0x85 proves the engine ran, yet the audio pin never acquires a buffer
  // because the counter contains no ancillary packets.
  Source(kHancEndpoint);
  StreamEngine& engine = Make(StreamEngine::kHancAudio);
  RecordingFramePin pin(PinKind::kAudio, 1000);
  engine.AttachPin(&pin);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  Run(100);
  engine.Stop();
  EXPECT_GT(CountPrefix(Trace(), "bulk.in ep=0x85"), 2u);
  EXPECT_EQ(pin.Acquired(), 0u);
}

// Empty completions are only requeued; every 50th in a row has the endpoint's status checked.
TEST_F(StreamEngineTest, FiftiethEmptyCompletionQueriesTheEndpointOnce) {
  // The loop counts iso completions before each endpoint query and stops at Stop's first register
  // read. Any other line fails the test. Exactly two queries must occur, after the 50th and the
  // 100th empty completion.
  Select(kVideoEntry, 3);
  Source(kVideoEndpoint, {0});
  StreamEngine& engine = Make(StreamEngine::kVideo);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  bridge_->trace().Clear();
  Run(1050);
  engine.Stop();
  const Lines lines = Trace();
  std::vector<std::size_t> completions_before_query;
  std::size_t completions = 0;
  for (const std::string& line : lines) {
    if (line.rfind("iso ", 0) == 0) {
      ++completions;
    } else if (line.rfind("get-status", 0) == 0) {
      EXPECT_EQ(line, "get-status ep=0x82 -> 0x0000");
      completions_before_query.push_back(completions);
    } else if (line.rfind("host.r 0x018", 0) == 0) {
      break;  // the worker's end
    } else {
      ADD_FAILURE() << "unexpected " << line;
    }
  }
  EXPECT_EQ(completions_before_query, (std::vector<std::size_t>{50, 100}));
}

// A request the bridge stalls completes a little later: the transfers in flight meanwhile
// (at most the pool of eight) may complete before its trace line.
constexpr std::size_t kPool = 8;

// The stalled GET_STATUS makes the first query fail after 50 empty completions, or up to eight
// more in flight. The first line that is neither a completion nor a query must be the abort,
// preceded by at least one cancelled transfer. The lines are taken before Stop, so no register
// traffic appears.
TEST_F(StreamEngineTest, FailedEndpointQueryAbortsThePipe) {
  Select(kVideoEntry, 3);
  Source(kVideoEndpoint, {0});
  bridge_->faults().Stall(sim::match::Kind(sim::RequestKind::kGetStatus));
  StreamEngine& engine = Make(StreamEngine::kVideo);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  bridge_->trace().Clear();
  Run(1500);
  const Lines lines = Trace();
  engine.Stop();
  const auto query = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("get-status", 0) == 0;
  });
  ASSERT_NE(query, lines.end());
  EXPECT_EQ(*query, "get-status ep=0x82 -> STATUS_UNSUCCESSFUL (0xC0000001)");
  const std::size_t before = CountPrefix(Lines(lines.begin(), query), "iso ");
  EXPECT_GE(before, 50u);
  EXPECT_LE(before, 50u + kPool);
  // The abort completes the queued transfers before it completes itself.
  const auto abort = std::find_if(query, lines.end(), [](const std::string& l) {
    return l.rfind("iso ", 0) != 0 && l.rfind("get-status", 0) != 0;
  });
  ASSERT_NE(abort, lines.end());
  EXPECT_EQ(*abort, "abort-pipe ep=0x82");
  EXPECT_GE(CountPrefix(Lines(query, abort), "iso ep=0x82 packets=80x3072 -> STATUS_CANCELLED"),
            1u);
  // The aborted transfers come back empty, are queued again, and the stream goes on: the
  // next query comes fifty empty completions later and succeeds.
  EXPECT_GT(CountPrefix(Lines(abort, lines.end()), "iso "), 50u);
  EXPECT_EQ(CountPrefix(Lines(abort, lines.end()), "get-status ep=0x82 -> 0x0000"), 1u);
  EXPECT_EQ(CountPrefix(lines, "host."), 0u);
}

// With the abort also failing, the worker stops. The snapshot at 1000 ms and the count 500 ms
// later must agree. Its last two lines are the worker's own clear of video bit 0x08, before Stop
// is called; Stop still frees every transfer.
TEST_F(StreamEngineTest, FailedAbortEndsTheWorker) {
  Select(kVideoEntry, 3);
  Source(kVideoEndpoint, {0});
  bridge_->faults().Stall(sim::match::Kind(sim::RequestKind::kGetStatus));
  bridge_->faults().Stall(sim::match::Kind(sim::RequestKind::kAbortPipe));
  StreamEngine& engine = Make(StreamEngine::kVideo);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  bridge_->trace().Clear();
  Run(1000);
  const Lines lines = Trace();
  Run(500);
  // Nothing was queued again after the worker ended.
  EXPECT_EQ(CountPrefix(Trace(), "iso "), CountPrefix(lines, "iso "));
  engine.Stop();
  EXPECT_EQ(engine.AllocatedTransfers(), 0u);
  EXPECT_LE(CountPrefix(lines, "iso "), 50u + kPool);
  EXPECT_EQ(CountPrefix(lines, "get-status ep=0x82 -> STATUS_UNSUCCESSFUL"), 1u);
  EXPECT_EQ(CountPrefix(lines, "abort-pipe ep=0x82 -> STATUS_UNSUCCESSFUL"), 1u);
  // The worker cleared the stream's enable bit as it ended.
  EXPECT_EQ(Lines(lines.end() - 2, lines.end()),
            (Lines{"host.r 0x018 -> 0x00000008", "host.w 0x018 = 0x00000000"}));
}

// Ten failed or empty transport-stream completions in a row restart the stream in the bridge.
TEST_F(StreamEngineTest, TransportStreamErrorsToggleTheEnableBit) {
  // The empty pattern makes every TS1 completion empty. After each run of ten, bit 0x01 in 0x018
  // is cleared and set again. The count then restarts, so the second round again waits ten
  // completions.
  Select(kTs1Entry, 4);
  Source(kTs1Endpoint, {0});
  StreamEngine& engine = Make(StreamEngine::kTs1);
  RecordingFramePin pin(PinKind::kTs1, 60160);
  engine.AttachPin(&pin);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  bridge_->trace().Clear();
  Run(205);
  const Lines lines = Trace();
  engine.Stop();
  const Lines toggle = {"host.r 0x018 -> 0x00000001", "host.w 0x018 = 0x00000000",
                        "host.r 0x018 -> 0x00000000", "host.w 0x018 = 0x00000001"};
  Lines expected;
  for (int round = 0; round < 2; ++round) {
    expected.insert(expected.end(), 10, "iso ep=0x86 packets=80x940");
    expected.insert(expected.end(), toggle.begin(), toggle.end());
  }
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(expected.size())),
            expected);
}

// A transfer the transport refuses ends the worker; Stop still frees every transfer.
TEST_F(StreamEngineTest, RefusedResubmissionEndsTheWorker) {
  Select(kVideoEntry, 3);
  Source(kVideoEndpoint);
  StreamEngine& engine = Make(StreamEngine::kVideo);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  Run(30);
  // After MarkGone the transport refuses resubmission. Once the in-flight transfers drain, the
  // completion count must stay the same over the next 100 ms.
  transport_->MarkGone();
  Run(100);
  const std::size_t completions = CountPrefix(Trace(), "iso ");
  Run(100);
  EXPECT_EQ(CountPrefix(Trace(), "iso "), completions);
  engine.Stop();
  EXPECT_EQ(engine.AllocatedTransfers(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Start and Stop

TEST_F(StreamEngineTest, StartTwiceFailsAndChangesNothing) {
  Select(kVideoEntry, 3);
  StreamEngine& engine = Make(StreamEngine::kVideo);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  const std::size_t host_lines = HostTrace().size();
  // The second Start must add no register traffic and leave the eight video transfers in place.
  EXPECT_EQ(engine.Start(), STATUS_UNSUCCESSFUL);
  EXPECT_EQ(HostTrace().size(), host_lines);
  EXPECT_EQ(engine.AllocatedTransfers(), 8u);
  engine.Stop();
}

TEST_F(StreamEngineTest, StopRightAfterStartFreesEveryTransferOnce) {
  Select(kVideoEntry, 3);
  StreamEngine& engine = Make(StreamEngine::kVideo);
  // Pool::Outstanding counts live pool allocations process-wide. Start raises it, and Stop must
  // bring it back exactly to this baseline with a single pipe abort.
  const std::size_t outstanding = Pool::Outstanding();
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  EXPECT_EQ(engine.AllocatedTransfers(), 8u);
  EXPECT_GT(Pool::Outstanding(), outstanding);
  engine.Stop();
  EXPECT_EQ(engine.AllocatedTransfers(), 0u);
  EXPECT_FALSE(engine.HasWorker());
  EXPECT_EQ(Pool::Outstanding(), outstanding);
  EXPECT_EQ(CountPrefix(Trace(), "abort-pipe ep=0x82"), 1u);
}

TEST_F(StreamEngineTest, StopOnAStoppedEngineDoesNothing) {
  Select(kVideoEntry, 3);
  StreamEngine& engine = Make(StreamEngine::kVideo);
  // Stop before any Start and a second Stop after Stop both produce no traffic at all.
  engine.Stop();  // never started
  EXPECT_TRUE(Trace().empty());
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  engine.Stop();
  bridge_->trace().Clear();
  engine.Stop();
  EXPECT_TRUE(Trace().empty());
}

TEST_F(StreamEngineTest, RestartsAfterStop) {
  Select(kAudioEntry, 1);
  Source(kAudioEndpoint);
  StreamEngine& engine = Make(StreamEngine::kAudio);
  RecordingFramePin pin(PinKind::kAudio, 4096);
  // The pin stays attached across Stop and Start. Frame counts carry on, so the second wait asks
  // for two more than already seen.
  engine.AttachPin(&pin);
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  ASSERT_TRUE(pin.WaitForFrames(2));
  engine.Stop();
  ASSERT_EQ(engine.Start(), STATUS_SUCCESS);
  const std::size_t frames = pin.Frames().size();
  EXPECT_TRUE(pin.WaitForFrames(frames + 2));
  engine.Stop();
}

// Every allocation of Start fails once in turn: the engine streams with the transfers it got,
// or fails with nothing queued, nothing running and the stream switched off again.
TEST_F(StreamEngineTest, AllocationFailureSweepOfStart) {
  Select(kVideoEntry, 3);
  const std::size_t outstanding = Pool::Outstanding();
  // FailNth(n) fails the nth pool allocation, starting after Make so construction is excluded.
  // Attempts is read before ResetFaults lifts the fault for Stop and teardown. The sweep ends once
  // Start made fewer than n allocations, the first n whose fault never fired.
  for (std::uint64_t n = 1;; ++n) {
    SCOPED_TRACE(n);
    StreamEngine& engine = Make(StreamEngine::kVideo);
    bridge_->trace().Clear();
    Pool::ResetFaults();
    Pool::FailNth(n);
    const NTSTATUS status = engine.Start();
    const std::uint64_t attempts = Pool::Attempts();
    Pool::ResetFaults();
    // A partial pool still streams with one to eight transfers. A failed Start reports
    // insufficient resources, and its last register write leaves 0x018 cleared.
    if (NT_SUCCESS(status)) {
      EXPECT_TRUE(engine.HasWorker());
      EXPECT_GE(engine.AllocatedTransfers(), 1u);
      EXPECT_LE(engine.AllocatedTransfers(), 8u);
    } else {
      EXPECT_EQ(status, STATUS_INSUFFICIENT_RESOURCES);
      EXPECT_FALSE(engine.HasWorker());
      EXPECT_EQ(engine.AllocatedTransfers(), 0u);
      const Lines host = HostTrace();
      ASSERT_FALSE(host.empty());
      EXPECT_EQ(host.back(), "host.w 0x018 = 0x00000000");
    }
    engine.Stop();
    engine_.reset();
    EXPECT_EQ(Pool::Outstanding(), outstanding);
    if (attempts < n) break;
  }
}

// ---------------------------------------------------------------------------------------------
// Encoder firmware

// Keeps what a bulk OUT endpoint receives.
class RecordingSink : public sim::StreamSink {
 public:
  // The first argument is ignored. The mutex guards bytes_ between Consume and Bytes, and Bytes
  // returns a copy taken under the lock.
  void Consume(std::int64_t, std::span<const std::uint8_t> data) override {
    std::lock_guard guard(mutex_);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
  }
  std::vector<std::uint8_t> Bytes() const {
    std::lock_guard guard(mutex_);
    return bytes_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
};

// The default board with an OUT endpoint (0x04) on the VBI interface, where the encoder
// firmware goes.
sim::BoardDescription FirmwareBoard() {
  sim::BoardDescription board = sim::DefaultBoard();
  // Interface number kVbiEntry + 1 is the VBI entry's interface. Each of its settings gets first
  // endpoint 0x04, an OUT address.
  for (sim::InterfaceLayout& interface : board.configurations[0].interfaces) {
    if (interface.number != kVbiEntry + 1) continue;
    for (sim::AlternateSettingLayout& setting : interface.settings) {
      setting.endpoints[0].address = 0x04;
    }
  }
  return board;
}

class StreamEngineFirmwareTest : public StreamEngineTest {
 protected:
  void SetUp() override {
    Plug(FirmwareBoard());
    // The bridge owns the sink; the pointer stays valid until Plug replaces the bridge.
    sink_ = &bridge_->streams().AttachSink(0x04, std::make_unique<RecordingSink>());
  }
  RecordingSink* sink_ = nullptr;
};

TEST_F(StreamEngineFirmwareTest, SendsTheImageInPiecesOfTheTransferSize) {
  StreamEngine& engine = Make(StreamEngine::kEncoderFirmware);
  std::vector<std::uint8_t> image = CounterBytes(10000);
  // 10000 bytes go out in 4096-byte pieces: 4096, 4096 and 10000 - 8192 = 1808. They are sent
  // between setting bit 0x10 in 0x018 and clearing it again, with no worker started.
  EXPECT_EQ(engine.TransferEncoderFirmware(image), STATUS_SUCCESS);
  EXPECT_EQ(Trace(), (Lines{"host.w 0x018 = 0x0500FE00", "host.w 0x068 = 0xFFFDFFFF",
                            "host.r 0x018 -> 0x0500FE00", "host.w 0x018 = 0x0500FE10",
                            "bulk.out ep=0x04 len=4096", "bulk.out ep=0x04 len=4096",
                            "bulk.out ep=0x04 len=1808", "host.r 0x018 -> 0x0500FE10",
                            "host.w 0x018 = 0x0500FE00"}));
  EXPECT_EQ(sink_->Bytes(), image);
  EXPECT_FALSE(engine.HasWorker());
}

TEST_F(StreamEngineFirmwareTest, FailedWriteEndsTheTransferAndClearsTheEnableBit) {
  // skip = 1 lets the first matching write on 0x04 through and stalls the next, so the second
  // 4096-byte piece fails.
  sim::FaultRule second_piece_fails;
  second_piece_fails.match = sim::match::Endpoint(0x04);
  second_piece_fails.usbd_status = usbstack::kUsbdStatusStallPid;
  second_piece_fails.skip = 1;
  bridge_->faults().Add(second_piece_fails);
  StreamEngine& engine = Make(StreamEngine::kEncoderFirmware);
  std::vector<std::uint8_t> image = CounterBytes(5 * 4096);
  EXPECT_EQ(engine.TransferEncoderFirmware(image), STATUS_UNSUCCESSFUL);
  const Lines lines = Trace();
  // Nothing is sent after the failed piece; the enable bit is cleared all the same.
  ASSERT_GE(lines.size(), 3u);
  // The failed piece is third from last, and the closing write restores 0x018 without bit 0x10.
  // Only the first piece reaches the sink.
  EXPECT_EQ(lines[lines.size() - 3],
            "bulk.out ep=0x04 len=4096 -> STATUS_UNSUCCESSFUL (0xC0000001)");
  EXPECT_EQ(lines[lines.size() - 1], "host.w 0x018 = 0x0500FE00");
  EXPECT_EQ(sink_->Bytes(), CounterBytes(4096));
}

TEST_F(StreamEngineFirmwareTest, OnlyTheFirmwareEngineTransfersFirmware) {
  StreamEngine& engine = Make(StreamEngine::kVbi);
  std::vector<std::uint8_t> image(4096);
  // Any kind but the firmware engine refuses before touching the bus or registers.
  EXPECT_EQ(engine.TransferEncoderFirmware(image), STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_TRUE(Trace().empty());
}

}  // namespace
}  // namespace tvb::testing
