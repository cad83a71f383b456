// The DRX-J demodulator: the library's open, standard and channel, and the lock wait.
#include "demod/drxj_demodulator.h"

#include "bridge/demod_reset.h"
#include "bridge/sleep_ms.h"
#include "demod/drxj_microcode_blob.h"
#include "demod/modulation.h"
#include "drxj/drxj_library.h"

namespace tvb {

namespace {

// The transport stream leaves the chip on its serial port in 188-byte packets, every signal
// at its normal polarity, with a one-bit start pulse and the clock following the stream.
constexpr drxj::MpegOutputConfiguration kOutput = {
    .enable_output = 1,
    .insert_parity = 0,
    .parallel = 0,
    .invert_data = 0,
    .invert_error = 0,
    .invert_start = 0,
    .invert_valid = 0,
    .invert_clock = 0,
    .static_clock = 0,
    .bit_rate = 0,
    .start_width = 0,
};

// Only the Annex B branch of ProgramChannel calls this. Any value other than 64-QAM and 256-QAM
// falls to the automatic case.
std::uint32_t ConstellationOf(std::uint32_t modulation) {
  switch (modulation) {
    case modulation::kQam64:
      return drxj::kConstellationQam64;
    case modulation::kQam256:
      return drxj::kConstellationQam256;
    default:
      // The library finds 64-QAM or 256-QAM itself.
      return drxj::kAutomatic;
  }
}

}  // namespace

DrxjDemodulator::DrxjDemodulator(const DemodParts& parts, std::span<const std::uint8_t> microcode)
    : DemodDriver(parts), microcode_(microcode) {
  // Without an I2C device, access_ stays empty and the instance built at each open gets a null
  // access pointer.
  if (i2c() != nullptr) access_.emplace(*i2c(), alt_route());
}

DrxjDemodulator::DrxjDemodulator(const DemodParts& parts)
    : DrxjDemodulator(parts, DrxjMicrocodeBlob()) {}

int DrxjDemodulator::Control(std::uint32_t code, void* data) {
  return drxj::DrxjLibrary::Control(instance_, code, data);
}

void DrxjDemodulator::OpenLibrary() {
  // The instance holds the addresses of these member records. The object must therefore stay where
  // it is once the library is opened.
  functions_ = drxj::FunctionRecord{};
  i2c_address_ = drxj::I2cDeviceAddress{};
  common_ = drxj::CommonAttributes{};
  extended_ = drxj::ExtendedAttributes{};
  instance_ = drxj::Instance{
      &functions_, access_ ? &*access_ : nullptr, nullptr, &i2c_address_, &common_, &extended_};
  // These are set after the records are cleared above, which would otherwise wipe them, and before
  // Open.
  common_.microcode = microcode_;
  common_.intermediate_frequency = kIntermediateFrequency;
  // A failed open leaves the instance closed: every later call then answers -1.
  drxj::DrxjLibrary::Open(instance_);
  drxj::MpegOutputConfiguration output = kOutput;
  drxj::ConfigurationRequest request{drxj::kConfigurationMpegOutput, &output};
  Control(drxj::kControlSetConfiguration, &request);
  // opened_ is set whatever Open and the output configuration returned. Acquire does not try the
  // open again until Stop clears the flag.
  opened_ = 1;
}

void DrxjDemodulator::ProgramChannel(std::uint32_t frequency) {
  // The record is cleared on each call. A symbol rate left by an Annex B channel therefore never
  // reaches an 8-VSB one.
  channel_ = drxj::ChannelRecord{};
  channel_.frequency = frequency;
  channel_.bandwidth = drxj::kBandwidth6Mhz;
  channel_.mirror = drxj::kAutomatic;
  if (modulation_ == modulation::kVsb8) {
    standard_ = drxj::kStandard8Vsb;
    channel_.constellation = drxj::kAutomatic;
  } else {
    standard_ = drxj::kStandardQamAnnexB;
    channel_.constellation = ConstellationOf(modulation_);
    channel_.symbol_rate = kAnnexBSymbolRate;
  }
  Control(drxj::kControlSetStandard, &standard_);
  Control(drxj::kControlSetChannel, &channel_);
}

std::uint32_t DrxjDemodulator::Acquire(std::uint32_t frequency, std::uint32_t) {
  // A zero frequency returns before the library is opened, so the chip is never touched.
  if (frequency == 0) return 0;
  if (opened_ == 0) OpenLibrary();
  ProgramChannel(frequency);
  // The sleep follows every read, so even an immediate lock costs 30 ms. The worst case is 30 × 30
  // ms = 900 ms. A lock, a never-lock and a timeout all return 1.
  for (std::uint32_t poll = 0; poll < kLockPolls; ++poll) {
    // A failed read keeps the last status.
    Control(drxj::kControlLockStatus, &lock_status_);
    SleepMs(kLockPollMs);
    if (lock_status_ == drxj::kLocked || lock_status_ == drxj::kNeverLock) break;
  }
  return 1;
}

std::uint32_t DrxjDemodulator::IsLocked() {
  if (opened_ == 0) return 0;
  Control(drxj::kControlLockStatus, &lock_status_);
  return lock_status_ == drxj::kLocked ? 1 : 0;
}

std::uint32_t DrxjDemodulator::GetSignalQuality() {
  if (opened_ == 0) return 0;
  std::uint16_t strength = 0;
  // The strength is passed on only when the control returns kOk.
  return Control(drxj::kControlSignalStrength, &strength) == drxj::kOk ? strength : 0;
}

std::uint32_t DrxjDemodulator::GetSignalStrength() {
  if (opened_ == 0) return 0;
  drxj::SignalQualityRecord record{};
  // The result of the control is ignored. The record starts zeroed, so the answer is 0 unless the
  // library fills in the indicator.
  Control(drxj::kControlSignalQuality, &record);
  return record.indicator;
}

std::uint32_t DrxjDemodulator::Stop() {
  if (opened_ != 0) {
    // The chip is powered down before its reset line A is held. Stop before any open touches
    // nothing and still returns 1.
    std::uint32_t mode = drxj::kPowerDown;
    Control(drxj::kControlSetPowerMode, &mode);
    opened_ = 0;
    DemodResetHold(gpio(), wiring().DemodResetPinA);
  }
  return 1;
}

std::uint32_t DrxjDemodulator::SetModulation(std::uint32_t modulation, std::uint32_t) {
  // The value is only stored. It takes effect at the next Acquire's ProgramChannel, not on a
  // channel already running.
  modulation_ = modulation;
  return 1;
}

}  // namespace tvb
