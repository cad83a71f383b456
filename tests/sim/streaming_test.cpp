// Stream transfers on the virtual bridge: isochronous packetisation and pacing, bulk and
// interrupt transfers, aborts, cancellation and malformed transfers.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/clock.h"
#include "sim/counter_checker.h"
#include "sim/counter_source.h"
#include "tests/sim/bridge_fixture.h"

namespace tvb::sim::testing {
namespace {

using usbstack::UrbFunction;

// Endpoint addresses with bit 0x80 set, so all three are IN endpoints; the bulk OUT endpoint added
// further down is 0x07.
constexpr std::uint8_t kVideo = 0x82;
constexpr std::uint8_t kVbi = 0x84;
constexpr std::uint8_t kInterrupt = 0x81;
// Clock ticks per microframe; the pacing tests use it as a lower bound, for example 80 * 1250
// ticks for one 80-packet transfer.
constexpr std::int64_t kMicroframe = 1250;  // 125 us

// The bytes of an isochronous transfer's packets, in order.
std::vector<std::uint8_t> PacketData(const Transfer& transfer) {
  // Copies each packet's own slice, from offset to offset + length, so the gaps that short packets
  // leave in the buffer are skipped; for lengths 3072, 1000 and 0 the result is 4072 bytes, taken
  // from offsets 0 and 3072.
  std::vector<std::uint8_t> data;
  for (const auto& packet : transfer.packets) {
    data.insert(data.end(), transfer.buffer.begin() + packet.offset,
                transfer.buffer.begin() + packet.offset + packet.length);
  }
  return data;
}

class StreamingTest : public BridgeTest {
 protected:
  // Every streaming test starts configured with video at a setting that has bandwidth; tests that
  // need another state reselect it.
  void SetUp() override {
    Configure();
    SelectSetting(4, 3);  // video at 3 x 1024 bytes per microframe
  }
  // Dereferences without a check, so the endpoint must belong to an interface the host has already
  // selected.
  usbstack::PipeInformation PipeOf(std::uint8_t endpoint) { return *host_.Pipe(endpoint); }
};

TEST_F(StreamingTest, IsochronousPacketsCarryWhatTheSourceHas) {
  // The pattern repeats with one entry per packet; the fourth entry, 4000, is larger than the
  // 3072-byte packet, so that packet carries only 3072.
  auto& source = bridge_.streams().AttachSource(
      kVideo, std::make_unique<CounterSource>(std::vector<std::size_t>{3072, 1000, 0, 4000}));
  auto transfer = host_.Isochronous(PipeOf(kVideo), 80);
  ASSERT_EQ(host_.Start(*transfer), STATUS_PENDING);
  ASSERT_EQ(host_.Wait(*transfer), STATUS_SUCCESS);
  std::uint32_t total = 0;
  for (std::size_t k = 0; k < 80; ++k) {
    const std::uint32_t expected[] = {3072, 1000, 0, 3072};  // capped by the packet size
    EXPECT_EQ(transfer->packets[k].length, expected[k % 4]) << "packet " << k;
    EXPECT_EQ(transfer->packets[k].status, usbstack::kUsbdStatusSuccess);
    EXPECT_EQ(transfer->packets[k].offset, k * 3072);  // offsets stay where the driver put them
    total += transfer->packets[k].length;
  }
  // The completed URB reports the sum of the packet lengths, not the buffer size: each group of
  // four packets carries 3072 + 1000 + 0 + 3072 = 7144 bytes, so 80 packets give 142880.
  EXPECT_EQ(transfer->urb.transfer_buffer_length, total);
  EXPECT_EQ(transfer->urb.error_count, 0u);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusSuccess);
  CounterChecker checker;
  checker.Check(PacketData(*transfer));
  EXPECT_EQ(checker.errors(), 0u);
  // The source's produced count must equal the bytes delivered, so the 928 bytes that did not fit
  // in the fourth packet are not expected to count as produced.
  EXPECT_EQ(checker.bytes(), source.produced());
}

TEST_F(StreamingTest, OnePacketPerMicroframeBackToBack) {
  bridge_.streams().AttachSource(kVideo, std::make_unique<CounterSource>());
  // Taken before either transfer is built, so both elapsed checks measure from before the queueing
  // began.
  const std::int64_t submitted = Clock::Now();
  auto first = host_.Isochronous(PipeOf(kVideo), 80);
  auto second = host_.Isochronous(PipeOf(kVideo), 80);
  host_.Start(*first);
  host_.Start(*second);
  ASSERT_EQ(host_.Wait(*first), STATUS_SUCCESS);
  // The first transfer cannot finish before its 80 microframes have passed; the second, queued
  // behind it, needs 160 in all.
  EXPECT_GE(Clock::Now() - submitted, 80 * kMicroframe);
  ASSERT_EQ(host_.Wait(*second), STATUS_SUCCESS);
  EXPECT_GE(Clock::Now() - submitted, 160 * kMicroframe);
  // Back to back means the second transfer's start frame follows the first's by exactly its 80
  // packets, with no gap between them.
  EXPECT_EQ(second->urb.start_frame, first->urb.start_frame + 80);
  // The counter runs on across the transfers.
  CounterChecker checker;
  checker.Check(PacketData(*first));
  checker.Check(PacketData(*second));
  EXPECT_EQ(checker.errors(), 0u);
  // With the default source every packet is full: 160 packets of 3072 bytes, or 491520 bytes in
  // one unbroken count.
  EXPECT_EQ(checker.bytes(), 160u * 3072);
}

TEST_F(StreamingTest, WithoutASourcePacketsAreEmpty) {
  auto transfer = host_.Isochronous(PipeOf(kVideo), 8);
  // No source is attached to the video endpoint, yet the transfer still completes successfully,
  // with every packet and the total at zero.
  ASSERT_EQ(host_.Send(*transfer), STATUS_SUCCESS);
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 0u);
  for (const auto& packet : transfer->packets) EXPECT_EQ(packet.length, 0u);
}

TEST_F(StreamingTest, BulkInEndsWhenFullOrOnAShortPacket) {
  struct Case {
    std::vector<std::size_t> pattern;
    std::size_t length;
    std::uint32_t expected;
  };
  // Each case gives the source's per-packet pattern, the buffer size and the length the transfer
  // should report; an empty pattern means the source's default.
  const Case cases[] = {
      {{}, 4096, 4096},               // the source always has data: full
      {{1000}, 4096, 1000},           // a short packet ends it
      {{512, 0, 0, 100}, 4096, 612},  // whole packets, nothing for a while, then a short one
      {{512}, 2048, 2048},            // whole packets until full
  };
  for (const Case& c : cases) {
    bridge_.streams().AttachSource(kVbi, std::make_unique<CounterSource>(c.pattern));
    auto transfer = host_.Bulk(PipeOf(kVbi), c.length);
    ASSERT_EQ(host_.Start(*transfer), STATUS_PENDING);
    ASSERT_EQ(host_.Wait(*transfer), STATUS_SUCCESS);
    EXPECT_EQ(transfer->urb.transfer_buffer_length, c.expected) << "length " << c.length;
    CounterChecker checker;
    // Only the reported length is checked, because the rest of the zero-filled buffer holds no
    // data.
    checker.Check(std::span(transfer->buffer).first(transfer->urb.transfer_buffer_length));
    EXPECT_EQ(checker.errors(), 0u);
  }
}

TEST_F(StreamingTest, BulkInWaitsForDataUntilCancelled) {
  // No source is attached, so nothing ends this bulk IN request and it stays queued at the bridge.
  auto transfer = host_.Bulk(PipeOf(kVbi), 4096);
  ASSERT_EQ(host_.Start(*transfer), STATUS_PENDING);
  EXPECT_EQ(host_.Wait(*transfer, 50), STATUS_TIMEOUT);
  EXPECT_EQ(bridge_.PendingRequests(), 1u);
  // Cancel returns true because the request is still queued; the completion then runs exactly
  // once, with no bytes and with both the IRP and URB statuses set to cancelled.
  EXPECT_TRUE(transfer->irp.Cancel());
  EXPECT_EQ(host_.Wait(*transfer), STATUS_CANCELLED);
  EXPECT_EQ(transfer->completions, 1);
  EXPECT_EQ(transfer->urb.header.status, usbstack::kUsbdStatusCanceled);
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 0u);
  // The trace holds only the submission line and one completion line carrying the status name and
  // its code.
  EXPECT_EQ(
      bridge_.trace().LinesStartingWith("bulk"),
      (std::vector<std::string>{"bulk.in ep=0x84 len=4096",
                                "bulk.in ep=0x84 len=4096 -> STATUS_CANCELLED (0xC0000120)"}));
}

TEST_F(StreamingTest, TransfersOnOneEndpointCompleteInOrder) {
  // With pattern 0, 0, 300, each transfer sees two empty polls and then a 300-byte short packet,
  // so each of the four ends with 300 bytes.
  bridge_.streams().AttachSource(
      kVbi, std::make_unique<CounterSource>(std::vector<std::size_t>{0, 0, 300}));
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (int i = 0; i < 4; ++i) {
    transfers.push_back(host_.Bulk(PipeOf(kVbi), 1024));
    host_.Start(*transfers.back());
  }
  // One checker runs across all four transfers in start order; an unbroken counter shows the data
  // reached them in that order, 4 * 300 = 1200 bytes in all.
  CounterChecker checker;
  for (auto& transfer : transfers) {
    ASSERT_EQ(host_.Wait(*transfer), STATUS_SUCCESS);
    checker.Check(std::span(transfer->buffer).first(transfer->urb.transfer_buffer_length));
  }
  EXPECT_EQ(checker.errors(), 0u);
  EXPECT_EQ(checker.bytes(), 4u * 300);
}

TEST_F(StreamingTest, InterruptTransfersPollAtTheirInterval) {
  // The first poll finds nothing and the second finds 4 bytes, so the completion must wait at
  // least one interval between the two polls.
  bridge_.streams().AttachSource(kInterrupt,
                                 std::make_unique<CounterSource>(std::vector<std::size_t>{0, 4}));
  // Built with Bulk because interrupt transfers use the same URB function; the trace line below is
  // named after the pipe's type.
  auto transfer = host_.Bulk(PipeOf(kInterrupt), 4);
  const std::int64_t submitted = Clock::Now();
  ASSERT_EQ(host_.Send(*transfer), STATUS_SUCCESS);
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 4u);
  EXPECT_GE(Clock::Now() - submitted, kTicksPerMs);  // polled again after bInterval 4 = 1 ms
  EXPECT_EQ(bridge_.trace().Lines().back(), "intr.in ep=0x81 len=4");
}

TEST_F(StreamingTest, AbortPipeCancelsThePipesTransfersOnly) {
  // No source is attached, so none of the three transfers can complete before the abort.
  auto video = host_.Isochronous(PipeOf(kVideo), 80);
  auto video2 = host_.Isochronous(PipeOf(kVideo), 80);
  auto vbi = host_.Bulk(PipeOf(kVbi), 512);
  host_.Start(*video);
  host_.Start(*video2);
  host_.Start(*vbi);
  ASSERT_EQ(host_.PipeRequest(UrbFunction::kAbortPipe, PipeOf(kVideo).pipe_handle), STATUS_SUCCESS);
  EXPECT_EQ(host_.Wait(*video), STATUS_CANCELLED);
  EXPECT_EQ(host_.Wait(*video2), STATUS_CANCELLED);
  // Aborted packets were never filled: each reports that the hardware did not access it, and a
  // length of zero.
  for (const auto& packet : video->packets) {
    EXPECT_EQ(packet.status, usbstack::kUsbdStatusIsoNotAccessedByHw);
    EXPECT_EQ(packet.length, 0u);
  }
  // Only the VBI transfer is left; it is cancelled by hand so nothing stays pending at the end of
  // the test.
  EXPECT_EQ(bridge_.PendingRequests(), 1u);
  EXPECT_EQ(bridge_.trace().LinesStartingWith("abort"),
            (std::vector<std::string>{"abort-pipe ep=0x82"}));
  vbi->irp.Cancel();
  EXPECT_EQ(host_.Wait(*vbi), STATUS_CANCELLED);
}

TEST_F(StreamingTest, ANewAlternateSettingEndsTheOldPipesTransfers) {
  auto transfer = host_.Isochronous(PipeOf(kVideo), 80);
  host_.Start(*transfer);
  // Reselecting updates the host's pipe list, so PipeOf below reads the new setting's pipe, with
  // 1024-byte packets.
  SelectSetting(4, 1);
  EXPECT_EQ(host_.Wait(*transfer), STATUS_CANCELLED);
  EXPECT_EQ(PipeOf(kVideo).maximum_packet_size, 1024);
}

TEST_F(StreamingTest, MalformedTransfersAreRefusedAtOnce) {
  Configure();  // video back at setting 0: no bandwidth
  auto no_bandwidth = host_.Isochronous(PipeOf(kVideo), 8);
  // The buffer, its length and the packet offsets are set by hand to 1024 per packet, so the
  // missing bandwidth at setting 0 is the only fault left.
  no_bandwidth->urb.transfer_buffer_length = 8 * 1024;
  no_bandwidth->buffer.resize(8 * 1024);
  no_bandwidth->urb.transfer_buffer = no_bandwidth->buffer.data();
  for (std::size_t k = 0; k < 8; ++k)
    no_bandwidth->packets[k].offset = static_cast<std::uint32_t>(k * 1024);
  EXPECT_EQ(host_.Start(*no_bandwidth), STATUS_INVALID_PARAMETER);

  SelectSetting(4, 3);
  // Twelve packets is not a multiple of eight, unlike the 8 and 80 used elsewhere.
  auto not_whole_frames = host_.Isochronous(PipeOf(kVideo), 12);
  EXPECT_EQ(host_.Start(*not_whole_frames), STATUS_INVALID_PARAMETER);
  auto wrong_length = host_.Isochronous(PipeOf(kVideo), 8);
  // Isochronous set the header length to 152 + 12 * 8 = 248 for 8 packets; 100 does not match
  // that.
  wrong_length->urb.header.length = 100;
  EXPECT_EQ(host_.Start(*wrong_length), STATUS_INVALID_PARAMETER);
  auto not_asap = host_.Isochronous(PipeOf(kVideo), 8);
  not_asap->urb.transfer_flags &= ~usbstack::kStartIsoTransferAsap;
  EXPECT_EQ(host_.Start(*not_asap), STATUS_INVALID_PARAMETER);
  // A transfer whose type does not match the pipe's type is refused, in both directions.
  auto iso_on_bulk = host_.Isochronous(PipeOf(kVbi), 8);
  EXPECT_EQ(host_.Start(*iso_on_bulk), STATUS_INVALID_PARAMETER);
  auto bulk_on_iso = host_.Bulk(PipeOf(kVideo), 512);
  EXPECT_EQ(host_.Start(*bulk_on_iso), STATUS_INVALID_PARAMETER);
  auto stale = host_.Bulk(PipeOf(kVbi), 512);
  // A handle that no selected pipe has; besides the status, the URB carries the invalid-handle
  // code, the completion runs once, and nothing is left queued.
  stale->urb.pipe_handle = 0x7777;
  EXPECT_EQ(host_.Start(*stale), STATUS_INVALID_PARAMETER);
  EXPECT_EQ(stale->urb.header.status, usbstack::kUsbdStatusInvalidPipeHandle);
  EXPECT_EQ(stale->completions, 1);
  EXPECT_EQ(bridge_.PendingRequests(), 0u);
}

TEST_F(StreamingTest, ATransferCancelledBeforeItReachesTheBridgeCompletesCancelled) {
  auto transfer = host_.Bulk(PipeOf(kVbi), 512);
  // Built by hand instead of with Start, because Start calls Reuse, which would then come after
  // the Cancel; here the IRP is already cancelled when the bridge first sees it.
  transfer->irp.Reuse();
  transfer->irp.Cancel();
  transfer->irp.SetNextInternalControl(usbstack::kIoctlInternalUsbSubmitUrb, &transfer->urb,
                                       nullptr);
  transfer->irp.SetCompletionRoutine([&](usbstack::Irp& irp) {
    transfer->status = irp.io_status().status;
    ++transfer->completions;
    return STATUS_MORE_PROCESSING_REQUIRED;
  });
  // CallDriver reports pending, but the completion has already run with the cancelled status by
  // the time it returns.
  EXPECT_EQ(bridge_.CallDriver(transfer->irp), STATUS_PENDING);
  EXPECT_EQ(transfer->status, STATUS_CANCELLED);
  EXPECT_EQ(transfer->completions, 1);
}

// Transfers cancelled from another thread while the bus completes others: each completes
// exactly once, cancelled or not.
TEST_F(StreamingTest, CancelRacingTheBusCompletesEveryTransferOnce) {
  bridge_.streams().AttachSource(kVideo, std::make_unique<CounterSource>());
  constexpr int kTransfers = 64;
  std::vector<std::unique_ptr<Transfer>> transfers;
  for (int i = 0; i < kTransfers; ++i) {
    transfers.push_back(host_.Isochronous(PipeOf(kVideo), 8));
    host_.Start(*transfers.back());
  }
  std::thread canceller([&] {
    // Cancels every second transfer, counting down from the last: indices 63, 61, ..., 1, which is
    // 32 in all; the bus may already have completed some of them.
    for (int i = kTransfers - 1; i >= 0; i -= 2) transfers[i]->irp.Cancel();
  });
  int cancelled = 0;
  for (auto& transfer : transfers) {
    const NTSTATUS status = host_.Wait(*transfer);
    // A transfer the bus finished before its Cancel reports success, and one cancelled first
    // reports cancelled; no other status is allowed.
    EXPECT_TRUE(status == STATUS_SUCCESS || status == STATUS_CANCELLED);
    cancelled += status == STATUS_CANCELLED;
  }
  canceller.join();
  for (auto& transfer : transfers) EXPECT_EQ(transfer->completions, 1);
  // At most the 32 targeted transfers can be cancelled, and fewer when the bus wins the race.
  EXPECT_LE(cancelled, kTransfers / 2);
  EXPECT_EQ(bridge_.PendingRequests(), 0u);
}

// A board with a bulk OUT endpoint (as the encoder's firmware path uses).
BoardDescription BoardWithBulkOut() {
  // Adds endpoint 0x07, an OUT address because bit 0x80 is clear, with 512-byte bulk packets, to
  // the second setting of the sixth listed interface of the first configuration.
  BoardDescription board = DefaultBoard();
  board.configurations[0].interfaces[5].settings[1].endpoints.push_back(
      EndpointLayout{0x07, usbstack::PipeType::kBulk, 512, 1, 0});
  return board;
}

class RecordingSink : public StreamSink {
 public:
  // Appends every delivered chunk in order and ignores the first argument, so the recorded bytes
  // can be compared with the buffer that was sent.
  void Consume(std::int64_t, std::span<const std::uint8_t> data) override {
    bytes.insert(bytes.end(), data.begin(), data.end());
  }
  std::vector<std::uint8_t> bytes;
};

class BulkOutTest : public BridgeTest {
 protected:
  BulkOutTest() : BridgeTest(BoardWithBulkOut()) {}
};

TEST_F(BulkOutTest, BulkOutFeedsTheSink) {
  Configure();
  SelectSetting(6, 1);
  auto& sink = bridge_.streams().AttachSink(0x07, std::make_unique<RecordingSink>());
  auto transfer = host_.Bulk(*host_.Pipe(0x07), 4096);
  // Fills the buffer with i mod 256 so that any dropped or reordered byte changes what the sink
  // records.
  for (std::size_t i = 0; i < transfer->buffer.size(); ++i)
    transfer->buffer[i] = static_cast<std::uint8_t>(i);
  const std::int64_t submitted = Clock::Now();
  ASSERT_EQ(host_.Send(*transfer), STATUS_SUCCESS);
  EXPECT_EQ(transfer->urb.transfer_buffer_length, 4096u);
  // The sink must hold exactly the buffer's 4096 bytes, in the same order.
  EXPECT_EQ(sink.bytes, transfer->buffer);
  EXPECT_GE(Clock::Now(), submitted);
  EXPECT_EQ(bridge_.trace().Lines().back(), "bulk.out ep=0x07 len=4096");
}

}  // namespace
}  // namespace tvb::sim::testing
