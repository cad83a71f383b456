// The command sequences that hand the encoder's settings to its firmware, and the set-up of
// the closed-caption lines it inserts. Each sequence stops at the first command the firmware
// does not answer. The caller holds the encoder's mutex.
#pragma once

#include <cstdint>

#include "decoders/video_decoder.h"
#include "encoder/encoder_host.h"
#include "encoder/encoder_settings.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class EncoderCommands {
 public:
  // Mailbox command codes.
  static constexpr std::uint32_t kStartCapture = 0x81;
  static constexpr std::uint32_t kStopCapture = 0x82;
  static constexpr std::uint32_t kFrameRate = 0x8F;
  static constexpr std::uint32_t kFrameSize = 0x91;
  static constexpr std::uint32_t kBitRate = 0x95;
  static constexpr std::uint32_t kGop = 0x97;
  static constexpr std::uint32_t kAspect = 0x99;
  static constexpr std::uint32_t kFilterMode = 0x9B;
  static constexpr std::uint32_t kFilterParameters = 0x9D;
  static constexpr std::uint32_t kFilterLevels = 0x9F;
  static constexpr std::uint32_t kFilterType = 0xA1;
  static constexpr std::uint32_t kOptionB1 = 0xB1;
  static constexpr std::uint32_t kVbiLine = 0xB7;
  static constexpr std::uint32_t kStreamType = 0xB9;
  static constexpr std::uint32_t kAudio = 0xBD;
  static constexpr std::uint32_t kVersion = 0xC4;
  static constexpr std::uint32_t kGopClosure = 0xC5;
  static constexpr std::uint32_t kVbiConfiguration = 0xC8;
  static constexpr std::uint32_t kInitializeInput = 0xCD;
  static constexpr std::uint32_t kAudioMute = 0xDA;
  static constexpr std::uint32_t kMiscellaneous = 0xDC;

  // Peaks go to the firmware in units of 400 bit/s.
  static constexpr std::uint32_t kPeakUnit = 400;

  explicit EncoderCommands(EncoderHost& host) : host_(host) {}

  // Sends one command with `inputs`; the request keeps the firmware's outputs.
  NTSTATUS Send(MailboxRequest& request) { return host_.SendCommand(request); }
  NTSTATUS Send(std::uint32_t command, std::initializer_list<std::uint32_t> inputs);

  // GOP, closure, bit rate, option B1, audio, stream type, aspect, frame size, frame rate and
  // the filters, in the order the firmware wants them.
  NTSTATUS ApplySettings(const EncoderSettings& settings);
  NTSTATUS ApplyFilters(const EncoderFilters& filters);
  // The bit-rate command with `peak` in bit/s.
  NTSTATUS SendBitRate(const EncoderSettings& settings, std::uint32_t peak);
  // Has the encoder insert the caption lines of 525-line video that `decoder` slices; nothing
  // for other formats.
  NTSTATUS SetUpVbi(VideoDecoder& decoder);

 private:
  EncoderHost& host_;
};

}  // namespace tvb
