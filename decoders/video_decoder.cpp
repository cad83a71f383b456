// Programming sequences of the A/V core's video decoder.
#include "decoders/video_decoder.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <span>

#include "bridge/sleep_ms.h"
#include "decoders/analog_front_end.h"
#include "decoders/dif_demodulator.h"

namespace tvb {

namespace {

// A/V core registers of the decoder and its input path.
constexpr std::uint16_t kCoreControl = 0x000;
// Output port bytes 0x007 and 0x008, written whole by EnableOutputPorts.
constexpr std::uint16_t kOutputPortsA = 0x007;
constexpr std::uint16_t kOutputPortsB = 0x008;
// Input routing register; the baseband routes and RouteTuner each write their own bits of it, so
// its contents depend on the last SelectInput.
constexpr std::uint16_t kInputRouting = 0x104;
constexpr std::uint16_t kPinControl = 0x120;
constexpr std::uint16_t kInputControl = 0x134;
constexpr std::uint16_t kFrontEndControl = 0x138;
// RouteTuner clears bit 31 of the IF demodulator's 0x33C before it writes the IF path.
constexpr std::uint16_t kIfControl = 0x33C;
constexpr std::uint16_t kMode = 0x400;
constexpr std::uint16_t kControl = 0x404;
constexpr std::uint16_t kStatus = 0x40C;
constexpr std::uint16_t kBrightness = 0x414;
constexpr std::uint16_t kContrast = 0x415;
constexpr std::uint16_t kSharpness = 0x416;
constexpr std::uint16_t kHorizontalScale = 0x418;
constexpr std::uint16_t kVerticalScale = 0x41C;
constexpr std::uint16_t kSaturation = 0x420;
constexpr std::uint16_t kSaturationB = 0x421;
constexpr std::uint16_t kHue = 0x422;
constexpr std::uint16_t kChromaControl = 0x42C;
constexpr std::uint16_t kHorizontalTiming = 0x470;
constexpr std::uint16_t kVerticalTiming = 0x474;
constexpr std::uint16_t kCombFilter = 0x478;
constexpr std::uint16_t kOutputTiming = 0x47C;
constexpr std::uint16_t kIfPath = 0x488;
constexpr std::uint16_t kTimingControl = 0x490;
constexpr std::uint16_t kDetectionControl = 0x494;
constexpr std::uint16_t kDetectionWindow = 0x498;
constexpr std::uint16_t kDecoderReset = 0x4A4;
// The audio processor's status; the standard check reads it along with the decoder's.
constexpr std::uint16_t kAudioStatus = 0x804;

// Bits of the mode register 0x400.
constexpr std::uint32_t kModeUpdate = 1u << 5;
// Format code field, bits 3..0 of 0x400: SetFormatType forces the NTSC or PAL-M code for 525
// lines, and CheckVideoStandard writes kFormatDetect on each TV poll unless the format is PAL-M.
constexpr std::uint32_t kFormatCodeLow = 0;
constexpr std::uint32_t kFormatCodeHigh = 3;
constexpr std::uint32_t kFormatDetect = 0;
constexpr std::uint32_t kFormatNtsc = 1;
constexpr std::uint32_t kFormatPalM = 5;
// Input mode field, bits 10..9 of 0x400: a baseband route writes its input_mode here, and
// RouteTuner writes 0.
constexpr std::uint32_t kInputModeLow = 9;
constexpr std::uint32_t kInputModeHigh = 10;

// Bits of the control register 0x404.
constexpr std::uint32_t kControlOutputMode = 1u << 1;
// Set by kCommonSteps and again at the end of every SelectInput.
constexpr std::uint32_t kControlEnable = 1u << 3;
constexpr std::uint32_t kControlBit7 = 1u << 7;
// FollowOutputMode sets this bit only when kControlOutputMode reads as set; no code here clears
// it.
constexpr std::uint32_t kControlOutputFollow = 1u << 19;

// Status register 0x40C.
constexpr std::uint32_t kLockedBits = 0x350000;   // bits 21, 20, 18, 16
constexpr std::uint32_t kAllLockBits = 0x750000;  // and bit 22
// SettleInput restores the detection window as soon as both of these bits read set.
constexpr std::uint32_t kSettledBits = 0x300000;  // bits 21, 20
// The detected format code is bits 11..8 of the status, used as an index into kDetections.
constexpr std::uint32_t kDetectedShift = 8;
constexpr std::uint32_t kDetectedMask = 0xF;

// The IF demodulator's "no standard".
constexpr std::uint32_t kDifStandardNone = 0xFFFFFFFF;

// Analog front-end source selects of channels 1, 2, 3; the source number goes in bits 7..4.
constexpr std::array<std::uint16_t, 3> kChannelSourceSelect = {0x28, 0x48, 0x68};
// Passed to AnalogFrontEnd::SetMode only when S-Video is selected.
constexpr std::uint32_t kFrontEndModeSVideo = 1;

// "TunerType" 40 has decoder settings of its own.
constexpr std::uint32_t kTunerType40 = 40;
constexpr std::uint16_t kBoardTypeEncoder = 11;
// The country whose format the standard check never changes (France, SECAM-L).
constexpr std::uint32_t kCountryFrance = 33;
// CheckVideoStandard acts only from the sixth consecutive locked poll on; counts 1 to 5 return
// early.
constexpr std::uint32_t kLockPollsBeforeSwitch = 5;

// TimingStep waits this long before every timing write, so each SelectInput and SetFormatType
// takes at least 100 ms.
constexpr std::uint32_t kTimingSettleMs = 100;
constexpr std::uint32_t kIfPathSettleMs = 15;
constexpr std::uint32_t kDetectionWindowSettleMs = 25;
constexpr std::uint32_t kLockPollMs = 5;
// SettleInput polls the settled bits at most 3 times, 5 ms apart, after its 25 ms wait.
constexpr std::uint32_t kLockPolls = 3;

// The sharpness register field (bits 2..0 of byte 0x416) for each step.
constexpr std::array<std::uint8_t, 5> kSharpnessSteps = {0, 4, 5, 6, 7};
// Values above 100 are not rounded and take step 0; values up to 100 round to the nearest multiple
// of 25.
constexpr std::uint32_t kSharpnessMaximum = 100;
constexpr std::uint32_t kSharpnessStep = 25;

// One read-modify-write or write of a 32-bit core register.
struct RegisterStep {
  // Kind selects how ApplySteps turns a, b and c into one register call; the factory functions
  // below zero the unused fields, so the step tables can be constexpr.
  enum class Kind : std::uint8_t { kSet, kClear, kKeep, kField, kWrite };
  Kind kind;
  std::uint16_t address;
  std::uint32_t a;  // kSet/kClear: bits; kKeep: bits kept; kField: low bit; kWrite: value
  std::uint32_t b;  // kKeep: bits ORed in; kField: high bit
  std::uint32_t c;  // kField: value
};

constexpr RegisterStep Set(std::uint16_t address, std::uint32_t bits) {
  return {RegisterStep::Kind::kSet, address, bits, 0, 0};
}
constexpr RegisterStep Clear(std::uint16_t address, std::uint32_t bits) {
  return {RegisterStep::Kind::kClear, address, bits, 0, 0};
}
// (old AND kept) OR bits.
constexpr RegisterStep Keep(std::uint16_t address, std::uint32_t kept, std::uint32_t bits) {
  return {RegisterStep::Kind::kKeep, address, kept, bits, 0};
}
constexpr RegisterStep Field(std::uint16_t address, std::uint32_t low, std::uint32_t high,
                             std::uint32_t value) {
  return {RegisterStep::Kind::kField, address, low, high, value};
}
constexpr RegisterStep Write(std::uint16_t address, std::uint32_t value) {
  return {RegisterStep::Kind::kWrite, address, value, 0, 0};
}

// Runs the steps strictly in order, one register call each: kSet passes the bits twice to
// ModifyDword, kClear passes the bits and 0, kKeep the complement of the kept bits and b, kField
// goes to SetField and kWrite writes the whole dword. The returned statuses are dropped, so a
// failing step does not stop the steps after it.
void ApplySteps(BridgeRegisters& registers, std::span<const RegisterStep> steps) {
  for (const RegisterStep& step : steps) {
    switch (step.kind) {
      case RegisterStep::Kind::kSet:
        registers.ModifyDword(step.address, step.a, step.a);
        break;
      case RegisterStep::Kind::kClear:
        registers.ModifyDword(step.address, step.a, 0);
        break;
      case RegisterStep::Kind::kKeep:
        registers.ModifyDword(step.address, ~step.a, step.b);
        break;
      case RegisterStep::Kind::kField:
        registers.SetField(step.address, step.a, step.b, step.c);
        break;
      case RegisterStep::Kind::kWrite:
        registers.WriteDword(step.address, step.a);
        break;
    }
  }
}

// Reset of the front end and the decoder that every format change starts with.
constexpr std::array kResetSteps = {
    Set(kFrontEndControl, 1),
    Clear(kFrontEndControl, 1),
    Write(kDecoderReset, 0x8000),
    Write(kDecoderReset, 0),
};
// After the picture bytes: detection window, mode update, detection and control set-up.
constexpr std::array kCommonSteps = {
    Keep(kDetectionWindow, 0xFFF00802, 0x802),
    Set(kMode, kModeUpdate),
    Clear(kMode, (1u << 11) | (1u << 12)),
    Keep(kDetectionControl, 0xFFFF1000, 0x1000),
    Clear(kSaturation, 1u << 29),
    Field(kControl, 0, 1, 2),
    Set(kControl, kControlEnable),
};
// The format tails after the common set-up.
constexpr std::array kSecamSteps = {
    Clear(kMode, kModeUpdate),
    Keep(kMode, ~3u, 0xC),
    Set(kMode, (1u << 12) | (1u << 11) | (1u << 16)),
    Keep(kIfPath, 0xFFF00, 0xE8200013),
    Set(kMode, kModeUpdate),
    Keep(kCombFilter, 0x7FFFFFFF, 0),
    Write(kChromaControl, 0),
};
// The full PAL tail; the PAL-N types run it first and then kPalNSteps, so the PAL-N writes to
// 0x400 land on top of PAL's.
constexpr std::array kPalSteps = {
    Clear(kMode, kModeUpdate),
    Keep(kMode, ~0xBu, 4),
    Set(kMode, (1u << 12) | (1u << 11) | (1u << 16) | kModeUpdate),
    Keep(kCombFilter, 0x3FFFFFFF, 0),
    Write(kChromaControl, 0),
};
// Applied only after kPalSteps; it rewrites 0x400 again between clearing and setting kModeUpdate.
constexpr std::array kPalNSteps = {
    Clear(kMode, kModeUpdate),
    Keep(kMode, ~8u, 0x47),
    Set(kMode, kModeUpdate),
};

// A baseband input: the routing before the IF demodulator is switched off, the input mode of
// the decoder (bits 10..9 of 0x400: 0 composite, 1 S-Video, 3 component) and what follows.
struct BasebandRoute {
  // Steps run before the IF demodulator is switched off.
  std::span<const RegisterStep> before;
  std::uint32_t input_mode;
  // Steps run after the input mode is written; empty for composite and for the baseband tuner.
  std::span<const RegisterStep> after;
};

// S-Video keeps the bits of 0xFF007FFF in 0x104, while composite and the baseband tuner keep
// 0xFF007FDF, so only S-Video has bit 5 in its kept set.
constexpr std::array kSVideoBefore = {Keep(kInputRouting, 0xFF007FFF, 0x01000010)};
constexpr std::array kSVideoAfter = {Keep(kInputRouting, ~0x180u, 0x1000)};
constexpr std::array kCompositeBefore = {
    Keep(kInputRouting, 0xFF007FDF, 0x01000010),
    Set(kControl, kControlBit7),
    Field(kControl, 0, 1, 2),
};
// Component sets bit 25 and bits 24 and 23 of 0x104, and its after steps clear bits 8 and 7, the
// bits RouteTuner sets.
constexpr std::array kComponentBefore = {
    Set(kInputRouting, 1u << 25),
    Set(kInputRouting, 0x01800000),
};
constexpr std::array kComponentAfter = {
    Set(kInputControl, 0xD),
    Clear(kInputRouting, 0x180),
};
constexpr std::array kBasebandTunerBefore = {
    Keep(kInputRouting, 0xFF007FDF, 0x01000010),
    Field(kControl, 0, 1, 2),
};

constexpr BasebandRoute kSVideoRoute = {kSVideoBefore, 1, kSVideoAfter};
constexpr BasebandRoute kCompositeRoute = {kCompositeBefore, 0, {}};
constexpr BasebandRoute kComponentRoute = {kComponentBefore, 3, kComponentAfter};
// Used for every non-baseband input type on boards where HasBasebandTuner is true, so RouteTuner
// never runs on those boards.
constexpr BasebandRoute kBasebandTunerRoute = {kBasebandTunerBefore, 0, {}};

// The route of a baseband input type; nothing for the tuner's IF.
const BasebandRoute* BasebandRouteFor(std::uint32_t input_type, bool baseband_tuner) {
  // For example, S-Video yields input mode 1, both composite types share one route with mode 0,
  // and a tuner type yields nullptr unless the board has a baseband tuner.
  switch (input_type) {
    case VideoDecoder::kInputSVideo:
      return &kSVideoRoute;
    case VideoDecoder::kInputComposite:
    case VideoDecoder::kInputComposite2:
      return &kCompositeRoute;
    case VideoDecoder::kInputComponent:
      return &kComponentRoute;
    default:
      return baseband_tuner ? &kBasebandTunerRoute : nullptr;
  }
}

// What a detected format code (bits 11..8 of the status) means for the format type and the
// 525-line flag.
enum class Detection : std::uint8_t {
  kNtsc,          // format type 1, 525 lines
  kPal,           // format type 0, 625 lines
  kSecam,         // format type 2, 625 lines
  kKeep,          // no format: the current type, flag unchanged
  kOther525Line,  // the current type, 525 lines
  kUnreliable,    // the last detected type, flag unchanged
};
// Indexed by the 4-bit code: code 0 keeps the type, 1 is NTSC, 4 PAL and 12 SECAM; codes 9, 10,
// 11, 14 and 15 fall back on the last detection, and codes 2, 3, 5 to 8 and 13 mark 525 lines
// without changing the type.
constexpr std::array<Detection, 16> kDetections = {
    Detection::kKeep,         Detection::kNtsc,         Detection::kOther525Line,
    Detection::kOther525Line, Detection::kPal,          Detection::kOther525Line,
    Detection::kOther525Line, Detection::kOther525Line, Detection::kOther525Line,
    Detection::kUnreliable,   Detection::kUnreliable,   Detection::kUnreliable,
    Detection::kSecam,        Detection::kOther525Line, Detection::kUnreliable,
    Detection::kUnreliable,
};

}  // namespace

// The tests run in order, so a standard with any bit of 0x203 counts as 525-line even when it also
// has SECAM bits. Otherwise any bit of 0xFF000 gives SECAM, and only the exact values 0x400 and
// 0x100000 give the PAL-N types. For example, 0x1 gives kFormat525Line, 0x1000 gives kFormatSecam,
// and 0x10 falls through to kFormatPal.
std::uint32_t VideoDecoder::FormatTypeForStandard(std::uint32_t standard) {
  if ((standard & 0x203) != 0) return kFormat525Line;
  if ((standard & 0xFF000) != 0) return kFormatSecam;
  if (standard == 0x400) return kFormatPalN;
  if (standard == 0x100000) return kFormatPalNCombination;
  return kFormatPal;
}

VideoDecoder::VideoDecoder(BridgeRegisters& registers, DifDemodulator& dif_demodulator,
                           AnalogFrontEnd& analog_front_end, const Board& board,
                           std::uint32_t standard)
    : standard_(standard),
      dif_demodulator_(dif_demodulator),
      registers_(registers),
      analog_front_end_(analog_front_end),
      board_(board) {
  // Front-end types 4 and 5 start on composite with channel word 2, meaning channel 1 from source
  // 2; all other types start on the tuner with channel word 1.
  const bool capture_only = board.analog_front_end_type == 4 || board.analog_front_end_type == 5;
  input_type_ = capture_only ? kInputComposite : kInputTuner;
  channels_ = capture_only ? 2 : 1;
  // Writes the default picture controls and size through the public setters so the registers match
  // the stored values; SetOutputSize clamps the height with whatever format_type_ holds at this
  // point.
  SetBrightness(brightness_);
  SetContrast(contrast_);
  SetSharpness(sharpness_);
  SetSaturation(saturation_);
  SetHue(hue_);
  SetOutputSize(kFullWidth, kFullHeight525);
}

VideoDecoder::~VideoDecoder() = default;

// --- register helpers ---

void VideoDecoder::SetBits(std::uint16_t address, std::uint32_t bits) {
  // Passing the same bits as mask and value sets them; ClearBits passes 0 to clear them.
  registers_.ModifyDword(address, bits, bits);
}

void VideoDecoder::ClearBits(std::uint16_t address, std::uint32_t bits) {
  registers_.ModifyDword(address, bits, 0);
}

// A failed read counts as not set, and every bit of the mask must be set, not just one of them.
bool VideoDecoder::StatusBitsSet(std::uint32_t mask) {
  std::uint32_t status = 0;
  if (!NT_SUCCESS(registers_.ReadDword(kStatus, status))) return false;
  return (status & mask) == mask;
}

bool VideoDecoder::HasBasebandTuner() const {
  // Board types 3, 6 and 7 send tuner inputs through kBasebandTunerRoute instead of the IF
  // demodulator.
  return board_.board_type == 3 || board_.board_type == 6 || board_.board_type == 7;
}

// Only ever sets kControlOutputFollow; a failed read or a clear bit 1 leaves the register alone.
void VideoDecoder::FollowOutputMode() {
  std::uint32_t control = 0;
  if (!NT_SUCCESS(registers_.ReadDword(kControl, control))) return;
  if ((control & kControlOutputMode) != 0) SetBits(kControl, kControlOutputFollow);
}

// --- input selection ---

void VideoDecoder::SelectInput(std::uint32_t input_type, std::uint32_t channels) {
  // CommonSetUp calls SelectInput while SetFormatType already holds this lock, and Reinitialize
  // holds it around both, so the lock on registers_ must let the same thread take it again.
  std::lock_guard guard(registers_);
  analog_front_end_.SelectInputType(input_type);
  input_type_ = input_type;
  channels_ = channels;
  // channels packs one source number per byte, byte k for channel k+1. Source n is written as
  // (n-1)*16 into bits 7..4, and 0 leaves that channel alone. For example, 0x0201 writes 0x00 to
  // 0x28 and 0x10 to 0x48, and skips 0x68.
  for (std::size_t k = 0; k < kChannelSourceSelect.size(); ++k) {
    const std::uint32_t source = (channels >> (8 * k)) & 0xFF;
    if (source == 0) continue;
    analog_front_end_.Registers().WriteByte(kChannelSourceSelect[k],
                                            static_cast<std::uint8_t>((source - 1) * 16));
  }

  // A baseband route runs its before steps, switches the IF demodulator off, writes the input mode
  // with kModeUpdate set and then runs its after steps; without a route, the tuner path is
  // programmed instead.
  const BasebandRoute* route = BasebandRouteFor(input_type, HasBasebandTuner());
  if (route == nullptr) {
    RouteTuner();
  } else {
    ApplySteps(registers_, route->before);
    dif_demodulator_.SetStandard(kDifStandardNone);
    SetBits(kIfPath, 0x58000000);
    SetBits(kMode, kModeUpdate);
    registers_.SetField(kMode, kInputModeLow, kInputModeHigh, route->input_mode);
    ApplySteps(registers_, route->after);
  }
  // Done after the routing, and only for S-Video; no other input type calls SetMode here.
  if (input_type == kInputSVideo) analog_front_end_.SetMode(kFrontEndModeSVideo);

  // Every path ends with the decoder enabled, the output follow bit refreshed and the line timing
  // rewritten for the current format type, including the 100 ms wait.
  SetBits(kControl, kControlEnable);
  FollowOutputMode();
  TimingStep();
}

// The tuner's IF through the IF demodulator.
void VideoDecoder::RouteTuner() {
  // The IF demodulator gets the standard last passed to StoreStandard, not one derived from
  // format_type_.
  dif_demodulator_.SetStandard(standard_);
  ClearBits(kIfControl, 1u << 31);
  registers_.ModifyDword(kIfPath, 0x08000000, 0x50200000);
  // Bit 28 is cleared only after a 15 ms wait following the IF path write.
  SleepMs(kIfPathSettleMs);
  ClearBits(kIfPath, 1u << 28);
  // Pin control bits 2..0 are set on every board revision except revision 0.
  if (!board_.revision.IsRevision0()) SetBits(kPinControl, 7);
  registers_.SetField(kControl, 0, 1, 2);
  SetBits(kMode, kModeUpdate);
  registers_.SetField(kMode, kInputModeLow, kInputModeHigh, 0);
  SetBits(kInputRouting, 0x180);
  // Tuner type 40 also clears pin control bit 4 and writes 1 into bits 30..24 of the control
  // register.
  if (board_.tuner_type == kTunerType40) {
    ClearBits(kPinControl, 1u << 4);
    registers_.SetField(kControl, 24, 30, 1);
  }
}

// --- format and output size ---

void VideoDecoder::CommonSetUp() {
  // Resets first, then rewrites the picture bytes through BlankOutput or RestoreOutput from the
  // saved values, so the blanked state survives a format change.
  ApplySteps(registers_, kResetSteps);
  if (blanked_) {
    BlankOutput();
  } else {
    RestoreOutput();
  }
  ApplySteps(registers_, kCommonSteps);
  // Re-applies the stored input and channels, so a format change also reroutes the input and, for
  // a tuner input, reprograms the IF demodulator with the stored standard.
  SelectInput(input_type_, channels_);
  FollowOutputMode();
}

// Stores the type before anything else, because CommonSetUp's SelectInput and the final TimingStep
// both read format_type_.
void VideoDecoder::SetFormatType(std::uint32_t format_type) {
  std::lock_guard guard(registers_);
  format_type_ = format_type;
  CommonSetUp();
  switch (format_type) {
    case kFormat525Line:
      // The format code is written between clearing and setting kModeUpdate, the same bracket the
      // SECAM and PAL tails put around their writes to 0x400.
      ClearBits(kMode, kModeUpdate);
      registers_.SetField(kMode, kFormatCodeLow, kFormatCodeHigh,
                          IsPalM() ? kFormatPalM : kFormatNtsc);
      SetBits(kMode, kModeUpdate);
      // PAL-M clears the top three comb filter bits, while NTSC clears only bit 31.
      if (IsPalM()) ClearBits(kCombFilter, 0xE0000000);
      ClearBits(kCombFilter, 0x80000000);
      registers_.WriteDword(kChromaControl, 0x66000000);
      // For 525-line formats, board type 11 also writes 1 into bits 28..24 of the output timing
      // register.
      if (board_.board_type == kBoardTypeEncoder) registers_.SetField(kOutputTiming, 24, 28, 1);
      break;
    case kFormatSecam:
      ApplySteps(registers_, kSecamSteps);
      break;
    case kFormatPalN:
    case kFormatPalNCombination:
      ApplySteps(registers_, kPalSteps);
      ApplySteps(registers_, kPalNSteps);
      break;
    // Any type other than 525-line, SECAM and the two PAL-N types is programmed as PAL.
    default:
      ApplySteps(registers_, kPalSteps);
      break;
  }
  TimingStep();
}

// Line timing of the format type in force.
void VideoDecoder::TimingStep() {
  // Sleeps 100 ms first. The 625-line types then write the vertical and horizontal fields 36 and
  // 133, 525-line writes 24 and 121 plus two more vertical fields, and any other type gets only
  // the timing control word.
  SleepMs(kTimingSettleMs);
  registers_.WriteDword(kTimingControl, 0xCD3F0280);
  switch (format_type_) {
    case kFormatPal:
    case kFormatSecam:
    case kFormatPalN:
    case kFormatPalNCombination:
      registers_.SetField(kVerticalTiming, 0, 9, 36);
      registers_.SetField(kHorizontalTiming, 0, 9, 133);
      break;
    case kFormat525Line:
      registers_.SetField(kVerticalTiming, 0, 9, 24);
      registers_.SetField(kVerticalTiming, 12, 21, 0x1E6);
      registers_.SetField(kVerticalTiming, 24, 31, 0x1E);
      registers_.SetField(kHorizontalTiming, 0, 9, 121);
      break;
    default:
      break;
  }
}

// Zero sizes are refused before any write; larger sizes are clamped to the full size of the
// current format.
NTSTATUS VideoDecoder::SetOutputSize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return STATUS_INVALID_PARAMETER;
  std::lock_guard guard(registers_);
  width = std::min(width, kFullWidth);
  // The horizontal scale is (full - width) / width in 20-bit fixed point, kept to 24 bits: half
  // the full width gives 1 << 20, and the full width gives 0.
  const std::uint64_t horizontal = (std::uint64_t{kFullWidth - width} << 20) / width;
  NTSTATUS status =
      registers_.WriteDword(kHorizontalScale, static_cast<std::uint32_t>(horizontal & 0xFFFFFF));
  // The height limit comes from the current format type, which is why Reinitialize re-applies the
  // size after SetFormatType.
  const std::uint32_t lines = format_type_ == kFormat525Line ? kFullHeight525 : kFullHeight625;
  height = std::min(height, lines);
  // A shrinking vertical scale is a negative 13-bit number.
  const std::uint32_t vertical = ((lines - height) * 512) / height;
  // Half the line count gives vertical 512, written as (0 - 512) & 0x1FFF = 0x1E00; the full line
  // count gives 0.
  const NTSTATUS vertical_status = registers_.WriteDword(kVerticalScale, (0u - vertical) & 0x1FFF);
  // A failure of the horizontal write takes precedence, and the clamped size is stored even when a
  // write failed.
  if (NT_SUCCESS(status)) status = vertical_status;
  width_ = width;
  height_ = height;
  return status;
}

void VideoDecoder::GetOutputSize(std::uint32_t& width, std::uint32_t& height) {
  std::lock_guard guard(registers_);
  width = width_;
  height = height_;
}

void VideoDecoder::EnableOutputPorts() {
  std::lock_guard guard(registers_);
  registers_.WriteByte(kOutputPortsA, 0xFF);
  registers_.WriteByte(kOutputPortsB, 0x0F);
}

// A mask of 0 changes no bits, so the call rewrites the pin control register with its current
// value.
void VideoDecoder::RefreshPinControl() {
  // A read that failed is not written back.
  registers_.ModifyDword(kPinControl, 0, 0);
}

// --- picture controls ---

std::uint8_t VideoDecoder::ControlByte(std::uint32_t value) {
  // Maps 0..kControlMaximum onto 0..255 and rounds up when the remainder of value*255 is at least
  // kControlMaximum / 2 in integer division; 0 gives 0 and kControlMaximum gives exactly 255.
  const std::uint32_t scaled = value * 255;
  std::uint32_t byte = scaled / kControlMaximum;
  if (scaled % kControlMaximum > kControlMaximum / 2 - 1) ++byte;
  return static_cast<std::uint8_t>(byte);
}

bool VideoDecoder::SetBrightness(std::uint32_t value) {
  if (value > kControlMaximum) return false;
  std::lock_guard guard(registers_);
  // A ControlByte of 255 becomes 127, 128 becomes 0, and 0 becomes 128, that is -128.
  brightness_ = value;
  // Signed: the middle of the range is 0.
  saved_brightness_ = static_cast<std::uint8_t>(ControlByte(value) - 128);
  // While blanked, only the saved byte changes; RestoreOutput writes it later.
  if (!blanked_) registers_.WriteByte(kBrightness, saved_brightness_);
  return true;
}

bool VideoDecoder::SetContrast(std::uint32_t value) {
  if (value > kControlMaximum) return false;
  std::lock_guard guard(registers_);
  contrast_ = value;
  saved_contrast_ = ControlByte(value);
  if (!blanked_) registers_.WriteByte(kContrast, saved_contrast_);
  return true;
}

bool VideoDecoder::SetHue(std::uint32_t value) {
  if (value > kControlMaximum) return false;
  std::lock_guard guard(registers_);
  hue_ = value;
  // Blanking leaves the hue alone: it does not lighten a black picture.
  registers_.WriteByte(kHue, static_cast<std::uint8_t>(ControlByte(value) - 128));
  return true;
}

bool VideoDecoder::SetSaturation(std::uint32_t value) {
  if (value > kControlMaximum) return false;
  std::lock_guard guard(registers_);
  saturation_ = value;
  saved_saturation_ = ControlByte(value);
  if (!blanked_) {
    // Both saturation bytes get the same value; blanking zeroes both, and RestoreOutput restores
    // both.
    registers_.WriteByte(kSaturation, saved_saturation_);
    registers_.WriteByte(kSaturationB, saved_saturation_);
  }
  return true;
}

bool VideoDecoder::SetSharpness(std::uint32_t value) {
  if (value > kControlMaximum) return false;
  std::lock_guard guard(registers_);
  sharpness_ = value;
  std::size_t step = 0;
  // For example, 40 gives step 1 with remainder 15 > 12, so step 2 and field 5; 12 stays at step
  // 0; 100 gives step 4 and field 7. Only bits 2..0 of the byte change.
  if (value <= kSharpnessMaximum) {
    step = value / kSharpnessStep;
    if (value % kSharpnessStep > kSharpnessStep / 2) ++step;
  }
  registers_.ModifyByte(kSharpness, 0x07, kSharpnessSteps[step]);
  return true;
}

// Zeroes brightness, both saturation bytes and contrast, but not hue; the saved bytes are left
// untouched, so the setters keep updating them while the output is blanked.
void VideoDecoder::BlankOutput() {
  std::lock_guard guard(registers_);
  blanked_ = true;
  registers_.WriteByte(kBrightness, 0);
  registers_.WriteByte(kSaturation, 0);
  registers_.WriteByte(kSaturationB, 0);
  registers_.WriteByte(kContrast, 0);
}

// Writes back the saved bytes, which reflect the latest setter calls even when those were made
// while blanked.
void VideoDecoder::RestoreOutput() {
  std::lock_guard guard(registers_);
  blanked_ = false;
  registers_.WriteByte(kBrightness, saved_brightness_);
  registers_.WriteByte(kSaturation, saved_saturation_);
  registers_.WriteByte(kSaturationB, saved_saturation_);
  registers_.WriteByte(kContrast, saved_contrast_);
}

// --- status and signal following ---

bool VideoDecoder::IsLocked() {
  return StatusBitsSet(kLockedBits);
}

// Runs only in TV mode with a tuning state set. Each poll with a readable status first rewrites
// the format code, then counts consecutive polls with all five lock bits; an unlocked poll resets
// the count and takes the 525-line flag from the current type. From the sixth locked poll on, the
// detected code picks a type, which is remembered and, outside country 33, applied through
// SetFormatType.
NTSTATUS VideoDecoder::CheckVideoStandard() {
  std::lock_guard guard(registers_);
  if (tuning_state_ == nullptr || tuning_state_->Mode() != AnalogTuningState::kModeTv) {
    return STATUS_SUCCESS;
  }
  std::uint32_t status = 0;
  // Nothing is concluded from a status that could not be read.
  if (!NT_SUCCESS(registers_.ReadDword(kStatus, status))) return STATUS_SUCCESS;
  std::uint32_t audio_status = 0;
  registers_.ReadDword(kAudioStatus, audio_status);
  // Let the decoder detect the format; PAL-M cannot be told from NTSC and stays forced.
  registers_.SetField(kMode, kFormatCodeLow, kFormatCodeHigh,
                      IsPalM() ? kFormatPalM : kFormatDetect);

  if ((status & kAllLockBits) != kAllLockBits) {
    lock_count_ = 0;
    detected_525_line_input_ = format_type_ == kFormat525Line;
    return STATUS_SUCCESS;
  }
  // Locked polls 1 to 5 only count, so the sixth consecutive locked poll is the first to read the
  // table.
  if (++lock_count_ <= kLockPollsBeforeSwitch) return STATUS_SUCCESS;

  std::uint32_t detected_type = format_type_;
  switch (kDetections[(status >> kDetectedShift) & kDetectedMask]) {
    case Detection::kNtsc:
      detected_type = kFormat525Line;
      detected_525_line_input_ = true;
      break;
    case Detection::kPal:
      detected_type = kFormatPal;
      detected_525_line_input_ = false;
      break;
    case Detection::kSecam:
      detected_type = kFormatSecam;
      detected_525_line_input_ = false;
      break;
    case Detection::kKeep:
      break;
    case Detection::kOther525Line:
      detected_525_line_input_ = true;
      break;
    case Detection::kUnreliable:
      // Codes marked unreliable reuse the last detection, or the current type when nothing has
      // been detected yet.
      detected_type = last_detected_type_.value_or(format_type_);
      break;
  }
  last_detected_type_ = detected_type;

  // The remembered type is updated even for country 33, where the format is never switched;
  // SetFormatType runs here with the lock already held.
  if (detected_type != format_type_ && tuning_state_->Country() != kCountryFrance) {
    SetFormatType(detected_type);
  }
  // From now on every locked poll evaluates again.
  lock_count_ = kLockPollsBeforeSwitch + 1;
  return STATUS_SUCCESS;
}

// Acts only for the tuner input. When the low 16 bits of the detection window are not already
// 0x0802, it sets them to exactly 0x0802 while keeping the high 16 bits, waits 25 ms and then
// polls for bits 21 and 20. The old value is restored only once those bits read set; after three
// failed polls the 0x0802 window stays.
void VideoDecoder::SettleInput() {
  std::lock_guard guard(registers_);
  if (input_type_ != kInputTuner) return;
  std::uint32_t old = 0;
  if (!NT_SUCCESS(registers_.ReadDword(kDetectionWindow, old))) return;
  if ((old & 0xFFFF) == 0x0802) return;
  registers_.WriteDword(kDetectionWindow, (old & ~0xF7FDu) | 0x802);
  SleepMs(kDetectionWindowSettleMs);
  for (std::uint32_t poll = 0; poll < kLockPolls; ++poll) {
    if (StatusBitsSet(kSettledBits)) {
      registers_.WriteDword(kDetectionWindow, old);
      return;
    }
    SleepMs(kLockPollMs);
  }
}

// --- start, stop and control bits ---

void VideoDecoder::Reinitialize() {
  // Rebuilds everything from stored state under one lock: the format (which also re-selects the
  // input), the size, the input again, all picture controls and then four fixed fields. It also
  // sets the flag that StartDecoder clears.
  std::lock_guard guard(registers_);
  status_check_enabled_ = true;
  SetFormatType(format_type_);
  SetOutputSize(width_, height_);
  SelectInput(input_type_, channels_);
  SetBrightness(brightness_);
  SetContrast(contrast_);
  SetHue(hue_);
  SetSharpness(sharpness_);
  SetSaturation(saturation_);
  registers_.SetField(kBrightness, 20, 21, 1);
  registers_.SetField(kSaturation, 24, 25, 1);
  registers_.SetField(kCombFilter, 20, 21, 2);
  registers_.SetField(kCombFilter, 22, 23, 0);
}

NTSTATUS VideoDecoder::StartDecoder() {
  std::lock_guard guard(registers_);
  // Clears status_check_enabled_ before setting bit 0 of the core control byte; Reinitialize sets
  // the flag again.
  status_check_enabled_ = false;
  return registers_.ModifyByte(kCoreControl, 0x01, 0x01);
}

NTSTATUS VideoDecoder::StopDecoder() {
  return registers_.ModifyByte(kCoreControl, 0x01, 0x00);
}

// Besides clearing bit 7 of the control register, it sets kModeUpdate and clears bits 14 and 13,
// the two bits SetDetectionBits writes.
void VideoDecoder::ClearControlBit7() {
  std::lock_guard guard(registers_);
  ClearBits(kControl, kControlBit7);
  SetBits(kMode, kModeUpdate);
  ClearBits(kMode, (1u << 14) | (1u << 13));
}

void VideoDecoder::SetControlBit7() {
  SetBits(kControl, kControlBit7);
}

void VideoDecoder::SetDetectionBits(bool a, bool b) {
  std::lock_guard guard(registers_);
  // For tuner type 40 in SECAM, bit 13 is always written as 0, whatever b is.
  if (board_.tuner_type == kTunerType40 && format_type_ == kFormatSecam) b = false;
  SetBits(kMode, kModeUpdate);
  registers_.SetField(kMode, 14, 14, a ? 1 : 0);
  registers_.SetField(kMode, 13, 13, b ? 1 : 0);
}

// Tuner type 40 sets bit 30 and clears bit 28 of the IF path; every other tuner type sets both
// bits.
void VideoDecoder::EnableIfPath() {
  if (board_.tuner_type == kTunerType40) {
    registers_.ModifyDword(kIfPath, 0x50000000, 0x40000000);
    return;
  }
  SetBits(kIfPath, 0x50000000);
}

// Touches bit 7 of the control register's low byte, the same bit as kControlBit7, through a byte
// access.
NTSTATUS VideoDecoder::SetAudioControlBit(bool flag) {
  return registers_.ModifyByte(kControl, 0x80, flag ? 0x80 : 0x00);
}

// --- stored state ---

void VideoDecoder::SetTuningState(const AnalogTuningState* state) {
  // Only the pointer is kept, so the state must stay valid until it is replaced; nullptr makes
  // CheckVideoStandard return at once.
  std::lock_guard guard(registers_);
  tuning_state_ = state;
}

// Only stored here; the IF demodulator receives it the next time RouteTuner runs, through
// SelectInput or a format change.
void VideoDecoder::StoreStandard(std::uint32_t standard) {
  std::lock_guard guard(registers_);
  standard_ = standard;
}

}  // namespace tvb
