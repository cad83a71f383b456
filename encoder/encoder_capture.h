// The encoder's capture as the device drives it: the start that hands it every setting and
// sets it coding, the stop, the audio mute around a channel change, and the settings that
// reach a running encoder at once (bit rate and filters). Every sequence runs under the
// encoder's mutex, so property requests, capture start and stop and channel changes never
// interleave inside the mailbox.
#pragma once

#include <cstdint>

#include "encoder/encoder_commands.h"
#include "encoder/encoder_host.h"
#include "encoder/encoder_settings.h"
#include "encoder/encoder_startup.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class EncoderCapture {
 public:
  // The capture-control register written just before the start command.
  static constexpr std::uint16_t kCaptureControl = 0x2120;
  static constexpr std::uint32_t kCaptureArm = 0x80;
  // Read once the encoder runs; reading it clears the encoder's pending status.
  static constexpr std::uint16_t kCaptureStatus = 0x20F8;

  // `settings` is the device's record, which outlives the object.
  EncoderCapture(EncoderHost& host, EncoderStartup& startup, EncoderSettings& settings);
  EncoderCapture(const EncoderCapture&) = delete;
  EncoderCapture& operator=(const EncoderCapture&) = delete;

  // Brings a silent encoder up again, applies the settings and starts the coding. The status
  // of the input initialization or of the start command when either fails; the capture then
  // does not count as started.
  NTSTATUS StartCapture();
  // Stops a started capture; nothing otherwise.
  void StopCapture();
  // Mutes the encoder's audio before a channel change, once.
  void MuteForTuning();
  // Restarts the encoder's input after the change and unmutes its audio.
  void UnmuteAfterTuning();
  // Sends the stored bit rate with its peak kept inside the window the encoder takes; the
  // stored peak stays as it is.
  NTSTATUS ApplyBitRate();
  // Applies `filters` to the encoder at once and stores them when the firmware took them.
  NTSTATUS ApplyFilters(const EncoderFilters& filters);

  bool Started() const;
  bool AudioMuted() const;
  EncoderHost& host() { return host_; }
  EncoderSettings& settings() { return settings_; }

 private:
  EncoderHost& host_;
  EncoderStartup& startup_;
  EncoderSettings& settings_;
  EncoderCommands commands_{host_};
  bool started_ = false;      // under the host's mutex
  bool audio_muted_ = false;  // under the host's mutex
};

}  // namespace tvb
