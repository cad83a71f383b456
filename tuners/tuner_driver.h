// The interface through which the driver tunes the board's RF tuner chip: its operations in the
// order callers select them, the state they share (mode, standard and country as last given
// and as last applied to the chip), and the tuning sequence every kind of chip follows.
#pragma once

#include <cstdint>

#include "tuners/tuner_parts.h"

namespace tvb {

class TunerDriver {
 public:
  // Every KS analog video standard bit from NTSC-M to PAL-N combination except NTSC-4.43 and
  // PAL-60.
  static constexpr std::uint32_t kSupportedStandards = 0x1FF7F3;
  // All tuners answer at this 8-bit I2C address.
  static constexpr std::uint8_t kChipAddress = 0xC0;
  // The GPIO pin that routes the tuner's IF to the bridge (low) or to the demodulator (high).
  static constexpr std::uint32_t kIfPathSelectPin = 12;

  // Takes a reference on the I2C device for the tuner's lifetime. Mode TV, nothing applied.
  explicit TunerDriver(const TunerParts& parts);
  TunerDriver(const TunerDriver&) = delete;
  TunerDriver& operator=(const TunerDriver&) = delete;

  // Callers select operations by slot: the order of these declarations is the interface.
  // Slot 0 (Destroy): releases the I2C device reference; the owner's deleter frees the object.
  virtual ~TunerDriver();
  // Slot 1: Tune with the pointed-to frequency; false without one.
  virtual bool TuneIndirect(const std::uint32_t* frequency, std::uint32_t standard,
                            std::uint32_t flags);
  // Slot 2: the picture carrier (TV), the station (FM) or the channel frequency (digital) in
  // Hz; `standard` is a KS analog video standard bit for TV, ignored for FM and the channel
  // bandwidth in MHz for digital; `flags` is not interpreted. Re-initializes the chip when
  // mode, standard or country changed since the last re-initialization, then programs the
  // frequency. False only for frequency 0, which touches nothing; chip errors are not reported.
  virtual bool Tune(std::uint32_t frequency, std::uint32_t standard, std::uint32_t flags);
  // Slot 3: not used by any caller.
  virtual std::uint32_t Spare();
  // Slot 4: always 1.
  virtual std::int32_t GetTuningStatus();
  // Slots 5 to 13. The setters only store: the next Tune applies the values.
  virtual bool SetMode(std::uint32_t mode);
  // TV only on boards whose analog front end has no FM radio path (types 1 and 3).
  virtual std::uint32_t GetSupportedModes();
  virtual std::uint32_t GetSupportedStandards(std::uint32_t mode);
  virtual std::uint32_t GetMinFrequency(std::uint32_t mode);
  virtual std::uint32_t GetMaxFrequency(std::uint32_t mode);
  virtual std::uint32_t GetInputCount(std::uint32_t mode);
  virtual bool SetStandard(std::uint32_t standard);
  virtual bool SetCountry(std::uint32_t country);
  virtual bool IsReady();
  // Slot 14: powers the chip down and forgets what was applied, so that the next Tune
  // re-initializes it.
  virtual bool Standby();

  std::uint32_t Mode() const { return mode_; }
  std::uint32_t Standard() const { return standard_; }
  std::uint32_t Country() const { return country_; }

 protected:
  // Step 2 of Tune, before the re-initialization test: drives the IF path select pin high for
  // digital reception and low otherwise.
  virtual void EnterTune(std::uint32_t standard);
  // Brings the chip up for the current mode; `standard` is Tune's argument.
  virtual void Reinitialize(std::uint32_t standard) = 0;
  // Programs the RF frequency for the current mode.
  virtual void ProgramFrequency(std::uint32_t frequency, std::uint32_t standard) = 0;
  // The wait at the end of Tune for the chip to settle.
  virtual std::uint32_t SettleMs() const = 0;
  // The chip's power-down writes of Standby.
  virtual void PowerDown() = 0;

  I2cDevice& i2c() { return i2c_; }
  DifDemodulator& dif() { return dif_; }
  // Digital reception stores the bandwidth as the standard on some kinds, so that a bandwidth
  // change re-initializes the chip.
  void StoreStandard(std::uint32_t standard) { standard_ = standard; }

  // The front-end type of the demodulator being tuned: the second receiver's while it is active.
  std::uint32_t ActiveFrontEndType() const;
  // Makes `pin` an output at the given level; nothing without GPIO pins.
  void DrivePin(std::uint32_t pin, bool high);
  // Restarts the demodulator on reset line A or B of the wiring.
  void PulseDemodResetA();
  void PulseDemodResetB();
  // The analog front end's tuner-input sequence, run before an analog standard or FM radio.
  void PrepareAnalogPath();

 private:
  bool SettingsApplied() const;

  I2cDevice& i2c_;
  GpioPins* gpio_;
  DifDemodulator& dif_;
  AnalogFrontEnd& front_end_;
  const BoardFacts& board_;
  TunerWiring& wiring_;

  std::uint32_t country_ = 0;
  std::uint32_t mode_;
  std::uint32_t standard_ = 0;
  // The values in force at the last re-initialization; 0 forces the next one.
  std::uint32_t applied_country_ = 0;
  std::uint32_t applied_standard_ = 0;
  std::uint32_t applied_mode_ = 0;
};

}  // namespace tvb
