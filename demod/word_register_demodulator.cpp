// The type-1 demodulator's programming lists, lock wait and quality buckets.
#include "demod/word_register_demodulator.h"

#include <array>
#include <span>

#include "bridge/sleep_ms.h"
#include "demod/modulation.h"

namespace tvb {

namespace {

using WordWrite = WordRegisterDemodulator::WordWrite;

// Registers of their own meaning.
constexpr std::uint8_t kQamConstellation = 0xF0;  // bit 0: 256-QAM (1) or 64-QAM (0)
constexpr std::uint8_t kQamErrorFigure = 0xF1;
constexpr std::uint8_t kStatus = 0xF2;  // bit 15 locked, bits 0-9 the 8-VSB error figure
constexpr std::uint8_t kStandby = 0xF4;
constexpr std::uint8_t kQamMode = 0xF6;  // non-zero: QAM
constexpr std::uint8_t kSoftReset = 0xF7;
constexpr std::uint16_t kLockedBit = 0x8000;
constexpr std::uint16_t kVsbErrorMask = 0x3FF;

// The main bank, in this order; 0xB5 is written twice on purpose.
constexpr WordWrite kMainBankList[] = {
    {0xF3, 0x0000}, {0xF4, 0x0000}, {0x00, 0x0071}, {0x08, 0x0047}, {0x1C, 0x0400}, {0x1E, 0x0370},
    {0x1F, 0x342A}, {0x24, 0x0231}, {0x25, 0x1011}, {0x26, 0x0F07}, {0x27, 0x0F04}, {0x28, 0x070F},
    {0x29, 0x2820}, {0x2A, 0x102E}, {0x2B, 0x0220}, {0x2E, 0x0D0E}, {0x2F, 0x1013}, {0x31, 0x171B},
    {0x32, 0x0E0F}, {0x33, 0x0F10}, {0x34, 0x170E}, {0x35, 0x4B10}, {0x36, 0x0F17}, {0x3C, 0x1577},
    {0x3D, 0x081A}, {0x3E, 0x77EE}, {0x40, 0x1E09}, {0x41, 0x0F0C}, {0x42, 0x1F10}, {0x4D, 0x0509},
    {0x4E, 0x0A00}, {0x50, 0x0000}, {0x5B, 0x0000}, {0x5C, 0x0008}, {0x57, 0x1101}, {0x65, 0x007C},
    {0x68, 0x0512}, {0x69, 0x0258}, {0x70, 0x0004}, {0x71, 0x0007}, {0x76, 0x00A9}, {0x78, 0x3141},
    {0x7A, 0x3141}, {0xB3, 0x8003}, {0xB5, 0xAFBB}, {0xB5, 0xA6BB}, {0xB6, 0x0609}, {0xB7, 0x2F06},
    {0xB8, 0x003F}, {0xB9, 0x2700}, {0xBA, 0xFAC8}, {0xBE, 0x1003}, {0xBF, 0x103F}, {0xCE, 0x2000},
    {0xCF, 0x0800}, {0xD0, 0x0800}, {0xD1, 0x0400}, {0xD2, 0x0800}, {0xD3, 0x2000}, {0xD4, 0x3000},
    {0xDB, 0x4A9B}, {0xDC, 0x1000}, {0xDE, 0x0001}, {0xDF, 0x0000}, {0xE3, 0x0101},
};

// The programming bank, in this order.
constexpr WordWrite kProgrammingBankList[] = {
    {0xF3, 0x0000}, {0xF3, 0x0001}, {0x08, 0x0600}, {0x18, 0x4201}, {0x21, 0x1030}, {0x0C, 0x5679},
    {0x0D, 0x579B}, {0x24, 0x0102}, {0x31, 0x7488}, {0x32, 0x0A08}, {0x3D, 0x8689}, {0x49, 0x0048},
    {0x57, 0x2012}, {0x04, 0x0400}, {0x58, 0x00C0}, {0x5B, 0x0100},
};

// 64-QAM and 256-QAM are programmed alike; the chip tells which one it found.
constexpr WordWrite kQamSelect[] = {
    {0x00, 0x0171}, {kQamMode, 0x0001}, {0x16, 0x1101}, {0xCD, 0x00F0}};
constexpr WordWrite kVsbSelect[] = {{kQamMode, 0x0000}, {0xCD, 0x00F1}};

constexpr WordWrite kStartAndReset[] = {{0xBD, 0x1101}, {kSoftReset, 0x0000}, {kSoftReset, 0x0001}};

constexpr WordWrite kStopList[] = {{kSoftReset, 0x0000}, {kSoftReset, 0x0001}, {kStandby, 0x0001}};

// Quality buckets 100, 80, 60, 40, 20: the error-figure edges where the chip's SNR estimate
// crosses 29, 26, 23, 20 and 18 dB for 8-VSB (a larger figure is better) and 29..21 dB for
// 64-QAM, 39..31 dB for 256-QAM (a smaller figure is better).
constexpr std::array<std::uint16_t, 5> kVsbEdges = {920, 894, 852, 785, 728};
constexpr std::array<std::uint16_t, 5> kQam64Edges = {3456, 5301, 8272, 13056, 18944};
constexpr std::array<std::uint16_t, 5> kQam256Edges = {2704, 3472, 4672, 6832, 10144};
constexpr std::uint32_t kQualityStep = 20;

// 100 for the best bucket down to 0 below the last edge; `better(figure, edge)` says whether
// the figure is in that edge's bucket.
template <typename Better>
std::uint32_t Bucket(std::uint16_t figure, std::span<const std::uint16_t, 5> edges, Better better) {
  std::uint32_t quality = kQualityStep * static_cast<std::uint32_t>(edges.size());
  for (std::uint16_t edge : edges) {
    if (better(figure, edge)) return quality;
    quality -= kQualityStep;
  }
  return 0;
}

bool IsQam(std::uint32_t modulation) {
  return modulation == modulation::kQam64 || modulation == modulation::kQam256;
}

}  // namespace

WordRegisterDemodulator::WordRegisterDemodulator(const DemodParts& parts) : DemodDriver(parts) {}

void WordRegisterDemodulator::WriteRegister(std::uint8_t bank, std::uint8_t reg,
                                            std::uint16_t value) {
  if (i2c() == nullptr) return;
  const std::uint8_t message[] = {reg, static_cast<std::uint8_t>(value >> 8),
                                  static_cast<std::uint8_t>(value & 0xFF)};
  i2c()->Write(bank, sizeof message, message);
}

void WordRegisterDemodulator::WriteList(std::uint8_t bank, std::span<const WordWrite> list) {
  for (const WordWrite& write : list) WriteRegister(bank, write.reg, write.value);
}

std::uint16_t WordRegisterDemodulator::ReadRegister(std::uint8_t reg) {
  if (i2c() == nullptr) return 0;
  std::uint8_t data[2] = {0, 0};
  i2c()->ReadRegister(kMainBank, 1, &reg, sizeof data, data);
  return static_cast<std::uint16_t>(data[0] << 8 | data[1]);
}

bool WordRegisterDemodulator::StatusLocked() {
  return (ReadRegister(kStatus) & kLockedBit) != 0;
}

std::uint32_t WordRegisterDemodulator::IsLocked() {
  return StatusLocked() ? 1 : 0;
}

std::uint32_t WordRegisterDemodulator::GetSignalQuality() {
  return GetSignalStrength();
}

std::uint32_t WordRegisterDemodulator::GetSignalStrength() {
  if (ReadRegister(kQamMode) != 0) {
    const std::uint16_t constellation = ReadRegister(kQamConstellation);
    const std::uint16_t error = ReadRegister(kQamErrorFigure);
    const auto smaller = [](std::uint16_t figure, std::uint16_t edge) { return figure < edge; };
    return (constellation & 1) != 0 ? Bucket(error, kQam256Edges, smaller)
                                    : Bucket(error, kQam64Edges, smaller);
  }
  const auto figure = static_cast<std::uint16_t>(ReadRegister(kStatus) & kVsbErrorMask);
  return Bucket(figure, kVsbEdges,
                [](std::uint16_t value, std::uint16_t edge) { return value >= edge; });
}

std::uint32_t WordRegisterDemodulator::Acquire(std::uint32_t frequency, std::uint32_t bandwidth) {
  static_cast<void>(frequency);
  static_cast<void>(bandwidth);
  WriteList(kMainBank, kMainBankList);
  WriteList(kProgrammingBank, kProgrammingBankList);
  // 8-VSB for every other value, 0 (nothing set yet) included.
  if (IsQam(modulation_)) {
    WriteList(kMainBank, kQamSelect);
  } else {
    WriteList(kMainBank, kVsbSelect);
  }
  WriteList(kMainBank, kStartAndReset);
  SleepMs(kSettleMs);
  for (std::uint32_t poll = 0; poll < kLockPolls; ++poll) {
    SleepMs(kPollMs);
    if (StatusLocked()) break;
  }
  return 1;
}

std::uint32_t WordRegisterDemodulator::Stop() {
  WriteList(kMainBank, kStopList);
  return 1;
}

std::uint32_t WordRegisterDemodulator::SetModulation(std::uint32_t modulation,
                                                     std::uint32_t symbol_rate) {
  static_cast<void>(symbol_rate);
  modulation_ = modulation;
  return 1;
}

}  // namespace tvb
