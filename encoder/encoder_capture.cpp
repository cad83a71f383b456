// The encoder's capture, mute and immediate settings.
#include "encoder/encoder_capture.h"

#include <mutex>

#include "platform/kernel/clock.h"

namespace tvb {

namespace {

// The start command carries this single argument.
constexpr std::uint32_t kStartArgument = 0;
constexpr std::uint32_t kStopArguments[] = {1, 0, 0};
constexpr std::uint32_t kMute = 1;
constexpr std::uint32_t kUnmute = 0;
// The miscellaneous command's argument that restarts the input after a channel change.
constexpr std::uint32_t kInputRestart = 12;
// The input needs this long after its initialization before the capture-control write.
constexpr std::uint32_t kInputSettleUs = 50;

}  // namespace

EncoderCapture::EncoderCapture(EncoderHost& host, EncoderStartup& startup,
                               EncoderSettings& settings)
    : host_(host), startup_(startup), settings_(settings) {}

// Only a failed input initialization or start command ends the start early: the status of the
// settings and version commands is not checked. The steps keep this order: input initialization,
// the settle wait, the capture-control write, then the start command.
NTSTATUS EncoderCapture::StartCapture() {
  {
    std::lock_guard guard(host_.mutex());
    // If the encoder does not answer the ping, it is initialized again before any command goes to
    // it.
    if (!host_.Ping()) startup_.InitializeEncoder();
    commands_.ApplySettings(settings_);
    MailboxRequest version(EncoderCommands::kVersion, {}, 1);
    commands_.Send(version);
    NTSTATUS status = commands_.Send(EncoderCommands::kInitializeInput, {});
    if (!NT_SUCCESS(status)) return status;
    // The mutex stays held through the wait, so no other sequence can reach the mailbox between
    // initialization and arming.
    Clock::StallMicroseconds(kInputSettleUs);
    host_.port().RegisterWrite(kCaptureControl, kCaptureArm);
    status = commands_.Send(EncoderCommands::kStartCapture, {kStartArgument});
    if (!NT_SUCCESS(status)) return status;
    // The capture counts as started only after the start command succeeds.
    started_ = true;
  }
  // This runs after the lock is released. The value read is thrown away; only the read itself
  // matters.
  host_.port().RegisterRead(kCaptureStatus);
  return STATUS_SUCCESS;
}

void EncoderCapture::StopCapture() {
  std::lock_guard guard(host_.mutex());
  if (!started_) return;
  // The flag is cleared before the command is sent, so a failed stop still leaves the capture
  // counted as stopped and a second stop sends nothing.
  started_ = false;
  commands_.Send(EncoderCommands::kStopCapture,
                 {kStopArguments[0], kStopArguments[1], kStopArguments[2]});
}

void EncoderCapture::MuteForTuning() {
  std::lock_guard guard(host_.mutex());
  // Further calls before the next unmute send nothing.
  if (audio_muted_) return;
  audio_muted_ = true;
  commands_.Send(EncoderCommands::kAudioMute, {kMute});
}

void EncoderCapture::UnmuteAfterTuning() {
  std::lock_guard guard(host_.mutex());
  // The flag is cleared whatever the commands return. The unmute is sent only after the input
  // restart succeeds.
  audio_muted_ = false;
  if (NT_SUCCESS(commands_.Send(EncoderCommands::kMiscellaneous, {kInputRestart}))) {
    commands_.Send(EncoderCommands::kAudioMute, {kUnmute});
  }
}

NTSTATUS EncoderCapture::ApplyBitRate() {
  std::lock_guard guard(host_.mutex());
  const std::uint64_t average = settings_.AverageBitRate;
  const std::uint64_t peak = settings_.PeakBitRate;
  // The peak must lie between 1.1 and 1.5 times the average, worked in 64 bits. For an average of
  // 4,000,000 the window is 4,400,000 to 6,000,000, so a peak of 8,000,000 is replaced by
  // PeakFor(4,000,000).
  const bool outside = peak > average * 3 / 2 || peak < average * 11 / 10;
  return commands_.SendBitRate(settings_, outside
                                              ? EncoderSettings::PeakFor(settings_.AverageBitRate)
                                              : settings_.PeakBitRate);
}

NTSTATUS EncoderCapture::ApplyFilters(const EncoderFilters& filters) {
  std::lock_guard guard(host_.mutex());
  const NTSTATUS status = commands_.ApplyFilters(filters);
  // The record takes `filters` whatever status the firmware returned, so the next StartCapture
  // sends them again.
  settings_.Filters = filters;
  return status;
}

bool EncoderCapture::Started() const {
  // Taking the mutex makes readers wait for any sequence in progress.
  std::lock_guard guard(host_.mutex());
  return started_;
}

bool EncoderCapture::AudioMuted() const {
  std::lock_guard guard(host_.mutex());
  return audio_muted_;
}

}  // namespace tvb
