// The driver's side of the stream control's hooks: the power state and the power-up wait, the
// bridge's stream mode, and the device's steps when a stream stops or gives its front ends up.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "streaming/stream_control_hooks.h"

namespace tvb {

struct DeviceContext;
class EncoderCapture;

class DeviceStreamHooks final : public StreamControlHooks {
 public:
  explicit DeviceStreamHooks(DeviceContext& context) : context_(context) {}
  DeviceStreamHooks(const DeviceStreamHooks&) = delete;
  DeviceStreamHooks& operator=(const DeviceStreamHooks&) = delete;

  bool PoweredDown() const override;
  bool PowerUpRunning() const override;
  NTSTATUS WaitPowerUp() override;
  std::uint32_t StreamMode() const override;
  void SetStreamMode(std::uint32_t mode) override;
  void ParkFrontEnds(PinKind kind) override;
  // The hardware encoder codes while transport stream 1 carries its output.
  NTSTATUS StreamStarting(PinKind kind) override;
  void StreamStopping(PinKind kind) override;
  // The signal monitor runs with the video stream, and with the encoder's transport stream on
  // the encoder board.
  void StreamStarted(PinKind kind) override;
  void ConfigurationSelected(std::int32_t input_type, std::uint32_t previous_set) override;
  void StreamStopped(PinKind kind) override;
  void TunerStandby() override;
  void ReapplyTuning() override;
  void RetuneChannel() override;
  bool TunerInFmMode() const override;

 private:
  // The hardware encoder whose output a stream of `kind` carries; none for other streams.
  EncoderCapture* EncoderBehindTs1(PinKind kind) const;

  DeviceContext& context_;
};

}  // namespace tvb
