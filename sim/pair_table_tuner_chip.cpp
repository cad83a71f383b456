// The pair-table tuners' bus protocol, register file and frequency latch.
#include "sim/pair_table_tuner_chip.h"

#include "sim/kind2_tuner_chip.h"
#include "sim/kind3_tuner_chip.h"
#include "sim/kind4_tuner_chip.h"
#include "sim/kind6_tuner_chip.h"

namespace tvb::sim {
namespace {

struct Filter {
  std::uint8_t code;
  std::uint32_t bandwidth_mhz;
  bool digital;
};

constexpr Filter kFilters[] = {
    {0x49, 6, false}, {0x5A, 7, false}, {0x6F, 8, false}, {0x95, 6, true},
    {0xAA, 7, true},  {0xBF, 8, true},  {0x99, 6, true},
};

struct IfCode {
  std::uint8_t code;
  std::uint32_t frequency;
};

constexpr IfCode kIfCodes[] = {
    {1, 4'000'000}, {3, 4'570'000}, {4, 5'000'000}, {5, 5'380'000}, {6, 6'000'000}};
constexpr std::uint32_t kRadioIf = 4'000'000;

}  // namespace

std::unique_ptr<PairTableTunerChip> PairTableTunerChip::Make(int kind) {
  switch (kind) {
    case 2:
      return std::make_unique<Kind2TunerChip>();
    case 3:
      return std::make_unique<Kind3TunerChip>();
    case 4:
      return std::make_unique<Kind4TunerChip>();
    case 6:
      return std::make_unique<Kind6TunerChip>();
    default:
      return nullptr;
  }
}

PairTableTunerChip::PairTableTunerChip(int kind, const RegisterMap& map) : kind_(kind), map_(map) {
  Reset();
}

void PairTableTunerChip::Reset() {
  registers_.fill(0);
  registers_[kIdentityA] = map_.identity_a;
  registers_[kIdentityB] = map_.identity_b;
  taken_ = false;
  taken_code_ = 0;
  taken_filter_ = 0;
}

std::uint8_t PairTableTunerChip::Register(std::uint8_t address) const {
  std::lock_guard guard(mutex_);
  return registers_[address];
}

bool PairTableTunerChip::Start(bool read) {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = !read;
  return true;
}

bool PairTableTunerChip::Write(std::span<const std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  message_.insert(message_.end(), bytes.begin(), bytes.end());
  return true;
}

void PairTableTunerChip::Read(std::span<std::uint8_t> bytes) {
  std::lock_guard guard(mutex_);
  for (std::uint8_t& byte : bytes) byte = registers_[pointer_++];
}

void PairTableTunerChip::Stop() {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = false;
}

void PairTableTunerChip::EndMessage() {
  std::vector<std::uint8_t> message;
  message.swap(message_);
  if (!writing_ || message.empty()) return;
  if (message.size() == 1) {
    if (message[0] == kSoftReset) {
      Reset();
    } else {
      pointer_ = message[0];
    }
    return;
  }
  pointer_ = message[0];
  if (message.size() == 2 && message[1] == kReadSelect) return;
  for (std::size_t i = 1; i < message.size(); ++i) {
    const std::uint8_t address = pointer_++;
    if (address == kIdentityA || address == kIdentityB) continue;
    const bool rising =
        address == map_.latch && (registers_[address] & 1) == 0 && (message[i] & 1) != 0;
    registers_[address] = message[i];
    if (rising) {
      taken_code_ = static_cast<std::uint16_t>(registers_[map_.code_low] |
                                               (registers_[map_.code_low + 1] << 8));
      taken_filter_ = registers_[map_.filter];
      taken_ = true;
    }
  }
}

PairTableTunerChip::Tuning PairTableTunerChip::State() const {
  std::lock_guard guard(mutex_);
  Tuning tuning;
  tuning.powered = (registers_[kPower] & 1) != 0;
  tuning.tuned = taken_ && (registers_[map_.latch] & 1) != 0;
  tuning.frequency = static_cast<std::uint32_t>(taken_code_) * kFrequencyUnit;
  for (const Filter& filter : kFilters) {
    if (filter.code == taken_filter_) {
      tuning.bandwidth_mhz = filter.bandwidth_mhz;
      tuning.digital_filter = filter.digital;
    }
  }
  const std::uint8_t output = registers_[kOutput];
  for (const IfCode& code : kIfCodes) {
    if (code.code == (output & 0xF)) tuning.output_if = code.frequency;
  }
  tuning.inverted = InvertedOf(output);
  tuning.path = PathOf(registers_);
  tuning.group = tuning.path == Path::kDigital ? Group::kUnknown : GroupOf(registers_);
  tuning.radio = tuning.path != Path::kDigital && !tuning.digital_filter &&
                 tuning.output_if == kRadioIf && !tuning.inverted;
  return tuning;
}

}  // namespace tvb::sim
