// The external MPEG encoder as the host sees it: its host port on the bridge's GPIO pins, the
// mailbox through which its firmware takes commands, its reset line, and the bridge block
// register that switches the bridge's side of the encoder link. Exists only on boards with the
// hardware encoder ("Enable_SW_Encoder" 0).
#pragma once

#include <atomic>
#include <cstdint>

#include "bridge/gpio_pins.h"
#include "bridge/i2c_port.h"
#include "bridge/register_block.h"
#include "encoder/encoder_host_port.h"
#include "encoder/mailbox_request.h"
#include "platform/kernel/mutex.h"
#include "platform/kernel/nt_status.h"

namespace tvb {

class EncoderHost {
 public:
  // The mailbox's word address until discovery finds the firmware's own.
  static constexpr std::uint32_t kDefaultMailbox = 0x44;
  // The firmware marks its mailbox with these four words just in front of it, at one of ten
  // 64-word aligned places below word 640.
  static constexpr std::uint32_t kSignature[4] = {0x12345678, 0x34567812, 0x56781234, 0x78123456};
  static constexpr std::uint32_t kSignatureStep = 64;
  static constexpr std::uint32_t kSignatureBases = 10;
  // The GPIO pins of the encoder's reset line and of its hold line.
  static constexpr std::uint32_t kResetPin = 9;
  static constexpr std::uint32_t kHoldPin = 8;
  // The firmware's answer is polled every 20 ms, 22 times after the first look 1 ms after the
  // command went in: about 0.44 s before the command counts as unanswered.
  static constexpr std::uint32_t kAnswerPolls = 22;
  static constexpr std::uint32_t kAnswerPollMs = 20;
  static constexpr std::uint32_t kFirstLookMs = 1;
  // Command 0x80 has the firmware answer without doing anything.
  static constexpr std::uint32_t kPingCommand = 0x80;
  static constexpr std::uint32_t kPingAttempts = 5;
  static constexpr std::uint32_t kPingRetryMs = 10;

  // `port0` is the bridge's internal I2C port 0, which reaches the bridge block at 0x20; the
  // host takes a reference on it for its lifetime.
  EncoderHost(GpioPins& gpio, I2cPort& port0);
  ~EncoderHost();
  EncoderHost(const EncoderHost&) = delete;
  EncoderHost& operator=(const EncoderHost&) = delete;

  // Serializes every mailbox command and the encoder's start-up, capture and mute sequences.
  Mutex& mutex() { return mutex_; }
  EncoderHostPort& port() { return port_; }

  // The mailbox protocol; the caller holds mutex(). STATUS_UNSUCCESSFUL when the firmware does
  // not answer in time, the mailbox then released; the request's result and outputs are set
  // on success only.
  NTSTATUS SendCommand(MailboxRequest& request);
  // Looks for the firmware's signature and moves the mailbox behind it; leaves the mailbox
  // where it was when there is none.
  void DiscoverMailbox();
  // Whether the firmware answers a ping, trying a few times; the caller holds mutex().
  bool Ping();
  // Pulses the reset line low for 200 ms and leaves the encoder 5 ms to come out of reset.
  NTSTATUS ResetEncoder();
  // Raises the hold line (power-down and surprise removal).
  NTSTATUS RaiseHoldPin();
  // Register 7 of the bridge block at I2C address 0x20 (one-byte sub-address): the bridge's
  // side of the encoder link. STATUS_UNSUCCESSFUL when the write fails.
  NTSTATUS WriteBlockRegister7(std::uint8_t value);

  std::uint32_t MailboxAddress() const { return mailbox_.load(); }

 private:
  // Mailbox words.
  static constexpr std::uint32_t kFlags = 0;
  static constexpr std::uint32_t kCommand = 1;
  static constexpr std::uint32_t kResult = 2;
  static constexpr std::uint32_t kTimeout = 3;
  static constexpr std::uint32_t kArguments = 4;

  std::uint32_t Word(std::uint32_t index) const { return mailbox_.load() + index; }
  bool SignatureAt(std::uint32_t base);

  GpioPins& gpio_;
  I2cPort& port0_;
  RegisterBlock block_;
  EncoderHostPort port_;
  Mutex mutex_{LockClass::kEncoderMutex};
  std::atomic<std::uint32_t> mailbox_{kDefaultMailbox};
};

}  // namespace tvb
