// Tuning a multiplex and writing its stream.
#include "cli/tune_run.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli/channel_file.h"
#include "cli/digital_channels.h"
#include "cli/frequency_text.h"
#include "cli/interrupt_guard.h"
#include "cli/modulation_names.h"
#include "platform/kernel/clock.h"

namespace tvb::cli {

namespace {

// The demodulator has acquired (or given up) when the commit returns; the bound covers a
// lock that the statistics report a little later.
constexpr std::int64_t kLockBoundMs = 1000;
// A running multiplex fills a frame every few milliseconds.
constexpr std::int64_t kSilenceMs = 2000;
// A progress line goes to standard error after every sixteenth counted frame, so it stays current
// without reading the signal for each frame.
constexpr std::uint64_t kProgressEvery = 16;
// Default channel widths when neither the raster nor the channel file gives one: 6 MHz for ATSC, 8
// MHz for DVB-T and DVB-C.
constexpr std::uint32_t kAtscBandwidthMhz = 6;
constexpr std::uint32_t kDvbBandwidthMhz = 8;

}  // namespace

TuneRun::TuneRun(Session& session, const TuneCommand::Settings& settings,
                 std::ostream& standard_output, CaptureProgress& progress)
    : session_(session),
      settings_(settings),
      standard_output_(standard_output),
      progress_(progress) {}

// Each step runs only when the ones before it succeeded, but Finish always runs, so the capture,
// the tuner and the file are closed after any failure as well; an earlier failure wins over
// Finish's own.
std::optional<Failure> TuneRun::Run() {
  std::optional<Failure> failure = Resolve();
  if (!failure) failure = Place();
  if (!failure) failure = Tune();
  if (!failure) failure = OpenOutput();
  if (!failure) failure = Loop();
  std::optional<Failure> finished = Finish();
  return failure ? failure : finished;
}

std::optional<Failure> TuneRun::Resolve() {
  request_.modulation = settings_.modulation;
  choice_ = {settings_.digital.delivery, settings_.digital.receiver, settings_.modulation};
  // Without a channel file entry_ stays empty, and the user's modulation, possibly unset, goes
  // unchanged to both the tuner request and the pair choice.
  if (settings_.channels.empty()) return std::nullopt;
  std::vector<ChannelEntry> entries;
  if (auto failure = ChannelFile::Read(settings_.channels, &entries)) return failure;
  entry_ = ChannelFile::Find(entries, settings_.service);
  if (!entry_) {
    return Failure{"no service " + settings_.service + " in " + settings_.channels, std::nullopt};
  }
  // A --delivery that contradicts the service's own system is refused rather than overridden.
  if (settings_.digital.delivery && *settings_.digital.delivery != entry_->delivery) {
    return Failure{settings_.service + " is a " + std::string(DeliveryName(entry_->delivery)) +
                       " service, not " + std::string(DeliveryName(*settings_.digital.delivery)),
                   std::nullopt};
  }
  // The pair must match the service's system, so the file's delivery replaces whatever the options
  // left unset.
  choice_.delivery = entry_->delivery;
  // The file's modulation, unless the user chose one.
  if (request_.modulation == bda::BDA_MOD_NOT_SET) request_.modulation = entry_->modulation;
  choice_.modulation = request_.modulation;
  return std::nullopt;
}

std::optional<Failure> TuneRun::Place() {
  std::vector<DigitalPair> pairs;
  if (auto failure = DigitalPairs::Find(session_, &pairs)) return failure;
  if (auto failure = DigitalPairs::Choose(pairs, choice_, session_.board().board.name, &pair_)) {
    return failure;
  }
  const DigitalDelivery delivery = pair_.delivery;
  // The default width follows the pair actually chosen, not what was asked for.
  std::uint32_t width_mhz =
      delivery == DigitalDelivery::kAtsc ? kAtscBandwidthMhz : kDvbBandwidthMhz;
  // Precedence: --frequency, then --channel, then the channel file's service; only a raster
  // channel or a file entry with a non-zero bandwidth changes the default width, and --bandwidth
  // overrides all of them.
  if (settings_.frequency) {
    request_.frequency = *settings_.frequency;
  } else if (!settings_.channel.empty()) {
    const std::optional<ChannelPlan::Channel> channel =
        DigitalChannels::Find(settings_.channel, delivery, settings_.cable);
    if (!channel) {
      return Failure{"no channel " + settings_.channel + " on the " +
                         DigitalChannels::RasterName(delivery, settings_.cable) + " raster",
                     std::nullopt};
    }
    request_.frequency = channel->frequency;
    width_mhz = DigitalChannels::WidthMhz(*channel);
  } else {
    request_.frequency = entry_->frequency;
    if (entry_->bandwidth_mhz != 0) width_mhz = entry_->bandwidth_mhz;
  }
  request_.bandwidth_mhz = settings_.digital.bandwidth_mhz.value_or(width_mhz);
  symbol_rate_ = settings_.digital.symbol_rate;
  // An explicit symbol rate wins; otherwise the service's, when the file gives a non-zero one;
  // with neither, symbol_rate_ stays empty.
  if (!symbol_rate_ && entry_ && entry_->symbol_rate != 0) symbol_rate_ = entry_->symbol_rate;
  return Attempts(delivery, request_.modulation, symbol_rate_, &attempts_);
}

std::optional<Failure> TuneRun::Tune() {
  DigitalTuner::Request tuning = request_;
  // The tuner gets the frequency converted for the delivery system, while request_ keeps the
  // channel centre that Target prints.
  tuning.frequency = DigitalChannels::TunerFrequency(pair_.delivery, request_.frequency);
  std::unique_ptr<ks::FilterHandle> filter;
  NTSTATUS status = session_.client().OpenFilter(pair_.tuner_link, &filter);
  if (!NT_SUCCESS(status)) return Failure{"cannot open the digital tuner filter", status};
  tuner_ = std::make_unique<DigitalTuner>(std::move(filter));
  const std::int32_t asked = request_.modulation;
  for (const TuneAttempt& attempt : attempts_) {
    tuning.modulation = attempt.modulation;
    tuning.symbol_rate = attempt.symbol_rate;
    // request_ follows the attempt so that a refused change set names the modulation just tried.
    request_.modulation = attempt.modulation;
    status = tuner_->Tune(tuning);
    if (!NT_SUCCESS(status)) return Failure{"tuning " + Target() + " failed", status};
    // The first attempt that locks starts the capture on the receiver filter and ends the search;
    // a change set the driver refuses ends it at once with that status, without trying the
    // remaining attempts.
    if (tuner_->WaitForLock(kLockBoundMs))
      return capture_.Start(session_.client(), pair_.receiver_link);
  }
  // A search names what it searched for.
  if (attempts_.size() > 1) request_.modulation = asked;
  // With kLockBoundMs at 1000 the message reads "within 1 s".
  return Failure{"no multiplex locked at " + Target() + " within " +
                     std::to_string(kLockBoundMs / 1000) + " s",
                 std::nullopt};
}

std::optional<Failure> TuneRun::Attempts(DigitalDelivery delivery, std::int32_t asked,
                                         std::optional<std::uint32_t> symbol_rate,
                                         std::vector<TuneAttempt>* tried) {
  switch (delivery) {
    case DigitalDelivery::kAtsc:
      // The driver searches when none is given.
      *tried = {{asked, 0}};
      return std::nullopt;
    case DigitalDelivery::kDvbT:
      if (asked != bda::BDA_MOD_NOT_SET) {
        return Failure{"DVB-T finds its constellation itself; --modulation is for ATSC and DVB-C",
                       std::nullopt};
      }
      // A set modulation would select DVB-C on a DVB-T plus DVB-C board.
      *tried = {{bda::BDA_MOD_NOT_SET, 0}};
      return std::nullopt;
    case DigitalDelivery::kDvbC:
      break;
  }
  // For DVB-C only 8-VSB is refused here; any other value, set or not, goes to TuneAttempts::Cable
  // together with the symbol rate to build the list.
  if (asked == bda::BDA_MOD_8VSB) {
    return Failure{"8-VSB is no DVB-C constellation", std::nullopt};
  }
  *tried = TuneAttempts::Cable(asked, symbol_rate);
  return std::nullopt;
}

std::optional<Failure> TuneRun::OpenOutput() {
  // OpenOutput runs only after a lock, so a failed tune leaves an existing file at --ts untouched;
  // an empty --ts or "-" writes to the command's output.
  if (settings_.ts.empty() || settings_.ts == Command::kStandardOutput) {
    out_ = &standard_output_;
    return std::nullopt;
  }
  file_ = std::make_unique<std::ofstream>(settings_.ts, std::ios::binary | std::ios::trunc);
  if (!*file_) {
    return Failure{"cannot create " + settings_.ts + ": " + std::strerror(errno), std::nullopt};
  }
  out_ = file_.get();
  return std::nullopt;
}

std::optional<Failure> TuneRun::Loop() {
  const InterruptGuard interrupt;
  started_ = Clock::Now();
  // Clock values count 100-ns units, as ShowProgress's division by 1e7 shows: --duration 2.5
  // becomes 25,000,000 units, and 0 means no limit.
  const auto duration = static_cast<std::int64_t>(std::llround(settings_.duration * 1e7));
  while (!InterruptGuard::Requested()) {
    // Both limits are checked before each read, so the loop stops without waiting for another
    // frame once the packet count or the duration is reached.
    if (settings_.packets != 0 && written_ >= settings_.packets) break;
    if (duration != 0 && Clock::Now() - started_ >= duration) break;
    // The equality test fires once, since frames_ only grows and the next counted frame moves it
    // past unplug_after.
    if (settings_.unplug_after != 0 && frames_ == settings_.unplug_after) {
      session_.SurpriseRemove();
    }
    std::span<const std::uint8_t> frame;
    const NTSTATUS status = capture_.Next(Timeout::RelativeMs(kSilenceMs), &frame);
    // Any status but success, including the timeout after kSilenceMs without a frame, ends the
    // loop through Lost.
    if (status != STATUS_SUCCESS) return Lost(status);
    // An empty frame is neither counted nor written.
    if (frame.empty()) continue;
    ++frames_;
    if (!Write(frame)) return Failure{"cannot write the transport stream", std::nullopt};
    if (frames_ % kProgressEvery == 0) ShowProgress();
  }
  return std::nullopt;
}

bool TuneRun::Write(std::span<const std::uint8_t> frame) {
  // packets_.Take yields only whole packets, so the output stays on packet boundaries.
  std::span<const std::uint8_t> whole = packets_.Take(frame);
  if (settings_.packets != 0) {
    // With a limit of 1000 packets and 990 written, room is 10 and only the first 10 packets of
    // this frame go out; written_ then equals the limit and Loop stops before the next read.
    const std::uint64_t room = settings_.packets - written_;
    whole = whole.first(std::min<std::size_t>(
        whole.size(), static_cast<std::size_t>(room) * TransportPackets::kPacketSize));
  }
  out_->write(reinterpret_cast<const char*>(whole.data()),
              static_cast<std::streamsize>(whole.size()));
  written_ += whole.size() / TransportPackets::kPacketSize;
  // A player reading standard output shows the stream as it comes.
  if (out_ == &standard_output_) out_->flush();
  // The stream's state carries any write or flush failure back to Loop.
  return static_cast<bool>(*out_);
}

void TuneRun::ShowProgress() {
  DigitalTuner::Signal signal;
  // The signal is read from the tuner filter for each progress line, not from the capture.
  tuner_->ReadSignal(&signal);
  // snprintf truncates a longer line to 159 characters.
  char line[160];
  std::snprintf(line, sizeof line,
                "lock %s  strength %u  quality %u  packets %llu  continuity errors %llu  "
                "elapsed %.1f s",
                signal.locked ? "yes" : "no", signal.strength, signal.quality,
                static_cast<unsigned long long>(written_),
                static_cast<unsigned long long>(packets_.continuity_errors()),
                static_cast<double>(Clock::Now() - started_) / 1e7);
  progress_.Show(line);
}

std::optional<Failure> TuneRun::Lost(NTSTATUS status) const {
  // Removal is checked first, so a pulled board reports the packets written instead of a timeout
  // or a pin error.
  if (TransportCapture::Removed(session_.client(), pair_.receiver_link)) {
    return Failure{"the board was removed during the tune; " + std::to_string(written_) +
                       " whole packets written",
                   std::nullopt};
  }
  if (status == STATUS_TIMEOUT) {
    // kSilenceMs / 1000 gives "2 s"; the failure carries STATUS_IO_TIMEOUT rather than the wait's
    // own status.
    return Failure{"the multiplex at " + Target() + " delivered nothing for " +
                       std::to_string(kSilenceMs / 1000) + " s",
                   STATUS_IO_TIMEOUT};
  }
  return Failure{"the transport-stream pin failed", status};
}

std::optional<Failure> TuneRun::Finish() {
  // A final progress line appears only when frames arrived, so a failed tune prints none.
  if (frames_ != 0) ShowProgress();
  progress_.Finish();
  capture_.Close();
  // tuner_ is null when Run stopped before Tune opened the filter.
  if (tuner_) tuner_->Close();
  if (!file_) return std::nullopt;
  // Closing flushes the file, so a failed final write shows in the state checked next; standard
  // output is left open.
  file_->close();
  if (!*file_) return Failure{"cannot write " + settings_.ts, std::nullopt};
  return std::nullopt;
}

std::string TuneRun::Target() const {
  const std::string frequency = FrequencyText(request_.frequency);
  switch (pair_.delivery) {
    case DigitalDelivery::kDvbT:
      return frequency + " (DVB-T, " + std::to_string(request_.bandwidth_mhz) + " MHz)";
    case DigitalDelivery::kDvbC:
      return frequency + " (DVB-C " + ModulationName(request_.modulation) + ", " +
             TuneAttempts::SymbolRateText(symbol_rate_) + ")";
    case DigitalDelivery::kAtsc:
      break;
  }
  // ATSC names only the modulation, which is unset when the driver is left to search.
  return frequency + " (" + ModulationName(request_.modulation) + ")";
}

}  // namespace tvb::cli
