// Bringing the encoder up: its firmware download through the bridge's encoder-firmware stream,
// the register set-up around it, the mailbox discovery and the first commands. Runs at device
// start and at every return to full power, after the encoder's reset.
#pragma once

#include <cstdint>

#include "bridge/board_facts.h"
#include "bridge/bridge_registers.h"
#include "decoders/video_decoder.h"
#include "encoder/encoder_host.h"
#include "platform/kernel/nt_status.h"
#include "platform/kernel/pool.h"
#include "streaming/stream_engine.h"
#include "usb/control_channel.h"

namespace tvb {

class EncoderStartup {
 public:
  // The firmware goes out on alternate setting 1 of this interface entry.
  static constexpr std::uint32_t kFirmwareInterfaceEntry = 5;
  static constexpr std::uint8_t kFirmwareAlternateSetting = 1;

  // `firmware_engine` is the device's slot of the encoder-firmware stream engine, which is
  // made after the encoder; an empty slot means the board has no such stream. With the
  // board's "EnableSliceCC" the encoder inserts the captions that `decoder` slices.
  EncoderStartup(EncoderHost& host, BridgeRegisters& av_core, ControlChannel& channel,
                 const Pool::Ptr<StreamEngine>& firmware_engine, const BoardFacts& board,
                 VideoDecoder* decoder);
  EncoderStartup(const EncoderStartup&) = delete;
  EncoderStartup& operator=(const EncoderStartup&) = delete;

  // Idles the bus, opens the bridge's encoder link, initializes the encoder under its mutex
  // and raises its hold line.
  void PowerUpEncoder();
  // The whole set-up; the caller holds the encoder's mutex. Goes on whatever the download
  // returns: without firmware the mailbox stays unknown and the commands time out. Returns the
  // status of the first command that failed, else success.
  NTSTATUS InitializeEncoder();
  // Converts the firmware file and streams it through `engine`; nothing is sent when the file
  // cannot be converted.
  static NTSTATUS DownloadFirmware(StreamEngine& engine);

  // The result of the last download (STATUS_UNSUCCESSFUL before the first and on boards
  // without the firmware stream).
  NTSTATUS LastDownloadStatus() const { return download_status_; }

 private:
  // A/V core byte registers 7 and 8 switch the bridge's side of the encoder's output.
  void SetAvCoreLink(bool open);
  NTSTATUS RunFirstCommands();

  EncoderHost& host_;
  BridgeRegisters& av_core_;
  ControlChannel& channel_;
  const Pool::Ptr<StreamEngine>& firmware_engine_;
  const BoardFacts& board_;
  VideoDecoder* decoder_;
  NTSTATUS download_status_ = STATUS_UNSUCCESSFUL;
};

}  // namespace tvb
