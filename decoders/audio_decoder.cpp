// Programming sequences of the A/V core's audio decoder.
#include "decoders/audio_decoder.h"

#include "bridge/board_facts.h"
#include "bridge/sleep_ms.h"

namespace tvb {

namespace {

// A/V core registers of the audio path.
constexpr std::uint16_t kBoardControl = 0x100;
constexpr std::uint32_t kBoardAudioBit = 1u << 17;
constexpr std::uint16_t kAudioRouting = 0x124;
constexpr std::uint16_t kIfPath = 0x488;
// SetUpI2sSource clears every bit of 0x488 outside this mask and sets none, so only the bits
// inside it keep their values.
constexpr std::uint32_t kIfPathKeep = 0xAFF000C0;
constexpr std::uint16_t kStatus = 0x804;
constexpr std::uint16_t kOutput = 0x808;
constexpr std::uint16_t kOutputMode = 0x809;
constexpr std::uint16_t kSetUpBusy = 0x810;  // bit 0 set while a source is programmed
constexpr std::uint16_t kI2sFormat = 0x818;
constexpr std::uint16_t kI2sClock = 0x81C;
constexpr std::uint16_t kI2sEnable = 0x824;
constexpr std::uint16_t kInputGain = 0x8CC;
constexpr std::uint16_t kPath = 0x8D0;
constexpr std::uint16_t kVolume = 0x8D4;
constexpr std::uint16_t kPathLevel = 0x8DC;
constexpr std::uint16_t kOutputLevel = 0x910;
constexpr std::uint16_t kBasebandControl = 0x91C;
constexpr std::uint16_t kI2sSelect = 0x9C4;
constexpr std::uint16_t kMeasurement = 0x9C8;

// Register values of the source paths.
constexpr std::uint32_t kPathSource0 = 0x1F011012;
constexpr std::uint32_t kPathBaseband = 0x00063073;
constexpr std::uint32_t kPathSource3 = 2;
// Used by SetUpTvSound while SetAudioStandard runs; kPathTv, written afterwards, differs only in
// its cleared top byte.
constexpr std::uint32_t kPathTvSetUp = 0x1F063870;
constexpr std::uint32_t kPathTv = 0x00063870;
constexpr std::uint32_t kLevelsFull = 0x7FFF0000;
constexpr std::uint32_t kOutputLevelNominal = 0x12B000C9;
constexpr std::uint32_t kOutputLevelScaled = 0x123000C9;
constexpr std::uint32_t kRoutingTv = 3;
constexpr std::uint32_t kRoutingSource3 = 0x80;
// "Audio_Volume" at which the output needs no scaling.
constexpr std::uint32_t kNominalVolume = 36;

// The sample-rate converters 0x8F8, 0x8FC (48 kHz only) and 0x900, 0x904, 0x90C.
struct RateSetting {
  std::uint32_t rate;
  std::uint32_t first;
  bool second_too;
  std::uint32_t output;
};
// SetSampleRate programs the matching row, and a rate not listed writes nothing. For 44100, 0x8F8
// gets 0x080160CD, 0x8FC is untouched, and 0x900, 0x904 and 0x90C each get 0x08017385.
constexpr RateSetting kRates[] = {
    {32000, 0x08010000, false, 0x08020000},
    {44100, 0x080160CD, false, 0x08017385},
    {48000, 0x0801867C, true, 0x08014FAA},
};
constexpr std::uint16_t kConverterFirst = 0x8F8;
constexpr std::uint16_t kConverterSecond = 0x8FC;
constexpr std::uint16_t kConverterOutputs[] = {0x900, 0x904, 0x90C};

// The low byte of 0x808 for each TV sound standard; others get kStandardCodeOther.
struct StandardCode {
  std::int32_t standard;
  std::uint8_t code;
};
// Standard 1, or any value not listed, gets kStandardCodeOther: standard 1 writes 0xF6, standard 5
// writes 0xF5.
constexpr StandardCode kStandardCodes[] = {{2, 0xF7}, {3, 0xFF}, {4, 0xFF},
                                           {5, 0xF5}, {6, 0xFF}, {7, 0xF8}};
constexpr std::uint8_t kStandardCodeOther = 0xF6;
constexpr std::int32_t kFirstStandard = 1;
constexpr std::int32_t kLastStandard = 7;
// The low 12 bits of 0x808 for the I2S input.
constexpr std::uint32_t kI2sOutputMask = 0xFFF;
constexpr std::uint32_t kI2sOutputBoard = 0x4F9;
constexpr std::uint32_t kI2sOutputOther = 0x4FA;

// Output mode codes of byte 0x809 (low nibble).
constexpr std::int32_t kOutputStereo = 4;
constexpr std::int32_t kOutputLanguageB = 1;
constexpr std::int32_t kOutputLanguageCDual = 2;
constexpr std::int32_t kOutputLanguageC = 7;
constexpr std::int32_t kOutputMono = 0;
constexpr std::uint32_t kStatusSecondLanguage = 1u << 2;

// Status register 0x804: bits 15..8 are the processor's state, the low byte its detection.
constexpr std::uint32_t kStateShift = 8;
constexpr std::uint32_t kStateNoCarrier = 0xFF;
constexpr std::uint32_t kStateSettled = 14;
constexpr std::uint32_t kDetectedStereo = 1u << 0;
constexpr std::uint32_t kDetectedDual = (1u << 1) | (1u << 4);
constexpr std::uint32_t kDetectedSecondLanguage = 1u << 2;
// GetAudioStatus sleeps 4 x 100 ms between five reads and judges only the last one.
constexpr std::uint32_t kStatusReads = 5;
constexpr std::uint32_t kStatusIntervalMs = 100;

// The settle wait: polls of 20 ms, more of them after a restart, then the measurement.
constexpr std::uint32_t kReadyIntervalMs = 20;
// The wait lasts at most 5 x 20 ms = 100 ms, or 20 x 20 ms = 400 ms on the first wait after a
// restart.
constexpr std::uint32_t kReadyPolls = 5;
constexpr std::uint32_t kReadyPollsAfterRestart = 20;
constexpr std::uint32_t kMeasurementReads = 10;
// Only a last measurement from 0x2B00 to 0xE500 inclusive means unsettled; 0x2AFF and 0xE501 both
// count as settled.
constexpr std::uint32_t kUnsettledLow = 0x2AFF;  // exclusive
constexpr std::uint32_t kUnsettledHigh = 0xE500;

// Status 0x0E05 gives 14 (settled); 0xFF03 gives 0xFF (no carrier).
std::uint32_t StateOf(std::uint32_t status) {
  return (status >> kStateShift) & 0xFF;
}

}  // namespace

// Touches no register. restart_pending_ starts at 1, so the first RestartAfterChannelChange
// restarts the processor even without a SetAudioStandard call.
AudioDecoder::AudioDecoder(BridgeRegisters& registers, const BoardFacts& board,
                           std::uint32_t sample_rate, std::int32_t source)
    : registers_(registers), source_(source), sample_rate_(sample_rate), board_(board) {}

// SetSource calls this with the lock on registers_ already held. The rate is stored even when no
// row matches.
void AudioDecoder::SetSampleRate(std::uint32_t rate) {
  std::lock_guard guard(registers_);
  sample_rate_ = rate;
  for (const RateSetting& setting : kRates) {
    if (setting.rate != rate) continue;
    registers_.WriteDword(kConverterFirst, setting.first);
    if (setting.second_too) registers_.WriteDword(kConverterSecond, setting.first);
    for (std::uint16_t address : kConverterOutputs) registers_.WriteDword(address, setting.output);
    return;
  }
}

// The source is stored first so that SetAudioStandard, reached from the TV and I2S set-ups, sees
// it. Bit 0 of 0x810 is raised around the path writes. Only the TV and I2S set-ups release the
// hold. Any other value, such as 7, takes the TV set-up, but SetAudioStandard then writes nothing
// to 0x808.
void AudioDecoder::SetSource(std::int32_t source) {
  std::lock_guard guard(registers_);
  source_ = source;
  SetSampleRate(sample_rate_);
  registers_.ModifyByte(kSetUpBusy, 0x01, 0x01);
  registers_.Hold();
  switch (source) {
    case 0:
      registers_.WriteDword(kPath, kPathSource0);
      break;
    case kSourceBaseband:
      registers_.WriteDword(kAudioRouting, 0);
      registers_.ModifyDword(kBasebandControl, 1u << 24, 1u << 24);
      registers_.WriteDword(kOutputLevel, 0);
      registers_.WriteDword(kPath, kPathBaseband);
      registers_.ModifyDword(kVolume, kLevelsFull, kLevelsFull);
      registers_.ModifyDword(kPathLevel, kLevelsFull, kLevelsFull);
      break;
    case 3:
      registers_.WriteDword(kAudioRouting, kRoutingSource3);
      registers_.WriteDword(kPath, kPathSource3);
      break;
    case kSourceI2s:
      SetUpI2sSource();
      break;
    default:
      SetUpTvSound();
      break;
  }
  registers_.ModifyByte(kSetUpBusy, 0x01, 0x00);
}

// These are field writes: 0x9C4 loses bits 3..1 and gains bit 0, the top half of 0x81C is
// replaced, 0x824 gains bits 23..22 and 7..6, and 0x8CC loses bits 22..16 and gains bit 23.
void AudioDecoder::SetUpI2sInput() {
  registers_.ModifyDword(kI2sSelect, 0xE, 0x1);
  registers_.ModifyDword(kI2sClock, 0xFFFF0000, 0x57630000);
  registers_.ModifyDword(kI2sEnable, 0x00C000C0, 0x00C000C0);
  registers_.ModifyDword(kInputGain, 0x007F0000, 0x00800000);
  registers_.WriteDword(kI2sFormat, 0x31C0);
}

// The standard goes into 0x808 while the processor is still held; 0x488 and the board bit change
// only after ReleaseHold.
void AudioDecoder::SetUpI2sSource() {
  SetUpI2sInput();
  registers_.WriteDword(kOutputLevel, kOutputLevelNominal);
  registers_.WriteDword(kAudioRouting, kRoutingTv);
  SetAudioStandard(standard_);
  registers_.ReleaseHold();
  registers_.ModifyDword(kIfPath, ~kIfPathKeep, 0);
  SetBoardAudioBit();
}

// An AudioVolume of 36 keeps the nominal level. Any other value selects the scaled level and
// writes its low byte to 0x8D4, so 40 writes 0x28 and 300 writes 0x2C. kPathTv replaces the set-up
// path before the hold is released.
void AudioDecoder::SetUpTvSound() {
  const std::uint32_t volume = board_.AudioVolume;
  if (volume == kNominalVolume) {
    registers_.WriteDword(kOutputLevel, kOutputLevelNominal);
  } else {
    registers_.WriteDword(kOutputLevel, kOutputLevelScaled);
    registers_.ModifyDword(kVolume, 0xFF, volume & 0xFF);
  }
  registers_.WriteDword(kAudioRouting, kRoutingTv);
  registers_.WriteDword(kPath, kPathTvSetUp);
  SetAudioStandard(standard_);
  registers_.WriteDword(kPath, kPathTv);
  registers_.ReleaseHold();
  SetBoardAudioBit();
}

void AudioDecoder::SetBoardAudioBit() {
  if (HasTunerResetPins(board_.BoardType)) {
    registers_.ModifyDword(kBoardControl, kBoardAudioBit, kBoardAudioBit);
  }
}

// The standard is stored and a restart is marked for every source, even one that writes no
// register. For TV, the stored mode flags are re-applied to 0x809 first; for I2S, only the low 12
// bits of 0x808 change, chosen by board.
void AudioDecoder::SetAudioStandard(std::int32_t standard) {
  std::lock_guard guard(registers_);
  standard_ = standard;
  if (source_ == kSourceTv) {
    SetAudioMode(mode_flags_);
    std::uint8_t code = kStandardCodeOther;
    for (const StandardCode& row : kStandardCodes) {
      if (row.standard == standard) code = row.code;
    }
    registers_.ModifyDword(kOutput, 0xFF, code);
  } else if (source_ == kSourceI2s) {
    const bool board = HasTunerResetPins(board_.BoardType);
    registers_.ModifyDword(kOutput, kI2sOutputMask, board ? kI2sOutputBoard : kI2sOutputOther);
  }
  restart_pending_ = 1;
}

// mode_flags_ is stored before the read, so a failed read keeps the new flags but leaves
// output_mode_ and 0x809 unchanged. Stereo beats language B, which beats C: flags 0x22 give 4,
// 0x60 give 1, and 0x10 alone gives 0. The high nibble of 0x809 is kept.
void AudioDecoder::SetAudioMode(std::uint32_t mode_flags) {
  std::lock_guard guard(registers_);
  mode_flags_ = mode_flags;
  std::uint8_t old = 0;
  // Without the old byte its other bits are unknown: nothing is written.
  if (!NT_SUCCESS(registers_.ReadByte(kOutputMode, old))) return;
  std::int32_t mode = kOutputMono;
  if ((mode_flags & kModeStereo) != 0) {
    mode = kOutputStereo;
  } else if ((mode_flags & kModeLanguageB) != 0) {
    mode = kOutputLanguageB;
  } else if ((mode_flags & kModeLanguageC) != 0) {
    std::uint32_t status = 0;
    registers_.ReadDword(kStatus, status);
    mode = (status & kStatusSecondLanguage) != 0 ? kOutputLanguageCDual : kOutputLanguageC;
  }
  output_mode_ = mode;
  registers_.WriteByte(kOutputMode, static_cast<std::uint8_t>((old & 0xF0) | mode));
}

std::uint32_t AudioDecoder::ReadStatus() {
  std::uint32_t status = 0;
  registers_.ReadDword(kStatus, status);
  return status;
}

// Sources other than 0 and TV report stereo and language A without reading. Otherwise mono and
// language A always appear; dual detection adds B, plus C for a standard in 1..7; bit 0 adds
// stereo; bit 2 adds B and C. A low byte of 0x03 with standard 3 gives 0x73.
std::uint32_t AudioDecoder::GetAudioStatus() {
  const std::int32_t source = Source();
  if (source != 0 && source != kSourceTv) return kModeStereo | kModeLanguageA;
  std::uint32_t status = ReadStatus();
  for (std::uint32_t read = 1; read < kStatusReads; ++read) {
    SleepMs(kStatusIntervalMs);
    status = ReadStatus();
  }
  if (StateOf(status) == kStateNoCarrier) return kModeMono | kModeLanguageA;

  const std::uint32_t detected = status & 0xFF;
  std::uint32_t modes = kModeMono | kModeLanguageA;
  if ((detected & kDetectedDual) != 0) {
    const std::int32_t standard = Standard();
    const bool known = standard >= kFirstStandard && standard <= kLastStandard;
    modes |= known ? kModeLanguageB | kModeLanguageC : kModeLanguageB;
  }
  if ((detected & kDetectedStereo) != 0) modes |= kModeStereo;
  if ((detected & kDetectedSecondLanguage) != 0) modes |= kModeLanguageB | kModeLanguageC;
  return modes;
}

// The exchange clears just_restarted_, so only the first wait after a restart polls 20 times.
// Polling stops once the state reads 14; failing that, 0x9C8 is read ten times and only the last
// value decides.
bool AudioDecoder::WaitAudioReady() {
  std::uint32_t status = ReadStatus();
  const bool after_restart = just_restarted_.exchange(0) != 0;
  const std::uint32_t polls = after_restart ? kReadyPollsAfterRestart : kReadyPolls;
  for (std::uint32_t poll = 0; poll < polls && StateOf(status) != kStateSettled; ++poll) {
    SleepMs(kReadyIntervalMs);
    status = ReadStatus();
  }
  if (StateOf(status) == kStateSettled) return true;

  // Not settled in time: the processor's measurement decides.
  std::uint32_t measurement = 0;
  for (std::uint32_t read = 0; read < kMeasurementReads; ++read) {
    registers_.ReadDword(kMeasurement, measurement);
  }
  return !(measurement > kUnsettledLow && measurement <= kUnsettledHigh);
}

// The exchange clears the mark, so each SetAudioStandard yields at most one restart, and with no
// mark nothing is written. just_restarted_ lengthens the next WaitAudioReady.
void AudioDecoder::RestartAfterChannelChange() {
  std::lock_guard guard(registers_);
  if (restart_pending_.exchange(0) == 0) return;
  registers_.Hold();
  registers_.ReleaseHold();
  just_restarted_ = 1;
}

void AudioDecoder::StoreProgramVersion(std::uint16_t version) {
  std::lock_guard guard(registers_);
  program_version_ = version;
}

// Source() drops its lock before SetSource takes it again; the converters and path are
// reprogrammed for the unchanged source.
void AudioDecoder::RestoreSource() {
  SetSource(Source());
}

}  // namespace tvb
