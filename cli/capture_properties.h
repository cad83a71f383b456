// The analog capture filter's picture and decoder properties as an application uses them: the
// processing amplifier (PROPSETID_VIDCAP_VIDEOPROCAMP) with the ranges its basic support
// reports, the video decoder (PROPSETID_VIDCAP_VIDEODECODER: standards, standard, lock), and
// the driver's version and software-encoder sets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

class CaptureProperties {
 public:
  static constexpr ks::Guid kProcAmpSet{"{C6E13360-30AC-11D0-A18C-00A0C9118956}"};
  static constexpr ks::Guid kDecoderSet{"{C6E13350-30AC-11D0-A18C-00A0C9118956}"};
  static constexpr ks::Guid kDriverVersionSet{"{2038EEA5-AE84-4A00-B174-9673AB35F1DC}"};
  static constexpr ks::Guid kSoftwareEncoderSet{"{093A82D4-064C-4360-ADB8-A76B5A7FA15A}"};

  // A proc-amp control: its user-facing name and its KSPROPERTY_VIDEOPROCAMP_* id.
  struct Control {
    std::string_view name;
    std::uint32_t id;
  };
  static constexpr std::array kControls = {
      Control{"brightness", 0}, Control{"contrast", 1},  Control{"hue", 2},
      Control{"saturation", 3}, Control{"sharpness", 4},
  };
  static std::optional<Control> FindControl(std::string_view name);

  // What basic support reports of a control: its stepped range and its default.
  struct Range {
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
    std::uint32_t step = 0;
    std::int32_t default_value = 0;

    // 0..100 % of the range to a value of the control and back, rounded to the nearest.
    std::int32_t FromPercent(std::uint32_t percent) const;
    std::uint32_t ToPercent(std::int32_t value) const;
  };

  struct DecoderCaps {
    std::uint32_t standards = 0;  // KS analog video standard bits
    std::uint32_t capabilities = 0;
    std::uint32_t settling_ms = 0;
    std::uint32_t hsync_per_vsync = 0;
  };
  struct DecoderStatus {
    std::uint32_t lines = 0;  // 525 or 625
    bool locked = false;
  };
  struct DriverVersion {
    std::array<std::uint32_t, 4> version{};  // major, minor, build, revision
    std::uint16_t audio_program = 0;         // the loaded audio processor program's version
  };

  explicit CaptureProperties(ks::FilterHandle& filter) : filter_(filter) {}

  NTSTATUS GetProcAmp(std::uint32_t id, std::int32_t* value);
  // Sets the value as a manual setting.
  NTSTATUS SetProcAmp(std::uint32_t id, std::int32_t value);
  NTSTATUS GetProcAmpRange(std::uint32_t id, Range* range);

  NTSTATUS GetDecoderCaps(DecoderCaps* caps);
  NTSTATUS GetStandard(std::uint32_t* standard);
  NTSTATUS SetStandard(std::uint32_t standard);
  NTSTATUS GetDecoderStatus(DecoderStatus* status);

  NTSTATUS GetDriverVersion(DriverVersion* version);
  // Whether the driver encodes in software (no hardware MPEG encoder fitted).
  NTSTATUS GetSoftwareEncoder(bool* software);

 private:
  ks::FilterHandle& filter_;
};

}  // namespace tvb::cli
