// The pieces of the stream engine's transfer path: which bytes of a completed transfer are
// payload, and the completed list that the USB completion path fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/clock.h"
#include "streaming/completed_list.h"
#include "streaming/stream_transfer.h"

namespace tvb::testing {
namespace {

using usbstack::IsoPacketDescriptor;
// (offset, length) of each chunk handed on.
using Chunks = std::vector<std::pair<std::size_t, std::size_t>>;

// A transfer of `buffer_size` bytes whose URB reports `packets` as completed.
StreamTransfer MakeTransfer(std::uint32_t buffer_size, std::vector<IsoPacketDescriptor> packets) {
  StreamTransfer transfer;
  transfer.layout = {buffer_size, static_cast<std::uint32_t>(packets.size())};
  transfer.buffer = PoolArray<std::uint8_t>::Make(buffer_size);
  transfer.urb = Pool::Make<usbstack::Urb>(kDriverPoolTag);
  transfer.packets = PoolArray<IsoPacketDescriptor>::Make(packets.size());
  std::copy(packets.begin(), packets.end(), transfer.packets.data());
  transfer.urb->iso_packets = transfer.packets.span();
  return transfer;
}

Chunks ChunksOf(StreamTransfer& transfer, bool bulk) {
  Chunks chunks;
  const std::uint8_t* base = transfer.buffer.data();
  transfer.ForEachChunk(bulk, [&](std::span<const std::uint8_t> chunk) {
    chunks.emplace_back(static_cast<std::size_t>(chunk.data() - base), chunk.size());
  });
  return chunks;
}

struct ChunkCase {
  const char* name;
  std::vector<IsoPacketDescriptor> packets;
  Chunks chunks;
};

class IsochronousChunkTest : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(IsochronousChunkTest, NonEmptyPacketsInOrderEachItsOwnChunk) {
  StreamTransfer transfer = MakeTransfer(4 * 1024, GetParam().packets);
  transfer.completed_length = 1;
  EXPECT_EQ(ChunksOf(transfer, false), GetParam().chunks);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, IsochronousChunkTest,
    ::testing::Values(
        ChunkCase{"AllFull",
                  {{0, 1024, 0}, {1024, 1024, 0}, {2048, 1024, 0}, {3072, 1024, 0}},
                  {{0, 1024}, {1024, 1024}, {2048, 1024}, {3072, 1024}}},
        ChunkCase{"EmptyPacketsSkipped",
                  {{0, 0, 0}, {1024, 300, 0}, {2048, 0, 0}, {3072, 7, 0}},
                  {{1024, 300}, {3072, 7}}},
        ChunkCase{"ShortPacketsKeepTheirOffsets",
                  {{0, 12, 0}, {1024, 1024, 0}, {2048, 1, 0}, {3072, 0, 0}},
                  {{0, 12}, {1024, 1024}, {2048, 1}}},
        // A descriptor reaching past the buffer is not trusted; the others still count.
        ChunkCase{"DescriptorOutsideTheBufferSkipped",
                  {{0, 100, 0}, {3072, 2000, 0}, {5000, 10, 0}, {2048, 50, 0}},
                  {{0, 100}, {2048, 50}}}),
    [](const ::testing::TestParamInfo<ChunkCase>& param) { return param.param.name; });

TEST(BulkChunkTest, OnlyTheBytesReceivedAreDelivered) {
  StreamTransfer transfer = MakeTransfer(163840, {});
  transfer.completed_length = 1000;
  EXPECT_EQ(ChunksOf(transfer, true), (Chunks{{0, 1000}}));
  transfer.completed_length = 163840;
  EXPECT_EQ(ChunksOf(transfer, true), (Chunks{{0, 163840}}));
}

TEST(CompletedListTest, KeepsCompletionOrderAndListsATransferOnce) {
  CompletedList list;
  StreamTransfer first;
  StreamTransfer second;
  list.Put(first);
  list.Put(second);
  list.Put(first);  // already listed
  EXPECT_EQ(list.Length(), 2u);
  EXPECT_EQ(list.Take(), &first);
  EXPECT_FALSE(first.on_list);
  list.Put(first);  // listed again after it was taken
  EXPECT_EQ(list.Take(), &second);
  EXPECT_EQ(list.Take(), &first);
  EXPECT_EQ(list.Take(), nullptr);
  EXPECT_EQ(list.Length(), 0u);
}

TEST(CompletedListTest, EventIsSignalledExactlyWhileTransfersAreListed) {
  CompletedList list;
  StreamTransfer transfer;
  EXPECT_EQ(list.Wait(Timeout{0}), STATUS_TIMEOUT);
  list.Put(transfer);
  EXPECT_EQ(list.Wait(Timeout{0}), STATUS_SUCCESS);
  list.Take();
  EXPECT_EQ(list.Wait(Timeout{0}), STATUS_TIMEOUT);
  // A wake-up that found nothing is forgotten by the next look at the empty list.
  list.Wake();
  EXPECT_EQ(list.Wait(Timeout{0}), STATUS_SUCCESS);
  EXPECT_EQ(list.Take(), nullptr);
  EXPECT_EQ(list.Wait(Timeout{0}), STATUS_TIMEOUT);
}

}  // namespace
}  // namespace tvb::testing
