// Matching what a receiver delivered against the virtual board's generated transport stream.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "sim/air.h"
#include "sim/reception.h"
#include "sim/transport_stream_generator.h"

namespace tvb::testing {

// Whether `stream`, whole packets, is the stream `multiplex` generates from one of its first
// `search` packets on, every packet following in order: a lost, repeated or reordered packet
// shows in the counting payload. The start is where the stream's first packets (up to
// kAnchor) all match: a table packet alone repeats unchanged, so it cannot place the start.
inline ::testing::AssertionResult CarriesGeneratedStream(std::span<const std::uint8_t> stream,
                                                         const sim::Multiplex& multiplex,
                                                         int search = 1'000'000) {
  constexpr std::size_t kPacket = sim::TransportStreamSource::kPacketSize;
  constexpr std::size_t kAnchor = 16;
  if (stream.size() % kPacket != 0) {
    return ::testing::AssertionFailure() << stream.size() << " bytes are no whole packets";
  }
  if (stream.empty()) return ::testing::AssertionFailure() << "no packets";
  const std::size_t packets = stream.size() / kPacket;
  const std::size_t anchor = std::min(kAnchor, packets);
  sim::TransportStreamGenerator reference(sim::Reception::GeneratedStream(multiplex));
  // The last `anchor` reference packets, oldest first at `oldest`.
  std::vector<std::vector<std::uint8_t>> window(anchor, std::vector<std::uint8_t>(kPacket));
  std::size_t oldest = 0;
  const auto next = [&](std::vector<std::uint8_t>& packet) {
    reference.NextPacket(std::span<std::uint8_t, kPacket>(packet.data(), kPacket));
  };
  const auto matches = [&](std::size_t packet, const std::vector<std::uint8_t>& expected) {
    return std::equal(expected.begin(), expected.end(), stream.begin() + packet * kPacket);
  };
  for (std::size_t i = 0; i + 1 < anchor; ++i) next(window[i]);
  oldest = 0;
  bool found = false;
  for (int skipped = 0; skipped < search && !found; ++skipped) {
    next(window[(oldest + anchor - 1) % anchor]);
    found = true;
    for (std::size_t i = 0; i < anchor && found; ++i) {
      found = matches(i, window[(oldest + i) % anchor]);
    }
    if (!found) oldest = (oldest + 1) % anchor;
  }
  if (!found) {
    return ::testing::AssertionFailure()
           << "the first " << anchor << " packets are not a run of the multiplex's";
  }
  std::vector<std::uint8_t> expected(kPacket);
  for (std::size_t packet = anchor; packet < packets; ++packet) {
    next(expected);
    if (!matches(packet, expected)) {
      return ::testing::AssertionFailure() << "packet " << packet << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tvb::testing
