// The pair-table tuners' bus protocol, register file and frequency latch.
#include "sim/pair_table_tuner_chip.h"

#include <algorithm>

namespace tvb::sim {
namespace {

// A filter register code with the bandwidth and the kind it selects. State looks up the code
// latched at the last rising edge.
struct Filter {
  std::uint8_t code;
  std::uint32_t bandwidth_mhz;
  bool digital;
};

// 0x95 and 0x99 both select a 6 MHz digital filter.
constexpr Filter kFilters[] = {
    {0x49, 6, false}, {0x5A, 7, false}, {0x6F, 8, false}, {0x95, 6, true},
    {0xAA, 7, true},  {0xBF, 8, true},  {0x99, 6, true},
};

struct IfCode {
  std::uint8_t code;
  std::uint32_t frequency;
};

// The low nibble of the output register selects the output IF.
constexpr IfCode kIfCodes[] = {
    {1, 4'000'000}, {3, 4'570'000}, {4, 5'000'000}, {5, 5'380'000}, {6, 6'000'000}};
constexpr std::uint32_t kRadioIf = 4'000'000;
// Marks a register a kind lacks, or an unused setting slot; MeaningOf skips both.
constexpr std::uint8_t kNone = 0xFF;  // a kind without such a register

struct Setting {
  std::uint8_t value;
  std::uint8_t meaning;  // a Path or a Group
};

}  // namespace

// Where a kind keeps its frequency and what its set-up registers say (the table in the header).
struct PairTableTunerChip::Facts {
  // Bit 0 going from 0 to 1 in this register takes the frequency code and the filter.
  std::uint8_t latch;
  std::uint8_t code_low;  // code_low + 1 holds the high byte
  std::uint8_t filter;
  std::uint8_t identity_a;
  std::uint8_t identity_b;
  std::uint8_t path_register;
  std::array<Setting, 3> paths;
  std::uint8_t trap_register;
  std::array<Setting, 5> traps;
  std::uint8_t inversion_mask;  // register 0x02 AND mask == mask: inverted
};

namespace {

using Path = PairTableTunerChip::Path;
using Group = PairTableTunerChip::Group;

constexpr std::uint8_t Of(Path path) {
  return static_cast<std::uint8_t>(path);
}
constexpr std::uint8_t Of(Group group) {
  return static_cast<std::uint8_t>(group);
}

constexpr Setting kNoSetting = {kNone, 0};

// clang-format off
constexpr std::array<Setting, 5> kNoTrap = {kNoSetting, kNoSetting, kNoSetting, kNoSetting,
                                            kNoSetting};

// One table per supported kind; Make picks among kinds 2, 3, 4 and 6.
const PairTableTunerChip::Facts kKind2 = {
    .latch = 0x10, .code_low = 0x0E, .filter = 0x0D, .identity_a = 0x12, .identity_b = 0x20,
    .path_register = 0x07,
    .paths = {{{0x14, Of(Path::kAnalog)}, {0x11, Of(Path::kDigital)}, {0x12, Of(Path::kDigital)}}},
    .trap_register = kNone, .traps = kNoTrap, .inversion_mask = 0x10};
const PairTableTunerChip::Facts kKind3 = {
    .latch = 0x12, .code_low = 0x10, .filter = 0x0F, .identity_a = 0x38, .identity_b = 0x31,
    .path_register = 0x00,
    .paths = {{{0x03, Of(Path::kAnalog)}, {0x10, Of(Path::kDigital)}, kNoSetting}},
    .trap_register = 0x0A,
    .traps = {{{0x01, Of(Group::kM)}, {0x21, Of(Group::kBg)}, {0x31, Of(Group::kI)},
               {0x41, Of(Group::kDkl)}, kNoSetting}},
    .inversion_mask = 0x30};
const PairTableTunerChip::Facts kKind4 = {
    .latch = 0x12, .code_low = 0x10, .filter = 0x0F, .identity_a = 0x48, .identity_b = 0x42,
    .path_register = kNone, .paths = {{kNoSetting, kNoSetting, kNoSetting}},
    .trap_register = kNone, .traps = kNoTrap, .inversion_mask = 0x30};
const PairTableTunerChip::Facts kKind6 = {
    .latch = 0x13, .code_low = 0x11, .filter = 0x10, .identity_a = 0x61, .identity_b = 0x69,
    .path_register = 0x00,
    .paths = {{{0x02, Of(Path::kAnalog)}, {0x11, Of(Path::kDigital)}, kNoSetting}},
    .trap_register = 0x0A,
    .traps = {{{0x0B, Of(Group::kM)}, {0x1B, Of(Group::kBg)}, {0x2B, Of(Group::kBg)},
               {0x3B, Of(Group::kI)}, {0x4B, Of(Group::kDkl)}}},
    .inversion_mask = 0x30};

// clang-format on

// The meaning of register `address`'s value among `settings`; 0 (unknown) when none matches.
template <std::size_t N>
std::uint8_t MeaningOf(const std::array<std::uint8_t, 256>& registers, std::uint8_t address,
                       const std::array<Setting, N>& settings) {
  // A kind without the register reports meaning 0, unknown.
  if (address == kNone) return 0;
  const auto it = std::find_if(settings.begin(), settings.end(), [&](const Setting& setting) {
    // Unused slots never match, even when the register holds 0xFF.
    return setting.value != kNone && setting.value == registers[address];
  });
  return it == settings.end() ? 0 : it->meaning;
}

}  // namespace

// Any other kind gives null.
std::unique_ptr<PairTableTunerChip> PairTableTunerChip::Make(int kind) {
  const Facts* facts = kind == 2   ? &kKind2
                       : kind == 3 ? &kKind3
                       : kind == 4 ? &kKind4
                       : kind == 6 ? &kKind6
                                   : nullptr;
  if (facts == nullptr) return nullptr;
  return std::unique_ptr<PairTableTunerChip>(new PairTableTunerChip(kind, *facts));
}

PairTableTunerChip::PairTableTunerChip(int kind, const Facts& facts) : kind_(kind), facts_(facts) {
  Reset();
}

PairTableTunerChip::Path PairTableTunerChip::PathOf() const {
  return static_cast<Path>(MeaningOf(registers_, facts_.path_register, facts_.paths));
}

PairTableTunerChip::Group PairTableTunerChip::GroupOf() const {
  return static_cast<Group>(MeaningOf(registers_, facts_.trap_register, facts_.traps));
}

// Also run by the soft-reset command. It leaves pointer_, writing_ and the message buffer alone.
void PairTableTunerChip::Reset() {
  registers_.fill(0);
  registers_[kIdentityA] = facts_.identity_a;
  registers_[kIdentityB] = facts_.identity_b;
  taken_ = false;
  taken_code_ = 0;
  taken_filter_ = 0;
}

std::uint8_t PairTableTunerChip::Register(std::uint8_t address) const {
  std::lock_guard guard(mutex_);
  return registers_[address];
}

// A repeated start ends the previous message first. Written bytes are only buffered, so a write
// takes effect at the next Start or at Stop.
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
  // A read starts at the register the last write message named.
  for (std::uint8_t& byte : bytes) byte = registers_[pointer_++];
}

void PairTableTunerChip::Stop() {
  std::lock_guard guard(mutex_);
  EndMessage();
  writing_ = false;
}

// The buffer is taken by swap, so the next message starts empty. Reads and empty writes change
// nothing. A single byte is either a soft reset or a new pointer; longer messages are a pointer
// followed by data.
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
  // {register, kReadSelect} only sets the pointer.
  if (message.size() == 2 && message[1] == kReadSelect) return;
  for (std::size_t i = 1; i < message.size(); ++i) {
    const std::uint8_t address = pointer_++;
    // The identity registers keep their values, but the pointer still advances past them.
    if (address == kIdentityA || address == kIdentityB) continue;
    // The edge is judged against the stored value before this byte, so rewriting 1 over 1 takes
    // nothing. Earlier bytes of the same message are already stored, so a message writing the code
    // and then the latch takes the new code. Example: code_low 0x10 holding 0x34 and 0x11 holding
    // 0x12 gives code 0x1234.
    const bool rising =
        address == facts_.latch && (registers_[address] & 1) == 0 && (message[i] & 1) != 0;
    registers_[address] = message[i];
    if (rising) {
      taken_code_ = static_cast<std::uint16_t>(registers_[facts_.code_low] |
                                               (registers_[facts_.code_low + 1] << 8));
      taken_filter_ = registers_[facts_.filter];
      taken_ = true;
    }
  }
}

PairTableTunerChip::Tuning PairTableTunerChip::State() const {
  std::lock_guard guard(mutex_);
  Tuning tuning;
  tuning.powered = (registers_[kPower] & 1) != 0;
  // Clearing the latch bit reports untuned, but the taken code is kept.
  tuning.tuned = taken_ && (registers_[facts_.latch] & 1) != 0;
  tuning.frequency = static_cast<std::uint32_t>(taken_code_) * kFrequencyUnit;
  // An unknown filter code leaves bandwidth and digital_filter as Tuning was constructed.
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
  // Inverted only when every mask bit is set: with mask 0x30, output 0x35 is inverted and 0x15 is
  // not.
  tuning.inverted = (output & facts_.inversion_mask) == facts_.inversion_mask;
  tuning.path = PathOf();
  // The digital path has no trap group.
  tuning.group = tuning.path == Path::kDigital ? Group::kUnknown : GroupOf();
  // Radio needs a non-digital path, a non-digital filter, the 4 MHz IF and no inversion.
  tuning.radio = tuning.path != Path::kDigital && !tuning.digital_filter &&
                 tuning.output_if == kRadioIf && !tuning.inverted;
  tuning.radio_carrier_below = kRadioCarrierBelow;
  return tuning;
}

}  // namespace tvb::sim
