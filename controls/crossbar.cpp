// The crossbar's input table, routes and pin registration.
#include "controls/crossbar.h"

#include <span>
#include <utility>

#include "controls/switch_input.h"
#include "platform/kernel/reg_value.h"
#include "platform/ks/device.h"
#include "platform/ks/well_known_guids.h"
#include "usb/pool_array.h"

namespace tvb {

namespace {

// Each input N has its own key, driver_key + this prefix + N, e.g. ...\DriverData\XBarPin0.
constexpr std::string_view kInputKeyPrefix = "\\DriverData\\XBarPin";
// Registry values longer than 4 bytes are refused, and shorter ones are zero-extended.
constexpr std::size_t kMaxValueBytes = 4;

// Small front ends have their inputs fixed by the board design.
bool IsTwoInputFrontEnd(std::uint32_t type) {
  return type == 2 || type == 3;
}
bool IsThreeInputFrontEnd(std::uint32_t type) {
  return type == 4 || type == 5;
}

// Types 2 and 3 read at most 2 inputs, and types 4 and 5 at most 3. Any other type reads up to
// 1000, stopping earlier at the first unreadable key.
std::uint32_t InputLimit(std::uint32_t front_end_type) {
  if (IsTwoInputFrontEnd(front_end_type)) return 2;
  if (IsThreeInputFrontEnd(front_end_type)) return 3;
  return 1000;
}

// A value of the input's key as a little-endian number; `value` keeps its default otherwise.
bool ReadInputValue(Registry& registry, const std::string& key, std::string_view name,
                    std::uint32_t& value) {
  // A missing value, or one over kMaxValueBytes, leaves `value` unchanged and returns false. An
  // empty value yields 0.
  RegValue stored;
  if (!NT_SUCCESS(registry.QueryValue(key, name, &stored))) return false;
  if (stored.data.size() > kMaxValueBytes) return false;
  std::uint32_t number = 0;
  for (std::size_t i = 0; i < stored.data.size(); ++i) {
    // Byte i goes to bits 8i and up, so bytes 01 02 read as 0x0201.
    number |= std::uint32_t{stored.data[i]} << (8 * i);
  }
  value = number;
  return true;
}

// The pin types that the board design fixes, whatever the profile says.
std::int32_t FixedPinType(std::uint32_t front_end_type, std::uint32_t index, std::int32_t read) {
  // Two-input boards keep the profile's type for input 0 and always make input 1 tuner audio.
  if (IsTwoInputFrontEnd(front_end_type) && index == 1) return kInputTunerAudio;
  if (IsThreeInputFrontEnd(front_end_type)) {
    // ReadInputTable stops three-input boards before index 3, so the index stays inside this
    // table.
    constexpr std::int32_t kTypes[] = {kInputComposite, kInputSVideo, kInputLineAudio};
    return kTypes[index];
  }
  return read;
}

// The video inputs of small front ends follow their audio input.
void ApplyFixedLinks(std::uint32_t front_end_type, std::uint32_t index, CrossbarInput& input) {
  // Inputs 0 and 1 name each other as related, and input 1's mux becomes 0xFFFFFFFF whatever the
  // profile holds.
  if (IsTwoInputFrontEnd(front_end_type)) {
    constexpr std::uint32_t kRelated[] = {1, 0};
    input.related_pin_index = kRelated[index];
    if (index == 1) input.input_mux = 0xFFFFFFFF;
  } else if (IsThreeInputFrontEnd(front_end_type)) {
    // Indexed by input: inputs 0 and 1 both relate to input 2, which relates back to input 0.
    constexpr std::uint32_t kMux[] = {2, 0x101, 0xFFFFFFFF};
    constexpr std::uint32_t kRelated[] = {2, 2, 0};
    input.input_mux = kMux[index];
    input.related_pin_index = kRelated[index];
  }
}

// Indexed by kVideoOutput and kAudioOutput, and each output's related pin is the other output.
constexpr CrossbarPinInfo kOutputPins[Crossbar::kOutputCount] = {
    {kPhysConnVideoDecoder, 1, kCrossbarVideoOutMediumSet},
    {kPhysConnAudioDecoder, 0, kCrossbarAudioOutMediumSet},
};

}  // namespace

Crossbar::Crossbar(StreamControl& streams, std::string driver_key, Registry& registry)
    : profile_(driver_key, registry), streams_(streams) {
  current_video_input_ = profile_.Read(Profile("VideoInputPin"));
  current_audio_input_ = profile_.Read(Profile("AudioInputPin"));
  ReadInputTable(driver_key, registry);
  // Read after the table. When it is nonzero, Route also switches a video input's related input to
  // the audio output.
  force_audio_with_video_pin_ = profile_.Read(Profile("ForceAudioWithVideoPin"));
}

Crossbar::~Crossbar() = default;

void Crossbar::ReadInputTable(const std::string& driver_key, Registry& registry) {
  const std::uint32_t front_end = streams_.board().AnalogFrontEndType;
  const std::uint32_t limit = InputLimit(front_end);
  for (std::uint32_t i = 0; i < limit; ++i) {
    const std::string key = driver_key + std::string(kInputKeyPrefix) + std::to_string(i);
    std::uint32_t read_type = 0;
    // The table ends at the first index without a readable PinType, so inputs are numbered from 0
    // with no gaps and later keys are never read.
    if (!ReadInputValue(registry, key, "PinType", read_type)) return;
    const std::int32_t pin_type = FixedPinType(front_end, i, static_cast<std::int32_t>(read_type));
    Pool::Ptr<CrossbarInput> input = Pool::Make<CrossbarInput>(kDriverPoolTag);
    // An allocation failure or a pin type unknown to FindPinType also ends the table there,
    // keeping the inputs already read.
    if (!input) return;
    const std::optional<PinTypeRow> row = FindPinType(pin_type);
    if (!row) return;
    input->pin_type = pin_type;
    input->connector_type = row->connector_type;
    input->medium_set = row->medium_set;
    // These values are optional, and absent ones keep CrossbarInput's defaults.
    ReadInputValue(registry, key, "InputMux", input->input_mux);
    ReadInputValue(registry, key, "InputMux2", input->second_mux);
    ReadInputValue(registry, key, "RelatedPinIndex", input->related_pin_index);
    ReadInputValue(registry, key, "GpioMask", input->gpio_mask);
    ReadInputValue(registry, key, "GpioSettings", input->gpio_settings);
    // Applied after the profile values, so the board's fixed links override them.
    ApplyFixedLinks(front_end, i, *input);
    inputs_.push_back(std::move(input));
  }
}

std::uint32_t Crossbar::GetPinCount() const {
  return static_cast<std::uint32_t>(inputs_.size());
}

bool Crossbar::IsAudioInput(std::uint32_t index) const {
  // kNoInput counts as audio, so CanRoute accepts (kNoInput, kAudioOutput), the route that
  // switches audio off.
  if (index == kNoInput) return true;
  if (index >= GetPinCount()) return false;
  const std::int32_t type = inputs_[index]->pin_type;
  return type == kInputTunerAudio || type == kInputLineAudio;
}

bool Crossbar::IsVideoInput(std::uint32_t index) const {
  // The index check comes first so kNoInput never counts as video.
  return index < GetPinCount() && !IsAudioInput(index);
}

NTSTATUS Crossbar::GetPinInfo(std::uint32_t index, CrossbarPinInfo* info) const {
  if (index >= GetPinCount()) return STATUS_INVALID_PARAMETER;
  const CrossbarInput& input = *inputs_[index];
  *info = {input.connector_type, input.related_pin_index, input.medium_set};
  return STATUS_SUCCESS;
}

NTSTATUS Crossbar::GetOutputPinInfo(std::uint32_t index, CrossbarPinInfo* info) {
  if (index >= kOutputCount) return STATUS_INVALID_PARAMETER;
  *info = kOutputPins[index];
  return STATUS_SUCCESS;
}

bool Crossbar::CanRoute(std::uint32_t input, std::uint32_t output) const {
  return (IsAudioInput(input) && output == kAudioOutput) ||
         (IsVideoInput(input) && output == kVideoOutput);
}

void Crossbar::Switch(const CrossbarInput& input) {
  SwitchInput(streams_, input.pin_type, input.input_mux, input.second_mux, input.gpio_mask,
              input.gpio_settings);
}

NTSTATUS Crossbar::Route(std::uint32_t input, std::uint32_t output) {
  // Switching audio off uses no table entry: kInputAudioOff with zero mux and GPIO values.
  if (input == kNoInput && output == kAudioOutput) {
    current_audio_input_ = kNoInput;
    SwitchInput(streams_, kInputAudioOff, 0, 0, 0, 0);
    return STATUS_SUCCESS;
  }
  if (input >= GetPinCount()) return STATUS_INVALID_PARAMETER;
  const CrossbarInput& routed = *inputs_[input];
  // An audio route switches this input alone and leaves current_video_input_ as it is.
  if (output == kAudioOutput) {
    current_audio_input_ = input;
    Switch(routed);
    return STATUS_SUCCESS;
  }
  if (output != kVideoOutput) return STATUS_INVALID_PARAMETER;
  current_video_input_ = input;
  // Without the force flag, a video route switches only the video input.
  if (force_audio_with_video_pin_ == 0) {
    Switch(routed);
    return STATUS_SUCCESS;
  }
  const std::uint32_t related = routed.related_pin_index;
  // A related index past the table, such as 0xFFFFFFFF, means no audio input follows.
  const bool with_audio = related < GetPinCount();
  // The order is audio off, then the video input, then the related input, which also becomes
  // current_audio_input_.
  if (with_audio) SwitchInput(streams_, kInputAudioOff, 0, 0, 0, 0);
  Switch(routed);
  if (with_audio) {
    current_audio_input_ = related;
    Switch(*inputs_[related]);
  }
  return STATUS_SUCCESS;
}

NTSTATUS Crossbar::RouteAudioWithPowerHeld(std::uint32_t input) {
  if (input >= GetPinCount() || !IsAudioInput(input)) return STATUS_INVALID_PARAMETER;
  const CrossbarInput& routed = *inputs_[input];
  current_audio_input_ = input;
  // Switches by pin type alone, without the mux and GPIO values that Switch passes.
  SwitchAudioInputWithPowerHeld(streams_, routed.pin_type);
  return STATUS_SUCCESS;
}

NTSTATUS Crossbar::SaveRoute(std::uint32_t output) const {
  // Any output other than kAudioOutput saves the video route.
  if (output == kAudioOutput) {
    return profile_.WriteProfileValue("AudioInputPin", current_audio_input_);
  }
  return profile_.WriteProfileValue("VideoInputPin", current_video_input_);
}

NTSTATUS Crossbar::Register(ks::Device& device, std::uint32_t instance_number) const {
  const std::uint32_t inputs = GetPinCount();
  // Pins are the inputs first, then the two outputs: with 3 inputs, pin 3 is video out and pin 4
  // audio out.
  const std::size_t pins = std::size_t{inputs} + kOutputCount;
  PoolArray<bool> directions = PoolArray<bool>::Make(pins);
  PoolArray<ks::Medium> mediums = PoolArray<ks::Medium>::Make(pins);
  if (!directions || !mediums) return STATUS_INSUFFICIENT_RESOURCES;
  for (std::uint32_t pin = 0; pin < pins; ++pin) {
    const bool output = pin >= inputs;
    CrossbarPinInfo info;
    if (output) {
      // pin - inputs is always below kOutputCount here, so the ignored status is always success.
      GetOutputPinInfo(pin - inputs, &info);
    } else {
      GetPinInfo(pin, &info);
    }
    // false marks an input pin and true an output pin.
    directions.data()[pin] = output;
    // Each medium pairs the pin's medium set with instance_number as its Id and 0 flags.
    mediums.data()[pin] = ks::Medium{info.medium_set, instance_number, 0};
  }
  // Directions and mediums go as parallel spans of `pins` entries, indexed like the crossbar's
  // pins.
  return device.RegisterFilterWithNoKsPins(ks::KSCATEGORY_CROSSBAR,
                                           std::span<const bool>(directions.data(), pins),
                                           std::span<const ks::Medium>(mediums.data(), pins), {});
}

}  // namespace tvb
