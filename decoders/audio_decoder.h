// The audio decoder of the bridge's audio/video core: audio source, sample-rate converters, TV
// sound standard and sound mode, the sound modes it detects, and the wait for the audio
// processor to settle after a channel change.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "bridge/audio_program_client.h"
#include "bridge/bridge_registers.h"

namespace tvb {

struct BoardFacts;

class AudioDecoder : public AudioProgramClient {
 public:
  // Audio sources.
  static constexpr std::int32_t kSourceI2s = 4;
  static constexpr std::int32_t kSourceTv = 2;  // the tuner's sound, demodulated
  static constexpr std::int32_t kSourceBaseband = 1;

  // KS TV-audio mode flags.
  static constexpr std::uint32_t kModeMono = 0x1;
  static constexpr std::uint32_t kModeStereo = 0x2;
  static constexpr std::uint32_t kModeLanguageA = 0x10;
  static constexpr std::uint32_t kModeLanguageB = 0x20;
  static constexpr std::uint32_t kModeLanguageC = 0x40;

  static constexpr std::uint32_t kDefaultSampleRate = 48000;

  // The source is 1 on capture-only front ends, else 2. The objects outlive the decoder; the
  // board facts give the board type and "Audio_Volume".
  AudioDecoder(BridgeRegisters& registers, const BoardFacts& board, std::uint32_t sample_rate,
               std::int32_t source);
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;
  virtual ~AudioDecoder() = default;

  // Programs the path of source 0..4 and restarts the processor; sources 0, 1 and 3 leave it
  // held.
  void SetSource(std::int32_t source);
  // 32000, 44100 or 48000 program the converters; any rate is stored.
  void SetSampleRate(std::uint32_t rate);
  // Sound standard 1..7 (the country table's audio standard); marks the processor for a
  // restart after the next channel change.
  void SetAudioStandard(std::int32_t standard);
  // KS TV-audio mode flags: stereo, else language B, else language C, else mono/language A.
  void SetAudioMode(std::uint32_t mode_flags);
  // The KS TV-audio mode flags available on the signal.
  std::uint32_t GetAudioStatus();
  // True once the audio processor has settled (or its measurement says it may have).
  bool WaitAudioReady();
  // The tuning path's step after a channel change: a processor marked by SetAudioStandard is
  // halted and started again, and the next WaitAudioReady waits longer.
  void RestartAfterChannelChange();

  // AudioProgramClient: the program load stores the version and sets the source up again.
  void StoreProgramVersion(std::uint16_t version) override;
  void RestoreSource() override;

  std::int32_t OutputMode() const { return Guarded(output_mode_); }
  std::uint32_t ModeFlags() const { return Guarded(mode_flags_); }
  std::int32_t Source() const { return Guarded(source_); }
  std::int32_t Standard() const { return Guarded(standard_); }
  std::uint32_t SampleRate() const { return Guarded(sample_rate_); }
  std::uint16_t ProgramVersion() const { return Guarded(program_version_); }
  bool RestartPending() const { return restart_pending_.load() != 0; }
  bool JustRestarted() const { return just_restarted_.load() != 0; }

 private:
  template <typename T>
  T Guarded(const T& field) const {
    std::lock_guard guard(registers_);
    return field;
  }
  void SetUpI2sInput();
  void SetUpTvSound();
  void SetUpI2sSource();
  // Sets bit 17 of 0x100 on the boards whose tuner path needs it.
  void SetBoardAudioBit();
  std::uint32_t ReadStatus();

  BridgeRegisters& registers_;
  std::int32_t output_mode_ = 4;
  std::uint32_t mode_flags_ = kModeStereo;
  std::int32_t source_;
  std::int32_t standard_ = 1;
  std::uint32_t sample_rate_;
  std::uint16_t program_version_ = 0;
  const BoardFacts& board_;
  // Read and changed by the tuning path and the property handlers without the lock.
  std::atomic<std::uint32_t> restart_pending_{1};
  std::atomic<std::uint32_t> just_restarted_{0};
};

}  // namespace tvb
