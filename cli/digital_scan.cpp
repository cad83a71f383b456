// Scanning the digital rasters.
#include "cli/digital_scan.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "cli/bda_guids.h"
#include "cli/digital_channels.h"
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
// A frame wait longer than this ends the table reading for the multiplex, and the scan keeps what
// it has.
constexpr std::int64_t kSilenceMs = 2000;

// The modulation modes of ATSC's virtual channel tables.
struct VctModulation {
  std::uint8_t mode;
  std::int32_t modulation;
};
// This table translates the modulation mode from ATSC's virtual channel table; modes not listed
// leave the tuned modulation.
constexpr VctModulation kVctModulations[] = {
    {0x02, bda::BDA_MOD_64QAM}, {0x03, bda::BDA_MOD_256QAM}, {0x04, bda::BDA_MOD_8VSB}};

}  // namespace

std::string DigitalScan::RasterName() const {
  return DigitalChannels::RasterName(pair_.delivery, cable_);
}

std::vector<TuneAttempt> DigitalScan::Attempts() const {
  // DVB-T makes one attempt with no modulation or symbol rate. DVB-C gets TuneAttempts::Cable's
  // list, searching symbol rates when none is given.
  switch (pair_.delivery) {
    case DigitalDelivery::kDvbT:
      return {{bda::BDA_MOD_NOT_SET, 0}};
    case DigitalDelivery::kDvbC:
      return TuneAttempts::Cable(bda::BDA_MOD_NOT_SET, options_.symbol_rate);
    case DigitalDelivery::kAtsc:
      break;
  }
  // ATSC broadcast is 8-VSB only. ATSC cable tries each cable modulation in turn, with symbol rate
  // 0.
  if (!cable_) return {{bda::BDA_MOD_8VSB, 0}};
  std::vector<TuneAttempt> attempts;
  for (const std::int32_t modulation : TuneAttempts::CableModulations()) {
    attempts.push_back({modulation, 0});
  }
  return attempts;
}

std::optional<Failure> DigitalScan::Run(std::vector<Multiplex>* found) {
  std::vector<DigitalPair> pairs;
  if (auto failure = DigitalPairs::Find(session_, &pairs)) return failure;
  PairChoice choice{options_.delivery, options_.receiver, bda::BDA_MOD_NOT_SET};
  // ATSC's cable raster is the QAM tuner's.
  if (cable_) choice.modulation = bda::BDA_MOD_256QAM;
  if (auto failure = DigitalPairs::Choose(pairs, choice, session_.board().board.name, &pair_)) {
    return failure;
  }
  std::unique_ptr<ks::FilterHandle> filter;
  NTSTATUS status = session_.client().OpenFilter(pair_.tuner_link, &filter);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the digital tuner filter", status};
  DigitalTuner tuner(std::move(filter));

  const DigitalDelivery delivery = pair_.delivery;
  const std::vector<TuneAttempt> attempts = Attempts();
  for (const ChannelPlan::Channel& channel : DigitalChannels::Raster(delivery, cable_)) {
    // The --bandwidth option overrides each channel's own width for the whole scan.
    const std::uint32_t bandwidth =
        options_.bandwidth_mhz.value_or(DigitalChannels::WidthMhz(channel));
    for (const TuneAttempt& attempt : attempts) {
      // For ATSC the centre is moved back to the picture carrier. For example, a 57 MHz centre is
      // tuned at 55.25 MHz.
      status = tuner.Tune({DigitalChannels::TunerFrequency(delivery, channel.frequency),
                           attempt.modulation, bandwidth, attempt.symbol_rate});
      // A tune call that fails aborts the whole scan, but an attempt that gets no lock only moves
      // on to the next attempt.
      if (!NT_SUCCESS(status)) return Failure{"tuning channel " + channel.name + " failed", status};
      if (!tuner.WaitForLock(kLockBoundMs)) continue;
      Multiplex multiplex{channel,   attempt.modulation, 0, {}, delivery,
                          bandwidth, attempt.symbol_rate};
      // DVB-T keeps BDA_MOD_NOT_SET; the other deliveries replace the attempt's modulation with
      // what the tuner reports.
      if (delivery != DigitalDelivery::kDvbT) tuner.ReadModulation(&multiplex.modulation);
      DigitalTuner::Signal signal;
      tuner.ReadSignal(&signal);
      multiplex.quality = signal.quality;
      if (auto failure = ReadServices(&multiplex)) return failure;
      found->push_back(std::move(multiplex));
      // The first locked attempt ends the channel, so each channel adds at most one multiplex.
      break;
    }
  }
  return std::nullopt;
}

std::optional<Failure> DigitalScan::ReadServices(Multiplex* multiplex) {
  TransportCapture capture;
  if (auto failure = capture.Start(session_.client(), pair_.receiver_link)) return failure;
  TransportPackets packets;
  ServiceTables tables;
  // Reading stops after 40 frames, once the tables are complete, or on a timeout, whichever comes
  // first.
  for (std::uint64_t frames = 0; frames < kTableFrames && !tables.Complete(); ++frames) {
    std::span<const std::uint8_t> frame;
    const NTSTATUS status = capture.Next(Timeout::RelativeMs(kSilenceMs), &frame);
    // A timeout is not a failure; the services read until then are kept.
    if (status == STATUS_TIMEOUT) break;
    if (!NT_SUCCESS(status)) return Failure{"the transport-stream pin failed", status};
    tables.Take(packets.Take(frame));
  }
  multiplex->services = tables.Services();
  // A mode stated in the VCT overrides the modulation found by tuning.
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
      // A service without a name is listed as "program" and its program number, so every service
      // gets an entry.
      const std::string name =
          service.name.empty() ? "program " + std::to_string(service.program) : service.name;
      entries.push_back(ChannelEntry{name, multiplex.channel.frequency, multiplex.modulation,
                                     service.program, service.vchannel, multiplex.delivery,
                                     multiplex.bandwidth_mhz, multiplex.symbol_rate});
    }
  }
  return entries;
}

}  // namespace tvb::cli
