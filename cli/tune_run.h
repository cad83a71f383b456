// One `tune` on a started device: the multiplex resolved from the options, the filter pair
// that receives it, the change set and the wait for lock, then the loop that writes the
// capture pin's frames as whole packets until the packet count, the duration, Ctrl-C or the
// board's removal ends it. The output always ends on a packet boundary.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/capture_progress.h"
#include "cli/channel_file.h"
#include "cli/digital_pairs.h"
#include "cli/digital_tuner.h"
#include "cli/failure.h"
#include "cli/session.h"
#include "cli/transport_capture.h"
#include "cli/transport_packets.h"
#include "cli/tune_attempts.h"
#include "cli/tune_command.h"

namespace tvb::cli {

class TuneRun {
 public:
  // `standard_output` receives the stream unless --ts names a file.
  TuneRun(Session& session, const TuneCommand::Settings& settings, std::ostream& standard_output,
          CaptureProgress& progress);
  TuneRun(const TuneRun&) = delete;
  TuneRun& operator=(const TuneRun&) = delete;

  std::optional<Failure> Run();

 private:
  // What the options or the channel file ask for.
  std::optional<Failure> Resolve();
  // The pair that receives it, and the frequency, bandwidth and attempts to tune there.
  std::optional<Failure> Place();
  // Tries the modulations in turn until one locks, then starts the capture pin.
  std::optional<Failure> Tune();
  // What a tune of `delivery` tries for the modulation and symbol rate asked.
  static std::optional<Failure> Attempts(DigitalDelivery delivery, std::int32_t asked,
                                         std::optional<std::uint32_t> symbol_rate,
                                         std::vector<TuneAttempt>* tried);
  std::optional<Failure> OpenOutput();
  std::optional<Failure> Loop();
  // Writes the frame's whole packets, up to the packet limit; false when the output failed.
  bool Write(std::span<const std::uint8_t> frame);
  void ShowProgress();
  std::optional<Failure> Lost(NTSTATUS status) const;
  std::optional<Failure> Finish();
  // "183 MHz (8-VSB)", "514 MHz (DVB-T, 8 MHz)", "346 MHz (DVB-C 256-QAM, 6900 kS/s)".
  std::string Target() const;

  Session& session_;
  const TuneCommand::Settings& settings_;
  std::ostream& standard_output_;
  CaptureProgress& progress_;
  PairChoice choice_;
  std::optional<ChannelEntry> entry_;         // the channel file's service
  DigitalTuner::Request request_;             // its frequency: the channel centre
  std::optional<std::uint32_t> symbol_rate_;  // DVB-C's, when given
  std::vector<TuneAttempt> attempts_;
  DigitalPair pair_;
  std::unique_ptr<DigitalTuner> tuner_;
  TransportCapture capture_;
  TransportPackets packets_;
  std::unique_ptr<std::ofstream> file_;
  std::ostream* out_ = nullptr;
  std::uint64_t frames_ = 0;
  std::uint64_t written_ = 0;  // packets
  std::int64_t started_ = 0;
};

}  // namespace tvb::cli
