// Scanning the ATSC rasters.
#include "cli/digital_scan.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "cli/atsc_channels.h"
#include "cli/bda_guids.h"
#include "cli/digital_tuner.h"
#include "cli/transport_capture.h"
#include "cli/transport_packets.h"

namespace tvb::cli {

namespace {

// The commit returns once the demodulator has acquired or given up; the bound covers a lock
// that the statistics report a little later.
constexpr std::int64_t kLockBoundMs = 500;
// Tables repeat many times a second; 40 frames are half a second of 8-VSB.
constexpr std::uint64_t kTableFrames = 40;
constexpr std::int64_t kSilenceMs = 2000;

constexpr std::int32_t kBroadcastModulations[] = {bda::BDA_MOD_8VSB};

// The modulation modes of ATSC's virtual channel tables.
struct VctModulation {
  std::uint8_t mode;
  std::int32_t modulation;
};
constexpr VctModulation kVctModulations[] = {
    {0x02, bda::BDA_MOD_64QAM}, {0x03, bda::BDA_MOD_256QAM}, {0x04, bda::BDA_MOD_8VSB}};
constexpr std::int32_t kCableModulations[] = {bda::BDA_MOD_256QAM, bda::BDA_MOD_64QAM};

}  // namespace

std::optional<Failure> DigitalScan::Run(std::vector<Multiplex>* found) {
  std::vector<DigitalPair> pairs;
  if (auto failure = DigitalPairs::Find(session_, &pairs)) return failure;
  if (!pairs.front().Atsc()) {
    return Failure{"scan --digital walks the ATSC rasters; board " + session_.board().board.name +
                       " receives DVB",
                   std::nullopt};
  }
  const std::span<const std::int32_t> modulations =
      cable_ ? std::span<const std::int32_t>(kCableModulations)
             : std::span<const std::int32_t>(kBroadcastModulations);
  const DigitalPair& pair = DigitalPairs::For(pairs, modulations.front());
  std::unique_ptr<ks::FilterHandle> filter;
  NTSTATUS status = session_.client().OpenFilter(pair.tuner_link, &filter);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the digital tuner filter", status};
  DigitalTuner tuner(std::move(filter));

  for (const ChannelPlan::Channel& channel : AtscChannels::Raster(cable_)) {
    for (const std::int32_t modulation : modulations) {
      status = tuner.Tune({AtscChannels::TunerFrequency(channel.frequency), modulation,
                           AtscChannels::kBandwidthMhz});
      if (!NT_SUCCESS(status)) return Failure{"tuning channel " + channel.name + " failed", status};
      if (!tuner.WaitForLock(kLockBoundMs)) continue;
      Multiplex multiplex{channel, modulation, 0, {}};
      tuner.ReadModulation(&multiplex.modulation);
      DigitalTuner::Signal signal;
      tuner.ReadSignal(&signal);
      multiplex.quality = signal.quality;
      if (auto failure = ReadServices(pair, &multiplex)) return failure;
      found->push_back(std::move(multiplex));
      break;
    }
  }
  return std::nullopt;
}

std::optional<Failure> DigitalScan::ReadServices(const DigitalPair& pair, Multiplex* multiplex) {
  TransportCapture capture;
  if (auto failure = capture.Start(session_.client(), pair.receiver_link)) return failure;
  TransportPackets packets;
  ServiceTables tables;
  for (std::uint64_t frames = 0; frames < kTableFrames && !tables.Complete(); ++frames) {
    std::span<const std::uint8_t> frame;
    const NTSTATUS status = capture.Next(Timeout::RelativeMs(kSilenceMs), &frame);
    if (status == STATUS_TIMEOUT) break;
    if (!NT_SUCCESS(status)) return Failure{"the transport-stream pin failed", status};
    tables.Take(packets.Take(frame));
  }
  multiplex->services = tables.Services();
  if (const std::optional<std::uint8_t> mode = tables.modulation_mode()) {
    const auto stated = std::find_if(std::begin(kVctModulations), std::end(kVctModulations),
                                     [&](const VctModulation& m) { return m.mode == *mode; });
    if (stated != std::end(kVctModulations)) multiplex->modulation = stated->modulation;
  }
  return std::nullopt;
}

std::vector<ChannelEntry> DigitalScan::Entries(const std::vector<Multiplex>& found) {
  std::vector<ChannelEntry> entries;
  for (const Multiplex& multiplex : found) {
    for (const Service& service : multiplex.services) {
      const std::string name =
          service.name.empty() ? "program " + std::to_string(service.program) : service.name;
      entries.push_back(ChannelEntry{name, multiplex.channel.frequency, multiplex.modulation,
                                     service.program, service.vchannel});
    }
  }
  return entries;
}

}  // namespace tvb::cli
