// The crossbar: the board's analog inputs read from the board profile, the routes to the video
// and audio outputs, and what routing an input means to the hardware.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controls/crossbar_input.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "platform/ks/device.h"
#include "platform/ks/identifier.h"
#include "profile/board_profile.h"
#include "streaming/stream_control.h"

namespace tvb {

// What the crossbar reports for one of its pins.
struct CrossbarPinInfo {
  std::uint32_t connector_type = 0;
  std::uint32_t related_pin_index = 0;
  ks::Guid medium_set{};
};

class Crossbar {
 public:
  static constexpr std::uint32_t kVideoOutput = 0;
  static constexpr std::uint32_t kAudioOutput = 1;
  static constexpr std::uint32_t kOutputCount = 2;
  static constexpr std::uint32_t kNoInput = 0xFFFFFFFF;  // audio switched off

  // Reads the routes and the input table from the board profile under `driver_key`. The routes
  // are applied by the first Route, not here.
  // Routes reach the hardware through `streams`, which outlives the crossbar.
  Crossbar(StreamControl& streams, std::string driver_key, Registry& registry = Registry::System());
  Crossbar(const Crossbar&) = delete;
  Crossbar& operator=(const Crossbar&) = delete;

  virtual ~Crossbar();
  virtual std::uint32_t GetPinCount() const;
  virtual bool IsAudioInput(std::uint32_t index) const;
  virtual bool IsVideoInput(std::uint32_t index) const;
  virtual NTSTATUS GetPinInfo(std::uint32_t index, CrossbarPinInfo* info) const;
  virtual NTSTATUS Route(std::uint32_t input, std::uint32_t output);

  // Route (input, audio output) for a caller that holds PowerMutex (a channel change that
  // makes itself heard). Audio inputs need no other USB configuration, so the streams run on.
  // STATUS_INVALID_PARAMETER for an input that is not an audio input.
  NTSTATUS RouteAudioWithPowerHeld(std::uint32_t input);

  bool CanRoute(std::uint32_t input, std::uint32_t output) const;
  // The output's pin information; STATUS_INVALID_PARAMETER for an index past the outputs.
  static NTSTATUS GetOutputPinInfo(std::uint32_t index, CrossbarPinInfo* info);

  // Publishes the pins with their mediums (Id `instance_number`) for graph builders.
  NTSTATUS Register(ks::Device& device, std::uint32_t instance_number) const;

  // Stores the routed output's current input as the route of the next start.
  NTSTATUS SaveRoute(std::uint32_t output) const;

  std::uint32_t current_video_input() const { return current_video_input_; }
  std::uint32_t current_audio_input() const { return current_audio_input_; }
  // The device's number, the Id of the crossbar's mediums.
  std::uint32_t instance_number() const { return streams_.board().DeviceInstanceNumber; }

 private:
  void ReadInputTable(const std::string& driver_key, Registry& registry);
  void Switch(const CrossbarInput& input);

  // Written by the route property; read by the tuning path and the property handlers, which
  // may run at the same time.
  std::atomic<std::uint32_t> current_video_input_;
  std::atomic<std::uint32_t> current_audio_input_;
  BoardProfile profile_;
  StreamControl& streams_;
  std::vector<Pool::Ptr<CrossbarInput>> inputs_;
  std::uint32_t force_audio_with_video_pin_;
};

}  // namespace tvb
