// The analog tuning control on a virtual bridge: the tuner rig's tuner parts and decoders, the
// control's hooks recorded in order, PowerMutex and DeviceMutex of its own, and a board profile
// in a registry of the rig's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "decoders/analog_core.h"
#include "decoders/audio_decoder.h"
#include "decoders/video_decoder.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/pool.h"
#include "platform/kernel/registry.h"
#include "platform/kernel/registry_key.h"
#include "tests/support/case_name.h"
#include "tests/tuners/tuner_rig.h"
#include "tuners/analog_tuning_control.h"
#include "tuners/tuning_control_hooks.h"

namespace tvb::testing {

// Records every hook call; the stream mode is the test's.
class RecordingTuningHooks final : public TuningControlHooks {
 public:
  // Answers whatever `mode` holds, whether a test set it directly or the last SetStreamMode stored
  // it. Reads are not recorded in `calls`.
  std::uint32_t StreamMode() const override { return mode; }
  // Records the call before storing the value, so the next StreamMode already answers the
  // control's own write.
  void SetStreamMode(std::uint32_t new_mode) override {
    calls.push_back("mode " + std::to_string(new_mode));
    mode = new_mode;
  }
  void SetVideoStandard(std::uint32_t standard) override {
    calls.push_back("standard " + std::to_string(standard));
  }
  void InvalidateDigitalTune() override { calls.push_back("stale"); }
  void RouteTunerAudioWhenOff() override { calls.push_back("route audio"); }
  void MuteForTuning() override { calls.push_back("mute"); }
  void UnmuteAfterTuning() override { calls.push_back("unmute"); }
  void SetTunerProgrammingBit(bool on) override { calls.push_back(on ? "bit on" : "bit off"); }
  // Always false here, whatever the control asks.
  bool StartRunning() const override { return false; }

  // Starts at 0. A test may assign it directly to pose a current stream mode without adding an
  // entry to `calls`.
  std::uint32_t mode = 0;
  // One string per hook call, in call order. MakeControl clears it, so calls made while the
  // control is built never show.
  std::vector<std::string> calls;
};

class TuningControlRig : public TunerRig {
 protected:
  // The same key is passed to the control and read back by ProfileValue. SetUp creates its
  // DriverData subkey.
  static constexpr const char* kDriverKey = "HKLM\\TuningControlRig";

  void SetUp() override {
    TunerRig::SetUp();
    RegistryKey key;
    // The DriverData subkey must exist before SetProfileValue opens it. A fatal failure here skips
    // the test body.
    ASSERT_EQ(registry_.CreateKey(std::string(kDriverKey) + "\\DriverData", &key), STATUS_SUCCESS);
    // DecoderBoard copies the front-end type as board_ holds it now. A test that changes
    // board_.AnalogFrontEndType after SetUp does not change this decoder's board.
    analog_.VideoDecoder =
        Pool::Make<VideoDecoder>(kTestPoolTag, *registers_, *dif_, *front_end_, DecoderBoard());
    analog_.AudioDecoder =
        Pool::Make<AudioDecoder>(kTestPoolTag, *registers_, board_,
                                 AudioDecoder::kDefaultSampleRate, AudioDecoder::kSourceTv);
  }

  // Releases in reverse order of building: the control first, then the audio and video decoders it
  // was given through analog_, then the tuner rig beneath them.
  void TearDown() override {
    control_.reset();
    analog_.AudioDecoder.reset();
    analog_.VideoDecoder.reset();
    TunerRig::TearDown();
  }

  // Only the front-end type is taken from board_. Every other field keeps its default.
  VideoDecoder::Board DecoderBoard() const {
    VideoDecoder::Board board;
    board.analog_front_end_type = board_.AnalogFrontEndType;
    return board;
  }

  // Stores a DWORD under DriverData. Tests call it before MakeControl so the value is already
  // there when the control is built.
  void SetProfileValue(const std::string& name, std::uint32_t value) {
    RegistryKey key;
    ASSERT_EQ(registry_.OpenKey(std::string(kDriverKey) + "\\DriverData", &key), STATUS_SUCCESS);
    ASSERT_EQ(key.SetValue(name, RegType::kDword, DwordData(value)), STATUS_SUCCESS);
  }
  // Reads through a fresh BoardProfile on the rig's key and registry. Any failed read comes back
  // as nullopt rather than a status.
  std::optional<std::uint32_t> ProfileValue(const std::string& name) {
    const BoardProfile profile(kDriverKey, registry_);
    std::uint32_t value = 0;
    if (!NT_SUCCESS(profile.ReadProfileValue(name, value))) return std::nullopt;
    return value;
  }

  // The control with a tuner of `kind`; the hooks' record and the trace start empty.
  AnalogTuningControl& MakeControl(std::uint32_t kind = 2) {
    // Builds the control from the rig's decoders, board, mutexes, hooks and the tuner rig's
    // Parts(). Kind 2 is the default.
    control_ =
        Pool::Make<AnalogTuningControl>(kTestPoolTag, analog_, board_, device_mutex_, power_mutex_,
                                        hooks_, Parts(), kind, kDriverKey, registry_);
    EXPECT_NE(control_, nullptr);
    // Clearing after construction leaves only the hook calls and bus traffic caused by what the
    // test does next.
    hooks_.calls.clear();
    bridge_.trace().Clear();
    return *control_;
  }

  // The tuner as the control made it.
  TunerDriver& Tuner() { return *control_->FindTuner(~0u); }

  static constexpr std::uint32_t kTestPoolTag = PoolTag("Test");
  Registry registry_;
  Mutex power_mutex_{LockClass::kPowerMutex};
  Mutex device_mutex_{LockClass::kDeviceMutex};
  AnalogCore analog_;
  RecordingTuningHooks hooks_;
  Pool::Ptr<AnalogTuningControl> control_;
};

}  // namespace tvb::testing
