// Program load, run control and sound detection of the A/V core's audio processor.
#include "sim/audio_processor_model.h"

#include "platform/kernel/clock.h"
#include "sim/audio_program_image.h"

namespace tvb::sim {

namespace {

// The run code sits in bits 31..24 of the control register, the processor state in bits 15..8 of
// the status register and the program version in its bits 31..16.
constexpr std::uint32_t kRunShift = 24;
constexpr std::uint32_t kStateShift = 8;
constexpr std::uint32_t kVersionShift = 16;
// The low half of the status register holds the state and detection bits, which a live read
// replaces; the version bytes above them are kept.
constexpr std::uint32_t kStatusBits = 0xFFFF;

// Bytes 0x806 (high) and 0x807 (low) of the status register.
std::uint32_t VersionBytes(std::uint16_t version) {
  // The register's bytes lie least significant first, so byte 0x806 is bits 23..16 and swapping
  // puts the version's high byte there. For 0x0317: swapped 0x1703, returned 0x17030000, byte
  // 0x806 = 0x03, byte 0x807 = 0x17.
  const std::uint32_t swapped =
      static_cast<std::uint32_t>(version >> 8) | static_cast<std::uint32_t>(version & 0xFF) << 8;
  return swapped << kVersionShift;
}

}  // namespace

AudioProcessorModel::AudioProcessorModel(RegisterFile& av_core, const AnalogInputs& inputs)
    : av_core_(av_core), inputs_(inputs) {
  // Both write hooks hand back the written value, so the file keeps each write as given; the model
  // only watches it.
  av_core_.AddWriteHook(kCoreControl, [this](std::uint32_t, std::uint32_t written) {
    return OnCoreControl(written);
  });
  av_core_.AddWriteHook(
      kControl, [this](std::uint32_t, std::uint32_t written) { return OnControl(written); });
  av_core_.SetDataPort(kDataPort, [this](std::span<const std::uint8_t> bytes) { OnData(bytes); });
  av_core_.SetReadHook(kStatus, [this](std::uint32_t stored) { return OnStatusRead(stored); });
}

std::uint32_t AudioProcessorModel::OnCoreControl(std::uint32_t written) {
  const bool loading = (written & kLoadMode) != 0;
  bool cleared = false;
  {
    std::lock_guard guard(mutex_);
    // Only edges of the load bit act. A rising edge empties the program memory and forgets the
    // version, and a falling edge checks what arrived. Rewriting the same bit changes nothing.
    if (loading && !loading_) {
      received_.clear();
      version_.reset();
      // Noted here and acted on after the lock is released, because the file's calls are never
      // made under the model's lock.
      cleared = true;
    } else if (!loading && loading_) {
      // A damaged or partial image leaves version_ empty, which keeps the processor silent when it
      // runs.
      version_ = AudioProgramImage::VersionOf(received_);
    }
    loading_ = loading;
  }
  // A new load wipes the old program's version.
  if (cleared) av_core_.Poke(kStatus, av_core_.Peek(kStatus) & kStatusBits);
  return written;
}

std::uint32_t AudioProcessorModel::OnControl(std::uint32_t written) {
  // Only the exact code 0x13 in the top byte runs; any other top byte, including 0, halts.
  const bool run = (written >> kRunShift) == kRunCode;
  std::optional<std::uint16_t> started_version;
  {
    std::lock_guard guard(mutex_);
    // Only the start of a run restarts the settle timer and captures the version; rewriting the
    // run code while running keeps both. With no valid version nothing is poked and the register
    // keeps what it showed.
    if (run && !running_) {
      started_at_ = Clock::Now();
      started_version = version_;
    }
    running_ = run;
  }
  // A program shows its version as soon as it runs.
  if (started_version) {
    av_core_.Poke(kStatus, (av_core_.Peek(kStatus) & kStatusBits) | VersionBytes(*started_version));
  }
  return written;
}

void AudioProcessorModel::OnData(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  // Bytes are kept only while loading and halted; all others are only counted.
  if (!loading_ || running_) {
    stray_bytes_ += bytes.size();
    return;
  }
  received_.insert(received_.end(), bytes.begin(), bytes.end());
}

std::uint32_t AudioProcessorModel::OnStatusRead(std::uint32_t stored) const {
  std::int64_t started_at = 0;
  {
    std::lock_guard guard(mutex_);
    // Halted, or running without a valid program, a read sees the stored value, which holds what
    // the register last showed.
    if (!running_ || !version_) return stored;
    started_at = started_at_;
  }
  return (stored & ~kStatusBits) | StatusSince(started_at);
}

// Outside the model's lock: the carrier's sound comes from the tuner side's register files.
std::uint32_t AudioProcessorModel::StatusSince(std::int64_t started_at) const {
  // For the first 150 ms after a start the state is settling, which reads as 0x0000 with no
  // detection bits.
  if (Clock::Now() - started_at < kSettleMs * kTicksPerMs) return kStateSettling << kStateShift;
  const std::optional<SoundMode> sound = inputs_.Sound(AnalogConnector::kTuner);
  // No sound on the tuner connector reads as 0xFF00.
  if (!sound) return kStateNoCarrier << kStateShift;
  std::uint32_t detected = 0;
  switch (*sound) {
    case SoundMode::kMono:
      break;
    case SoundMode::kStereo:
      detected = kDetectedStereo;
      break;
    case SoundMode::kBilingual:
      detected = kDetectedBilingual;
      break;
    case SoundMode::kStereoSap:
      detected = kDetectedStereo | kDetectedSap;
      break;
  }
  // Once settled, mono reads 0x0E00 and a stereo carrier with SAP reads 0x0E05.
  return kStateSettled << kStateShift | detected;
}

ProgrammeMix::Layout AudioProcessorModel::LayoutFor(SoundMode sound) const {
  using Layout = ProgrammeMix::Layout;
  if (sound == SoundMode::kMono) return Layout::kMono;
  const bool dual = sound == SoundMode::kBilingual;
  const Layout as_it_comes = dual ? Layout::kMonoAndSecond : Layout::kStereo;
  // Read before the model's lock: the file's lock is never taken inside it.
  const std::uint32_t mode = (av_core_.Peek(kOutputModeRegister) >> kOutputModeShift) & 0xF;
  {
    std::lock_guard guard(mutex_);
    // Without a running, valid program the mode register is ignored and the carrier's sound passes
    // as it comes.
    if (!running_ || !version_) return as_it_comes;
  }
  switch (mode) {
    case kOutputStereo:
      return as_it_comes;
    case kOutputLanguageB:
    case kOutputSap:
    case kOutputLanguageC:
      // Modes 1, 2 and 7 give the second programme only when the carrier has one, bilingual or
      // stereo with SAP; a plain stereo carrier in mode 2 falls back to mono.
      return dual || sound == SoundMode::kStereoSap ? Layout::kSecond : Layout::kMono;
    default:
      return Layout::kMono;
  }
}

std::uint32_t AudioProcessorModel::LiveStatus() const {
  std::int64_t started_at = 0;
  {
    std::lock_guard guard(mutex_);
    started_at = started_at_;
  }
  // Unlike a status read, this does not check that the processor runs; the time of the last start
  // is used as it stands.
  return StatusSince(started_at);
}

std::vector<std::uint8_t> AudioProcessorModel::ReceivedProgram() const {
  std::lock_guard guard(mutex_);
  // Returns a copy taken under the lock.
  return received_;
}

std::size_t AudioProcessorModel::StrayBytes() const {
  std::lock_guard guard(mutex_);
  return stray_bytes_;
}

std::optional<std::uint16_t> AudioProcessorModel::ProgramVersion() const {
  std::lock_guard guard(mutex_);
  return version_;
}

bool AudioProcessorModel::Running() const {
  std::lock_guard guard(mutex_);
  return running_;
}

}  // namespace tvb::sim
