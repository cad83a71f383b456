// Routes an analog input of the board to the capture filter through the crossbar filter, as a
// graph builder does: it finds the input by its physical connector type and routes it to the
// video output, and its related audio input (when the crossbar names one) to the audio output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/failure.h"
#include "cli/session.h"
#include "platform/ks/filter_handle.h"

namespace tvb::cli {

class CrossbarRouter {
 public:
  // KS physical connector types of the inputs a user picks.
  static constexpr std::uint32_t kTuner = 1;
  static constexpr std::uint32_t kComposite = 2;
  static constexpr std::uint32_t kSVideo = 3;

  // "tuner", "composite", "svideo" → the connector type; nothing for another word.
  static std::optional<std::uint32_t> ConnectorOf(std::string_view input);

  // Opens the device's crossbar filter and routes the input `input` names ("tuner", ...).
  static std::optional<Failure> RouteOnDevice(Session& session, const std::string& input);

  explicit CrossbarRouter(ks::FilterHandle& crossbar) : crossbar_(crossbar) {}

  // Routes the first input of `connector` type; `input` names it in the failure.
  std::optional<Failure> Route(std::uint32_t connector, const std::string& input);

 private:
  struct PinInfo {
    std::uint32_t type = 0;
    std::uint32_t related = 0;
  };
  static constexpr std::uint32_t kVideoOutput = 0;
  static constexpr std::uint32_t kAudioOutput = 1;
  static constexpr std::uint32_t kFirstAudioType = 4096;  // PhysConn_Audio_Tuner and above

  NTSTATUS InputCount(std::uint32_t* count);
  NTSTATUS InputInfo(std::uint32_t index, PinInfo* info);
  NTSTATUS SetRoute(std::uint32_t input, std::uint32_t output);

  ks::FilterHandle& crossbar_;
};

}  // namespace tvb::cli
