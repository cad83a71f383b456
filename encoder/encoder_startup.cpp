// The encoder's start-up sequence.
#include "encoder/encoder_startup.h"

#include <mutex>

#include "bridge/sleep_ms.h"
#include "encoder/encoder_commands.h"
#include "encoder/encoder_firmware_image.h"
#include "streaming/stream_registers.h"
#include "usb/pool_array.h"

namespace tvb {

namespace {

// A/V core byte registers of the encoder link.
constexpr std::uint16_t kLinkEnable = 7;
constexpr std::uint8_t kLinkClosed = 0x00;
constexpr std::uint8_t kLinkOpen = 0xFF;
constexpr std::uint16_t kLinkControl = 8;
constexpr std::uint8_t kLinkControlBit = 0x04;

// Values of the bridge block's link register: before the download, and after it.
constexpr std::uint8_t kBlockLinkIdle = 0xF4;
constexpr std::uint8_t kBlockLinkLoaded = 0x14;

// Encoder registers of the start-up. The processor control register holds the encoder's
// processor while its bits 0 to 2 and 4 are set; clearing them runs the loaded firmware.
constexpr std::uint16_t kProcessorControl = 0x9058;
constexpr std::uint32_t kProcessorHeld = 0xFFFFFFED;
constexpr std::uint32_t kProcessorRunMask = 0xFFFFFFE8;
constexpr std::uint16_t kProcessorStatus = 0x9054;
constexpr std::uint32_t kStatusClear = 0xFFFFFFFF;
struct RegisterValue {
  std::uint16_t address;
  std::uint32_t value;
};
constexpr RegisterValue kSetUp[] = {
    {kProcessorControl, kProcessorHeld},
    {kProcessorStatus, kStatusClear},
    {0x07F8, 0x80000800},
    {0x07FC, 0x0000001A},
    {0xA064, 0x00000000},
};

constexpr std::uint32_t kFirmwareSettleMs = 200;
constexpr std::uint32_t kLinkSettleMs = 60;

// The first commands: the output port, then two settings of the firmware's miscellaneous
// command, the first of which answers with one word.
constexpr std::uint32_t kOutputPortCommand = 0xBB;
constexpr std::uint32_t kMiscCommand = 0xDC;

}  // namespace

EncoderStartup::EncoderStartup(EncoderHost& host, BridgeRegisters& av_core, ControlChannel& channel,
                               const Pool::Ptr<StreamEngine>& firmware_engine,
                               const BoardFacts& board, VideoDecoder* decoder)
    : host_(host),
      av_core_(av_core),
      channel_(channel),
      firmware_engine_(firmware_engine),
      board_(board),
      decoder_(decoder) {}

void EncoderStartup::PowerUpEncoder() {
  host_.port().WriteIdle();
  host_.WriteBlockRegister7(kBlockLinkIdle);
  std::lock_guard guard(host_.mutex());
  InitializeEncoder();
  host_.RaiseHoldPin();
}

void EncoderStartup::SetAvCoreLink(bool open) {
  std::lock_guard guard(av_core_);
  av_core_.WriteByte(kLinkEnable, open ? kLinkOpen : kLinkClosed);
  av_core_.ModifyByte(kLinkControl, kLinkControlBit, open ? kLinkControlBit : 0);
}

NTSTATUS EncoderStartup::DownloadFirmware(StreamEngine& engine) {
  PoolArray<std::uint8_t> image = PoolArray<std::uint8_t>::Make(EncoderFirmwareImage::kImageBytes);
  if (!image) return STATUS_INSUFFICIENT_RESOURCES;
  const NTSTATUS status = EncoderFirmwareImage::Convert(EncoderFirmwareImage::kPath, image.span());
  if (!NT_SUCCESS(status)) return status;
  return engine.TransferEncoderFirmware(image.span());
}

NTSTATUS EncoderStartup::InitializeEncoder() {
  SetAvCoreLink(false);
  EncoderHostPort& port = host_.port();
  for (const RegisterValue& write : kSetUp) port.RegisterWrite(write.address, write.value);
  port.WriteIdle();
  host_.WriteBlockRegister7(kBlockLinkIdle);

  if (StreamEngine* engine = firmware_engine_.get()) {
    channel_.SelectAlternateSetting(InterfaceEntry{kFirmwareInterfaceEntry},
                                    kFirmwareAlternateSetting);
    engine->SetInterfaceEntry(kFirmwareInterfaceEntry);
    download_status_ = DownloadFirmware(*engine);
    host_.WriteBlockRegister7(kBlockLinkLoaded);
    StreamRegisters(channel_).Write(StreamRegisters::kFirmwarePath, 0);
  }

  port.RegisterRead(kProcessorControl);
  port.RegisterWrite(kProcessorStatus, kStatusClear);
  const std::uint32_t control = port.RegisterRead(kProcessorControl);
  port.RegisterWrite(kProcessorControl, control & kProcessorRunMask);
  host_.DiscoverMailbox();
  SleepMs(kFirmwareSettleMs);
  // Its result does not stop the start-up: a missing caption set-up still leaves the
  // encoder coding pictures and sound.
  if (board_.EnableSliceCC != 0 && decoder_ != nullptr) EncoderCommands(host_).SetUpVbi(*decoder_);
  SetAvCoreLink(true);
  SleepMs(kLinkSettleMs);
  return RunFirstCommands();
}

NTSTATUS EncoderStartup::RunFirstCommands() {
  MailboxRequest requests[] = {
      MailboxRequest(kOutputPortCommand, {2}),
      MailboxRequest(kMiscCommand, {3, 1}, 1),
      MailboxRequest(kMiscCommand, {4, 1}),
  };
  for (MailboxRequest& request : requests) {
    const NTSTATUS status = host_.SendCommand(request);
    if (!NT_SUCCESS(status)) return status;
  }
  return STATUS_SUCCESS;
}

}  // namespace tvb
