// Property handlers of the TV audio filter.
#include "controls/tv_audio_properties.h"

#include <algorithm>
#include <array>

#include "platform/ks/automation_request.h"
#include "platform/ks/le_bytes.h"
#include "streaming/medium_sets.h"
#include "streaming/stream_control.h"

namespace tvb {

namespace {

using ks::LoadLe32;
using ks::StoreLe32;

// The A/V core byte whose low bits say which sound carriers the decoder found.
constexpr std::uint16_t kSoundDetectAddress = 0x804;
constexpr std::uint8_t kDetectStereo = 1u << 0;
constexpr std::uint8_t kDetectSecondLanguage = (1u << 1) | (1u << 2) | (1u << 4);
constexpr std::uint8_t kDetectThirdLanguage = 1u << 2;

// Audio decoder sources that the detection bits describe.
constexpr std::int32_t kSourceOff = 0;

// The decoder's output modes: which language a detected second carrier gives.
constexpr std::int32_t kOutputLanguageB = 1;
constexpr std::int32_t kOutputLanguageC = 2;
constexpr std::int32_t kOutputLanguageCDual = 7;
constexpr std::int32_t kOutputStereo = 4;

std::uint32_t MonoOrStereo(std::uint8_t detected) {
  return (detected & kDetectStereo) != 0 ? kTvAudioStereoA : kTvAudioMonoA;
}

}  // namespace

// Outside TV sound the register is never read. With TV sound, the output mode picks which
// detection bits count: language B and the dual C mode test the second-language mask (bits 1, 2,
// 4), language C tests only bit 2, and stereo tests only bit 0. Example: with detected 0x05,
// output mode C gives mono C because bit 2 is set, and output mode stereo gives stereo A because
// bit 0 is set.
std::uint32_t CurrentTvAudioMode(AnalogCore& analog) {
  const std::int32_t source = analog.AudioDecoder->Source();
  if (source != kSourceOff && source != AudioDecoder::kSourceTv) return kTvAudioStereoA;
  std::uint8_t detected = 0;
  // The read's status is not checked. Without the register block, detected stays 0, so every
  // output mode gives mono A.
  if (analog.BridgeRegisters) analog.BridgeRegisters->ReadByte(kSoundDetectAddress, detected);
  switch (analog.AudioDecoder->OutputMode()) {
    case kOutputLanguageB:
      return (detected & kDetectSecondLanguage) != 0 ? kTvAudioMonoB : MonoOrStereo(detected);
    case kOutputLanguageC:
      return (detected & kDetectThirdLanguage) != 0 ? kTvAudioMonoC : MonoOrStereo(detected);
    case kOutputLanguageCDual:
      return (detected & kDetectSecondLanguage) != 0 ? kTvAudioMonoC : MonoOrStereo(detected);
    case kOutputStereo:
      return MonoOrStereo(detected);
    default:
      return kTvAudioMonoA;
  }
}

namespace {

// The filter's device must still have its context and the board its audio decoder.
StreamControl* StreamsWithAudio(const ks::AutomationRequest& request) {
  // This is null when the filter has no stream control or the board has no audio decoder, and
  // every handler then fails before it touches the buffers.
  StreamControl* streams = StreamControl::Of(request.filter());
  if (streams == nullptr || !streams->analog().AudioDecoder) return nullptr;
  return streams;
}

// kWork runs only after that check. The byte count is the fixed kSize, not anything kWork writes;
// the set handler uses 0, so a mode set returns no data.
template <auto kWork, std::size_t kSize>
NTSTATUS Handler(ks::AutomationRequest& request) {
  StreamControl* streams = StreamsWithAudio(request);
  if (streams == nullptr) return STATUS_UNSUCCESSFUL;
  kWork(*streams, request);
  request.set_bytes_returned(kSize);
  return STATUS_SUCCESS;
}

void Caps(StreamControl& streams, ks::AutomationRequest& request) {
  const std::uint32_t instance = streams.board().DeviceInstanceNumber;
  // 0x73 is the OR of the four mode values 0x11, 0x12, 0x21 and 0x41.
  StoreLe32(request.data(), kTvAudioCapabilitiesOffset, kTvAudioAllModes);
  StoreMedium(request.data(), kTvAudioInputMediumOffset, {kTunerAudioMediumSet, instance, 0});
  StoreMedium(request.data(), kTvAudioOutputMediumOffset, {kTvAudioMediumSet, instance, 0});
}

void ModeGet(StreamControl& streams, ks::AutomationRequest& request) {
  StoreLe32(request.data(), kTvAudioModeOffset, CurrentTvAudioMode(streams.analog()));
}

void ModeSet(StreamControl& streams, ks::AutomationRequest& request) {
  // The mode is read from the request buffer, not the data buffer, and passed on as is. The
  // decoder's answer is not reported.
  streams.analog().AudioDecoder->SetAudioMode(LoadLe32(request.request(), kTvAudioModeOffset));
}

void AvailableModes(StreamControl& streams, ks::AutomationRequest& request) {
  // The available modes are the decoder's own audio status, not the mode that CurrentTvAudioMode
  // works out.
  StoreLe32(request.data(), kTvAudioModeOffset, streams.analog().AudioDecoder->GetAudioStatus());
}

// Each entry gives the property id, its get handler and two size minimums. Only the mode property
// also has a set handler, so caps and available modes are read-only.
constexpr ks::PropertyItem kTvAudioProperties[] = {
    {KSPROPERTY_TVAUDIO_CAPS, Handler<Caps, kTvAudioCapsSize>, kTvAudioCapsSize, kTvAudioCapsSize},
    {KSPROPERTY_TVAUDIO_MODE, Handler<ModeGet, kTvAudioModeSize>, kTvAudioModeSize,
     kTvAudioModeSize, Handler<ModeSet, 0>},
    {KSPROPERTY_TVAUDIO_CURRENTLY_AVAILABLE_MODES, Handler<AvailableModes, kTvAudioModeSize>,
     kTvAudioModeSize, kTvAudioModeSize},
};

constexpr ks::PropertySet kTvAudioPropertySets[] = {
    {PROPSETID_VIDCAP_TVAUDIO, kTvAudioProperties},
};

}  // namespace

const ks::AutomationTable kTvAudioAutomationTable{kTvAudioPropertySets, {}};

}  // namespace tvb
