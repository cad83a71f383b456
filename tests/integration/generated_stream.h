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
// shows in the counting payload.
inline ::testing::AssertionResult CarriesGeneratedStream(std::span<const std::uint8_t> stream,
                                                         const sim::Multiplex& multiplex,
                                                         int search = 1'000'000) {
  constexpr std::size_t kPacket = sim::TransportStreamSource::kPacketSize;
  if (stream.size() % kPacket != 0) {
    return ::testing::AssertionFailure() << stream.size() << " bytes are no whole packets";
  }
  sim::TransportStreamGenerator reference(sim::Reception::GeneratedStream(multiplex));
  std::vector<std::uint8_t> expected(kPacket);
  const auto next = [&] { reference.NextPacket(std::span<std::uint8_t, kPacket>(expected)); };
  if (stream.empty()) return ::testing::AssertionFailure() << "no packets";
  bool found = false;
  for (int skipped = 0; skipped < search && !found; ++skipped) {
    next();
    found = std::equal(expected.begin(), expected.end(), stream.begin());
  }
  if (!found) return ::testing::AssertionFailure() << "the first packet is not the multiplex's";
  for (std::size_t packet = 1; packet < stream.size() / kPacket; ++packet) {
    next();
    if (!std::equal(expected.begin(), expected.end(), stream.begin() + packet * kPacket)) {
      return ::testing::AssertionFailure() << "packet " << packet << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace tvb::testing
