// The encoder's mailbox, reset line and link register.
#include "encoder/encoder_host.h"

#include "bridge/sleep_ms.h"

namespace tvb {

namespace {

// The bridge block that switches the bridge's side of the encoder link.
constexpr std::uint8_t kBlockAddress = 0x20;
constexpr std::uint8_t kBlockSubAddressBytes = 1;
constexpr std::uint16_t kLinkRegister = 7;

// Mailbox flag values.
constexpr std::uint32_t kFilling = 1;
constexpr std::uint32_t kReady = 3;
constexpr std::uint32_t kDone = 4;  // set by the firmware
constexpr std::uint32_t kReleased = 0;
// The firmware's own time limit for the command, in its units.
constexpr std::uint32_t kFirmwareTimeout = 0x60000000;

constexpr std::uint32_t kResetPulseMs = 200;
constexpr std::uint32_t kResetRecoveryMs = 5;

}  // namespace

EncoderHost::EncoderHost(GpioPins& gpio, I2cPort& port0)
    : gpio_(gpio), port0_(port0), block_(port0, kBlockAddress, kBlockSubAddressBytes), port_(gpio) {
  // This is balanced by the Release in the destructor, so port 0 stays referenced for as long as
  // block_ can use it.
  port0_.AddRef();
}

EncoderHost::~EncoderHost() {
  port0_.Release();
}

NTSTATUS EncoderHost::SendCommand(MailboxRequest& request) {
  port_.MemoryRead(Word(kFlags));  // wakes the mailbox; the value does not matter
  // The mailbox is marked as filling before its words change, and kReady follows only after every
  // argument. The firmware therefore never takes a half-written command.
  port_.MemoryWrite(Word(kFlags), kFilling);
  port_.MemoryWrite(Word(kTimeout), kFirmwareTimeout);
  port_.MemoryWrite(Word(kCommand), request.command);
  const std::uint32_t inputs = request.input_count < MailboxRequest::kMaxArguments
                                   ? request.input_count
                                   : MailboxRequest::kMaxArguments;
  // All kMaxArguments slots are written, and slots past the inputs get 0, so an earlier command's
  // arguments never reach this one. An input_count above the limit is cut down to the limit.
  for (std::uint32_t i = 0; i < MailboxRequest::kMaxArguments; ++i) {
    port_.MemoryWrite(Word(kArguments + i), i < inputs ? request.arguments[i] : 0);
  }
  port_.MemoryWrite(Word(kFlags), kReady);
  SleepMs(kFirstLookMs);
  std::uint32_t flags = port_.MemoryRead(Word(kFlags));
  // kDone is bit 2, apart from kReady's bits 0 and 1, so the test sees only the firmware's answer.
  // Re-reads 0 to 21 each sleep first, and at poll 22 the command is given up.
  for (std::uint32_t poll = 0; (flags & kDone) == 0; ++poll) {
    if (poll == kAnswerPolls) {
      port_.MemoryWrite(Word(kFlags), kReleased);
      return STATUS_UNSUCCESSFUL;
    }
    SleepMs(kAnswerPollMs);
    flags = port_.MemoryRead(Word(kFlags));
  }
  // The result and outputs are read only after the done flag is seen.
  request.result = port_.MemoryRead(Word(kResult));
  const std::uint32_t outputs = request.output_count < MailboxRequest::kMaxArguments
                                    ? request.output_count
                                    : MailboxRequest::kMaxArguments;
  for (std::uint32_t i = 0; i < outputs; ++i) {
    request.arguments[i] = port_.MemoryRead(Word(kArguments + i));
  }
  // Writing kReleased clears the flags for the next command.
  port_.MemoryWrite(Word(kFlags), kReleased);
  return STATUS_SUCCESS;
}

bool EncoderHost::SignatureAt(std::uint32_t base) {
  for (std::uint32_t i = 0; i < std::size(kSignature); ++i) {
    if (port_.MemoryRead(base + i) != kSignature[i]) return false;
  }
  return true;
}

// Tries bases 0, 64, ... 576, and the first match wins. For example, a signature at 128 puts the
// mailbox at 132, with its arguments from word 136.
void EncoderHost::DiscoverMailbox() {
  for (std::uint32_t n = 0; n < kSignatureBases; ++n) {
    const std::uint32_t base = n * kSignatureStep;
    if (SignatureAt(base)) {
      mailbox_ = base + static_cast<std::uint32_t>(std::size(kSignature));
      return;
    }
  }
}

// Each attempt can wait about 0.44 s for an answer plus 10 ms before the next one. A silent
// encoder therefore holds the caller for a little over 2.2 s.
bool EncoderHost::Ping() {
  for (std::uint32_t attempt = 0; attempt < kPingAttempts; ++attempt) {
    MailboxRequest ping(kPingCommand, {});
    if (NT_SUCCESS(SendCommand(ping))) return true;
    SleepMs(kPingRetryMs);
  }
  return false;
}

NTSTATUS EncoderHost::ResetEncoder() {
  // The line is driven high first, so the low pulse is a full high-low-high sequence whatever the
  // pin's earlier level.
  gpio_.SetLevel(kResetPin, true);
  SleepMs(kResetPulseMs);
  gpio_.SetLevel(kResetPin, false);
  SleepMs(kResetPulseMs);
  gpio_.SetLevel(kResetPin, true);
  SleepMs(kResetRecoveryMs);
  return STATUS_SUCCESS;
}

NTSTATUS EncoderHost::RaiseHoldPin() {
  return gpio_.SetLevel(kHoldPin, true);
}

NTSTATUS EncoderHost::WriteBlockRegister7(std::uint8_t value) {
  // Any failure of the I2C write comes back as STATUS_UNSUCCESSFUL, and its own status code is
  // dropped.
  return NT_SUCCESS(block_.WriteByte(kLinkRegister, value)) ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

}  // namespace tvb
