// The virtual Kestrel bridge as the driver's lower USB device: it answers every request the
// driver's transport sends (descriptors, configuration and interface selection, the bridge's
// vendor requests, endpoint status, pipe abort and reset, port status and reset, isochronous
// and bulk streaming), keeps a decoded trace of them, can write them to a usbmon capture file
// and injects faults on demand. It knows the hardware in its own terms and never includes
// the driver's code.
//
// Control requests complete before CallDriver returns, unless a fault delays or hangs them.
// Stream transfers return STATUS_PENDING and complete from the bus thread in virtual time
// (see stream_endpoints.h for the pacing); they are cancellable. Completions run at dispatch
// level. A request the bridge cannot carry out is stalled: STATUS_UNSUCCESSFUL with
// USBD_STATUS_STALL_PID. A malformed request (wrong URB length, unknown pipe handle, bad
// packet layout) fails with STATUS_INVALID_PARAMETER.
//
//   VirtualBridge bridge;                        // the default board
//   bridge.i2c(2).Attach(0x60, std::make_unique<MemoryI2cSlave>(1));
//   bridge.streams().AttachSource(0x82, std::make_unique<CounterSource>());
//   bridge.faults().Stall(match::Vendor(13));
//   ... driver-side requests through CallDriver ...
//   EXPECT_EQ(bridge.trace().Lines(), expected);
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/usbstack/lower_device.h"
#include "sim/analog_signal_generator.h"
#include "sim/board_description.h"
#include "sim/board_layouts.h"
#include "sim/bridge_blocks.h"
#include "sim/bus_scheduler.h"
#include "sim/configuration_state.h"
#include "sim/demodulated_stream.h"
#include "sim/descriptor_set.h"
#include "sim/encoder_chip.h"
#include "sim/fault_plan.h"
#include "sim/pair_table_tuner_chip.h"
#include "sim/reception.h"
#include "sim/request_trace.h"
#include "sim/shadow_register_tuner_chip.h"
#include "sim/snapshot_button.h"
#include "sim/stream_endpoints.h"
#include "sim/usbmon_pcap_writer.h"
#include "sim/vendor_requests.h"
#include "sim/word_register_demodulator_chip.h"

namespace tvb::sim {

class VirtualBridge : public usbstack::LowerDevice {
 public:
  static constexpr std::uint8_t kStackSize = 2;

  explicit VirtualBridge(BoardDescription board = DefaultBoard());
  // Requests still pending complete with STATUS_NO_SUCH_DEVICE: the device goes away.
  ~VirtualBridge() override;
  VirtualBridge(const VirtualBridge&) = delete;
  VirtualBridge& operator=(const VirtualBridge&) = delete;

  std::uint8_t StackSize() const override { return kStackSize; }
  NTSTATUS CallDriver(usbstack::Irp& irp) override;

  const BoardDescription& board() const { return board_; }
  const DescriptorSet& descriptors() const { return descriptors_; }
  RequestTrace& trace() { return trace_; }
  FaultPlan& faults() { return faults_; }
  HostRegisterFile& host_registers() { return vendor_.host_registers(); }
  // Bank 0 (requests 8/9) or the alternate bank 1 (requests 10/11).
  GpioBlock& gpio(int bank = 0) { return vendor_.gpio(bank); }
  I2cMaster& i2c(int port) { return vendor_.i2c(port); }
  // The A/V core, analog front end and I2S register files on I2C port 0.
  BridgeBlocks& blocks() { return blocks_; }
  StreamEndpoints& streams() { return streams_; }
  // The analog picture, VBI, ancillary data and audio the bridge's streaming interfaces send
  // while their enable bits in host register 0x18 are set (attached as the sources of the
  // video, VBI, ancillary and audio endpoints; a test may replace them, e.g. by a counter).
  // Its picture source chooses the picture: the built-in test pattern or a Y4M file.
  AnalogSignalGenerator& analog_signal() { return analog_signal_; }
  // What the board receives from its air through its tuner (the tuner connector follows it).
  Reception& reception() { return reception_; }
  // Fits the pair-table tuner chip of `kind` (2, 3, 4 or 6) at 0xC0 on I2C port `port` and
  // lets reception follow it; none for another kind. The port keeps the chip.
  PairTableTunerChip* FitTuner(int kind, int port);
  // Fits the kind-5 shadow-register tuner chip at 0xC0 on I2C port `port` and lets reception
  // follow it. The port keeps the chip.
  ShadowRegisterTunerChip& FitShadowRegisterTuner(int port);
  // Fits the snapshot button between GPIO pin `pin` (bank 0) and ground; none for a pin of 32
  // or above. A board has one button: later calls give the one fitted first.
  SnapshotButton* FitSnapshotButton(std::uint8_t pin);
  // The fitted snapshot button; none before FitSnapshotButton.
  SnapshotButton* snapshot_button();
  // What a demodulator sends into transport-stream input 1 or 2 (the source of the TS1 or TS2
  // endpoint; its enable bit in host register 0x18 gates it).
  DemodulatedStream& demodulated_stream(int input);
  // Fits the virtual demodulator of digital front-end type `front_end_type` (1; 2 and 3, the
  // DVB-T chips at 0x10 and 0x1F; 4 and 5, the DRX-J and the DRX-K at 0x2A; 6, the 8-VSB/QAM
  // chip at 0x59) on I2C port `port`, feeding transport-stream input `ts_input` (1 or 2; the
  // type-1 chip and the DRX chips feed 1), with its reset line on GPIO pin `reset_pin` (types 2,
  // 3 and 6; none: not wired); false for a type without a model. The port keeps the chips of
  // types 2 to 6.
  bool FitDemodulator(int front_end_type, int port, int ts_input = 1,
                      std::optional<std::uint8_t> reset_pin = std::nullopt);
  // Fits the MPEG encoder chip on the GPIO host port (pins 9 to 25) and lets the bridge
  // replay the encoder-firmware endpoint's words (bulk OUT 0x05, see
  // AddEncoderFirmwareEndpoint) on the pins. A board has one encoder: later calls give the one
  // fitted first.
  EncoderChip* FitEncoder();
  // The fitted encoder; none before FitEncoder.
  EncoderChip* encoder();
  const ConfigurationState& configuration() const { return configuration_; }
  // Requests waiting on the bus (stream transfers, delayed or hanging requests).
  std::size_t PendingRequests() const { return scheduler_.Pending(); }

  // The bits IOCTL_INTERNAL_USB_GET_PORT_STATUS reports (usbstack::kUsbdPortEnabled,
  // kUsbdPortConnected); enabled and connected at first. A port reset enables a connected
  // port.
  void SetPortStatus(std::uint32_t bits);
  std::uint32_t PortStatus() const;
  // The device goes away: pending requests complete with `status`, later ones fail with it.
  void Unplug(NTSTATUS status = STATUS_DEVICE_NOT_CONNECTED);
  bool IsGone() const;

  // Writes every request from now on to a usbmon pcap file; false when it cannot be created.
  bool StartCapture(const std::string& path);
  void StopCapture();

 private:
  struct Request;
  struct Outcome;

  static Outcome Stall(std::string result = "");
  static Outcome Invalid(std::int32_t usbd_status);
  Request Classify(usbstack::Irp& irp);
  void DescribeUrb(Request& request);
  std::optional<NTSTATUS> GoneStatus() const;
  // Control and port requests: carried out now, unless a fault says otherwise.
  NTSTATUS Serve(Request request, const std::optional<FaultRule>& rule);
  Outcome Execute(Request& request);
  Outcome GetDescriptor(usbstack::Urb& urb);
  Outcome SelectConfiguration(usbstack::Urb& urb);
  Outcome SelectInterface(usbstack::Urb& urb);
  Outcome Vendor(usbstack::Urb& urb);
  Outcome GetStatus(usbstack::Urb& urb);
  Outcome AbortPipe(usbstack::Urb& urb);
  Outcome ResetPipe(usbstack::Urb& urb);
  Outcome PortStatusRequest(usbstack::Irp& irp);
  Outcome PortReset();
  // Puts a request on the bus to complete later; returns STATUS_PENDING.
  NTSTATUS Queue(BusScheduler::Work work);
  // Stream transfers: checked now, carried out on the bus.
  NTSTATUS SubmitStream(Request request, const std::optional<FaultRule>& rule);
  bool IsochronousLayoutValid(const usbstack::Urb& urb, const EndpointLayout& endpoint) const;
  Outcome FillIsochronous(usbstack::Urb& urb, const EndpointLayout& endpoint,
                          std::uint32_t buffer_length, std::int64_t start,
                          const std::vector<IsoPacketFault>& faults);
  void AttachAnalogSources();
  void CloseEndpoints(const std::vector<std::uint8_t>& endpoints);
  // The end of a request: URB status, trace line, capture record, IRP completion.
  NTSTATUS Complete(Request& request, const Outcome& outcome);
  void Record(Request& request, const Outcome& outcome);
  void CaptureSubmission(const Request& request);
  void CaptureCompletion(const Request& request, const Outcome& outcome);

  const BoardDescription board_;
  const DescriptorSet descriptors_;
  RequestTrace trace_;
  FaultPlan faults_;
  VendorRequests vendor_;
  BridgeBlocks blocks_{vendor_.i2c(0)};
  std::mutex button_mutex_;                          // and the encoder
  std::unique_ptr<SnapshotButton> snapshot_button_;  // its read hook stays in vendor_'s pins
  std::unique_ptr<EncoderChip> encoder_;             // so does its write hook
  Reception reception_{blocks_.av_core(), blocks_.analog_inputs()};
  ConfigurationState configuration_;
  // Outlives the sources.
  AnalogSignalGenerator analog_signal_{blocks_.video_decoder(), blocks_.audio_processor()};
  StreamEndpoints streams_;
  DemodulatedStream* ts1_stream_ = nullptr;  // kept by streams_
  DemodulatedStream* ts2_stream_ = nullptr;
  std::unique_ptr<WordRegisterDemodulatorChip> word_register_demodulator_;
  UsbmonPcapWriter capture_;
  mutable std::mutex state_mutex_;
  std::uint32_t port_status_ = usbstack::kUsbdPortEnabled | usbstack::kUsbdPortConnected;
  std::optional<NTSTATUS> gone_;
  // Last: its thread stops before anything it uses goes away.
  BusScheduler scheduler_;
};

}  // namespace tvb::sim
