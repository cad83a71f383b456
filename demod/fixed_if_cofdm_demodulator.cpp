// The type-3 DVB-T demodulator's field map, register list, lock test and quality.
#include "demod/fixed_if_cofdm_demodulator.h"

#include "bridge/sleep_ms.h"
#include "demod/poll_until.h"

namespace tvb {

namespace {

using Field = PagedFieldDemodulator::Field;
using FieldValue = PagedFieldDemodulator::FieldValue;

// As {number, page, register, msb, lsb}.
constexpr Field kFields[] = {
    {0, 0, 4, 0, 0},     {1, 0, 6, 0, 0},    {2, 5, 16, 15, 0},   {3, 1, 49, 1, 1},
    {4, 1, 49, 0, 0},    {5, 1, 106, 0, 0},  {6, 1, 50, 9, 0},    {7, 1, 3, 7, 0},
    {8, 4, 80, 7, 7},    {9, 4, 81, 4, 0},   {10, 4, 82, 4, 0},   {11, 8, 42, 6, 6},
    {12, 6, 192, 4, 0},  {13, 9, 45, 15, 0}, {14, 8, 62, 8, 0},   {15, 6, 180, 12, 1},
    {16, 6, 22, 13, 0},  {17, 6, 20, 13, 0}, {18, 7, 124, 16, 0}, {19, 7, 33, 13, 0},
    {20, 6, 148, 22, 0}, {21, 8, 42, 0, 0},  {22, 7, 23, 1, 0},   {23, 8, 42, 5, 1},
};

// These are indexes into kFields. Field 0 is page 0 register 4 bit 0, field 6 is page 1 register
// 50 bits 9..0, field 13 is page 9 register 45 bits 15..0, and field 14 is page 8 register 62 bits
// 8..0.
constexpr std::uint8_t kReset = 0;
constexpr std::uint8_t kIfWordField = 6;
constexpr std::uint8_t kStatus = 13;  // bit 15 set: not locked
constexpr std::uint8_t kSignalFigure = 14;

constexpr std::uint8_t kLastWritablePage = 4;
constexpr std::uint8_t kLastPage = 9;
constexpr std::size_t kStatusBlock = 8;
// This is bit 15 of the 16-bit status field, so any status below it has that bit clear.
constexpr std::uint32_t kNotLocked = 0x8000;
// The signal figure / 4 lies in this window while the chip is locked.
constexpr std::uint32_t kFigureWindowLow = 1;
// As raw figures, the window is 4..159. For example, 159 / 4 = 39 passes, while 160 / 4 = 40 and 3
// / 4 = 0 fail.
constexpr std::uint32_t kFigureWindowHigh = 39;

// One entry of the chip's set-up: bits msb..lsb of a register.
struct RegisterBits {
  std::uint8_t page;
  std::uint8_t reg;
  std::uint8_t msb;
  std::uint8_t lsb;
  // The value is written into bits msb..lsb of the register.
  std::uint8_t value;
};

// In this order.
constexpr RegisterBits kSetup[] = {
    {0, 1, 0, 0, 1},    {0, 2, 4, 4, 0},     {0, 3, 2, 0, 0},    {0, 14, 5, 5, 1},
    {0, 17, 3, 3, 0},   {0, 18, 1, 0, 1},    {0, 22, 2, 0, 3},   {0, 25, 7, 0, 25},
    {0, 27, 7, 0, 204}, {0, 31, 7, 0, 5},    {0, 32, 2, 2, 1},   {0, 32, 3, 3, 0},
    {1, 3, 7, 0, 56},   {1, 49, 1, 1, 0},    {1, 103, 7, 0, 72}, {1, 104, 7, 0, 16},
    {1, 127, 3, 2, 1},  {1, 218, 7, 7, 1},   {1, 219, 7, 0, 5},  {2, 27, 7, 0, 30},
    {2, 30, 7, 0, 58},  {2, 33, 7, 0, 63},   {2, 36, 6, 5, 0},   {2, 49, 7, 0, 53},
    {2, 50, 7, 0, 63},  {2, 90, 7, 0, 5},    {2, 91, 7, 0, 8},   {2, 92, 7, 0, 8},
    {2, 94, 7, 5, 5},   {2, 112, 0, 0, 0},   {2, 119, 0, 0, 1},  {2, 122, 7, 0, 47},
    {2, 129, 3, 2, 2},  {2, 141, 7, 0, 119}, {2, 142, 7, 4, 8},  {2, 147, 7, 0, 255},
    {2, 148, 7, 0, 3},  {2, 157, 7, 0, 255}, {2, 158, 7, 0, 3},  {2, 168, 7, 0, 255},
    {2, 169, 7, 0, 3},  {2, 163, 2, 2, 1},   {3, 1, 7, 0, 0},    {3, 4, 7, 0, 32},
    {3, 9, 7, 0, 16},   {3, 20, 7, 0, 228},  {3, 21, 7, 0, 98},  {3, 22, 7, 0, 140},
    {3, 23, 7, 0, 17},  {3, 27, 7, 0, 64},   {3, 28, 7, 0, 20},  {3, 35, 7, 0, 64},
    {3, 36, 7, 0, 214}, {3, 43, 7, 0, 96},   {3, 44, 7, 0, 22},  {3, 51, 7, 0, 64},
    {3, 59, 7, 0, 68},  {3, 67, 7, 0, 65},   {3, 75, 7, 0, 64},  {3, 83, 7, 0, 74},
    {3, 88, 7, 0, 30},  {3, 91, 7, 0, 90},   {3, 95, 7, 0, 240}, {4, 2, 5, 0, 6},
    {4, 3, 5, 0, 9},    {4, 4, 5, 0, 11},    {4, 5, 5, 0, 13},   {4, 7, 2, 1, 3},
    {4, 7, 4, 3, 2},    {4, 47, 7, 0, 0},    {4, 49, 7, 0, 128}, {4, 48, 7, 0, 32},
    {4, 62, 0, 0, 0},   {4, 62, 1, 1, 1},    {4, 62, 5, 2, 0},   {4, 63, 5, 0, 16},
    {4, 74, 0, 0, 1},
};

// Reset pulse of the core (0 then 1); after the set-up: the core released, the IF, the start.
constexpr FieldValue kReleaseReset[] = {{kReset, 0}, {kReset, 1}};
constexpr FieldValue kRun[] = {{5, 0}, {4, 0}};
constexpr FieldValue kStart[] = {{3, 0}, {8, 1}, {9, 1}, {10, 1}};

}  // namespace

FixedIfCofdmDemodulator::FixedIfCofdmDemodulator(const DemodParts& parts)
    : PagedFieldDemodulator(parts, {kAddress, ByteOrder::kLeastSignificantFirst, kFields}) {}

std::uint32_t FixedIfCofdmDemodulator::IfWord() {
  constexpr std::uint32_t kSteps = 1024;
  // The 64-bit product is needed because 4,570,000 × 1024 = 4,679,680,000 exceeds 32 bits. Adding
  // 24,000,000 and dividing by 48,000,000 gives 97, so the word is 1024 − 97 = 927, which fits
  // field 6's 10 bits. The modulo turns a step count of 0 into 0 instead of 1024.
  const std::uint64_t steps = (std::uint64_t{kIfHz} * kSteps + kClockHz / 2) / kClockHz;
  return static_cast<std::uint32_t>((kSteps - steps) % kSteps);
}

bool FixedIfCofdmDemodulator::ReadRegisters(std::uint8_t reg, std::span<std::uint8_t> data) {
  if (SelectedPage() > kLastPage) return false;
  // A page above 4 passes 8 as the chunk size; pages 0 to 4 pass 1.
  ReadInChunks(reg, data, SelectedPage() > kLastWritablePage ? kStatusBlock : 1);
  return true;
}

bool FixedIfCofdmDemodulator::WriteRegisters(std::uint8_t reg, std::span<const std::uint8_t> data) {
  // A WriteBits on pages 5 and up therefore fails. Every entry of kSetup lies on pages 0 to 4.
  if (SelectedPage() > kLastWritablePage) return false;
  WriteInChunks(reg, data, 1);
  return true;
}

bool FixedIfCofdmDemodulator::Program() {
  // A failed reset pulse stops before any set-up, and Acquire then returns 1.
  if (!WriteFields(kReleaseReset)) return false;
  for (const RegisterBits& entry : kSetup) {
    // Each entry selects its own page and is written in listed order, for example page 4 register
    // 49 before register 48.
    SelectPage(entry.page);
    if (!WriteBits(entry.reg, entry.msb, entry.lsb, entry.value)) return false;
  }
  // This is marked before the run, IF and start writes. If one of those fails, Acquire returns 1,
  // yet IsLocked and GetSignalQuality still read the chip.
  SetAcquired(true);
  return WriteFields(kRun) && WriteField(kIfWordField, IfWord()) && WriteFields(kStart);
}

std::uint32_t FixedIfCofdmDemodulator::Acquire(std::uint32_t frequency, std::uint32_t) {
  if (frequency == 0) return 0;
  if (!Program()) return 1;
  // The worst-case wait is 200 ms plus 20 × 10 ms, that is 400 ms, plus the reads. The poll result
  // is not used.
  SleepMs(kSettleMs);
  PollUntil(kLockPolls, kLockPollMs, [this] { return LockTest(); });
  return 0;
}

bool FixedIfCofdmDemodulator::LockTest() {
  // A failed figure read gives window 0 and a failed status read gives 0x8000, so either one fails
  // the test. For example, figure 100 gives window 25, and with status 0x0123 the test passes.
  const std::uint32_t window = ReadField(kSignalFigure).value_or(0) / 4;
  const std::uint32_t status = ReadField(kStatus).value_or(kNotLocked);
  return window >= kFigureWindowLow && window <= kFigureWindowHigh && status < kNotLocked;
}

std::uint32_t FixedIfCofdmDemodulator::IsLocked() {
  if (!Acquired()) return 0;
  return LockTest() ? 1 : 0;
}

std::uint32_t FixedIfCofdmDemodulator::GetSignalQuality() {
  // The figure is read again after the lock test, so it can fall outside the test's window. For
  // example, 8 becomes 10, 60 stays 60 and 150 becomes 100.
  if (!Acquired() || IsLocked() == 0) return 0;
  const std::uint32_t figure = ReadField(kSignalFigure).value_or(0);
  if (figure < 12) return 10;
  return figure > 100 ? 100 : figure;
}

}  // namespace tvb
