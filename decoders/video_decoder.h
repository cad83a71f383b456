// The video decoder of the bridge's audio/video core: input path, decoder format for the video
// standard, output size, picture controls, blanking during channel changes, and the once-a-
// second check that follows the format of the incoming signal.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

#include "bridge/bridge_registers.h"
#include "decoders/analog_tuning_state.h"
#include "platform/kernel/nt_status.h"
#include "usb/revision_word.h"

namespace tvb {

class AnalogFrontEnd;
class DifDemodulator;

class VideoDecoder {
 public:
  // Decoder format types.
  static constexpr std::uint32_t kFormatPal = 0;      // 625-line PAL
  static constexpr std::uint32_t kFormat525Line = 1;  // NTSC-M, NTSC-M-J, PAL-M
  static constexpr std::uint32_t kFormatSecam = 2;
  static constexpr std::uint32_t kFormatPalN = 4;
  static constexpr std::uint32_t kFormatPalNCombination = 5;

  // Input types, as the crossbar's pin types name them.
  static constexpr std::uint32_t kInputSVideo = 0;
  static constexpr std::uint32_t kInputTuner = 1;
  static constexpr std::uint32_t kInputComposite = 2;
  static constexpr std::uint32_t kInputComposite2 = 6;
  static constexpr std::uint32_t kInputComponent = 7;

  // KS analog video standard bits the decoder treats specially.
  static constexpr std::uint32_t kStandardNtscM = 0x1;
  static constexpr std::uint32_t kStandardPalM = 0x200;

  // Picture controls take 0..10000; the device default is the middle.
  static constexpr std::uint32_t kControlMaximum = 10000;
  static constexpr std::uint32_t kControlDefault = 5000;
  static constexpr std::uint32_t kSharpnessDefault = 50;
  static constexpr std::uint32_t kFullWidth = 720;
  static constexpr std::uint32_t kFullHeight525 = 480;
  static constexpr std::uint32_t kFullHeight625 = 576;

  // What the decoder needs to know of the board.
  struct Board {
    std::uint16_t board_type = 0;             // "BoardType"
    std::uint32_t tuner_type = 0;             // "TunerType", 0 when absent
    std::uint32_t analog_front_end_type = 0;  // 4 and 5: capture-only front ends
    RevisionWord revision;
  };

  // The format type a caller chooses for a KS analog video standard bit.
  static std::uint32_t FormatTypeForStandard(std::uint32_t standard);

  // Stores the objects and defaults (standard `standard`, format type 1, input type 2 with
  // channels 2 on capture-only front ends, else 1 and 1) and applies the picture defaults and
  // the full 720 x 480 output. The objects outlive the decoder.
  VideoDecoder(BridgeRegisters& registers, DifDemodulator& dif_demodulator,
               AnalogFrontEnd& analog_front_end, const Board& board,
               std::uint32_t standard = kStandardNtscM);
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  // The operations in the order of the chip interface's slots.
  virtual ~VideoDecoder();
  // `channels`: byte k (k = 0, 1, 2) is the source number (1-based) for front-end channel
  // k + 1, 0 leaves that channel as it is.
  virtual void SelectInput(std::uint32_t input_type, std::uint32_t channels);
  // Width up to 720 and height up to the format's 480 or 576 lines; larger values are cut,
  // 0 is STATUS_INVALID_PARAMETER.
  virtual NTSTATUS SetOutputSize(std::uint32_t width, std::uint32_t height);
  virtual void SetFormatType(std::uint32_t format_type);
  virtual void GetOutputSize(std::uint32_t& width, std::uint32_t& height);
  virtual void EnableOutputPorts();
  virtual void RefreshPinControl();
  virtual void Reserved7() {}
  // 0..10000; a larger value is refused (false) and changes nothing.
  virtual bool SetBrightness(std::uint32_t value);
  virtual bool SetContrast(std::uint32_t value);
  virtual bool SetHue(std::uint32_t value);
  virtual bool SetSaturation(std::uint32_t value);
  // 0..100 choose one of five sharpness steps; 101..10000 choose the softest.
  virtual bool SetSharpness(std::uint32_t value);
  // Follows the format of the incoming signal; called once a second while video streams.
  virtual NTSTATUS CheckVideoStandard();
  virtual void BlankOutput();
  virtual void RestoreOutput();
  virtual bool IsLocked();
  virtual std::uint32_t GetVbiGeometryA() { return 0x91559155; }
  virtual std::uint32_t GetVbiGeometryB() { return 0x206080C0; }
  // Programs everything again from the stored values (after power-up and stream-mode
  // switches).
  virtual void Reinitialize();
  virtual NTSTATUS StartDecoder();
  virtual void ClearControlBit7();
  virtual void SetControlBit7();
  // Waits for the tuner input to lock with a wider detection window.
  virtual void SettleInput();
  virtual void SetDetectionBits(bool a, bool b);
  virtual std::uint32_t Reserved25() { return 0; }
  virtual void EnableIfPath();
  virtual NTSTATUS StopDecoder();
  virtual NTSTATUS SetAudioControlBit(bool flag);

  // The analog tuning control whose mode and country the standard check follows; none (the
  // default) turns the check off. Not owned.
  void SetTuningState(const AnalogTuningState* state);
  // Stores the KS video standard bit that the tuner input's IF demodulator and the PAL-M
  // choice use; the caller then sets the format type.
  void StoreStandard(std::uint32_t standard);

  std::uint32_t Standard() const { return Guarded(standard_); }
  std::uint32_t FormatType() const { return Guarded(format_type_); }
  std::uint32_t InputType() const { return Guarded(input_type_); }
  std::uint32_t Channels() const { return Guarded(channels_); }
  // The picture control values last accepted.
  std::uint32_t Brightness() const { return Guarded(brightness_); }
  std::uint32_t Contrast() const { return Guarded(contrast_); }
  std::uint32_t Hue() const { return Guarded(hue_); }
  std::uint32_t Saturation() const { return Guarded(saturation_); }
  std::uint32_t Sharpness() const { return Guarded(sharpness_); }
  bool Blanked() const { return Guarded(blanked_); }
  bool StatusCheckEnabled() const { return Guarded(status_check_enabled_); }
  // Set by the standard check while the input signal has 525-line fields; the BT.656 parser
  // reads it from the stream thread.
  bool Detected525LineInput() const { return detected_525_line_input_.load(); }

 private:
  // A stored value, read under the lock that every sequence holds.
  template <typename T>
  T Guarded(const T& field) const {
    std::lock_guard guard(registers_);
    return field;
  }
  void SetBits(std::uint16_t address, std::uint32_t bits);
  void ClearBits(std::uint16_t address, std::uint32_t bits);
  bool StatusBitsSet(std::uint32_t mask);
  // The steps every format type starts with; they select the input again.
  void CommonSetUp();
  void TimingStep();
  void RouteTuner();
  // Sets bit 19 of 0x404 when bit 1 is set.
  void FollowOutputMode();
  bool IsPalM() const { return standard_ == kStandardPalM; }
  // The picture byte of a 0..10000 control value, rounded to the nearest of 0..255.
  static std::uint8_t ControlByte(std::uint32_t value);
  // Boards whose tuner delivers baseband video to the front end instead of an IF.
  bool HasBasebandTuner() const;

  std::uint32_t saturation_ = kControlDefault;
  std::uint32_t hue_ = kControlDefault;
  std::uint32_t brightness_ = kControlDefault;
  std::uint32_t contrast_ = kControlDefault;
  std::uint32_t sharpness_ = kSharpnessDefault;
  std::uint32_t standard_;
  std::uint32_t format_type_ = kFormat525Line;
  std::uint32_t channels_;
  std::uint32_t input_type_;
  DifDemodulator& dif_demodulator_;
  bool status_check_enabled_ = false;
  BridgeRegisters& registers_;
  AnalogFrontEnd& analog_front_end_;
  std::uint32_t width_ = kFullWidth;
  std::uint32_t height_ = kFullHeight525;
  std::uint8_t saved_saturation_ = 0;
  std::uint8_t saved_contrast_ = 0;
  std::uint8_t saved_brightness_ = 0;
  bool blanked_ = false;
  const Board board_;
  const AnalogTuningState* tuning_state_ = nullptr;
  // The standard check's state: consecutive locked polls (held at 6 once it evaluates) and
  // the format type it detected last (none before its first evaluation).
  std::uint32_t lock_count_ = 0;
  std::optional<std::uint32_t> last_detected_type_;
  std::atomic<bool> detected_525_line_input_{false};
};

}  // namespace tvb
