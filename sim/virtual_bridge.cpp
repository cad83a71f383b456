// The virtual bridge: request classification, the control requests, stream transfers and
// the record of every request.
#include "sim/virtual_bridge.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/kernel/clock.h"
#include "platform/usbstack/usb_descriptors.h"
#include "sim/analog_stream_source.h"
#include "sim/cofdm_demodulator_chip.h"
#include "sim/drxj_chip.h"
#include "sim/drxk_chip.h"
#include "sim/fixed_if_cofdm_demodulator_chip.h"
#include "sim/gpio_replay_sink.h"
#include "sim/pcm_audio_source.h"
#include "sim/vsb_qam_demodulator_chip.h"

namespace tvb::sim {

using usbstack::Irp;
using usbstack::PipeType;
using usbstack::Urb;
using usbstack::UrbFunction;

namespace {

// The digital front-end types of the demodulator models fitted by their address here, and the
// DRX-J's.
constexpr int kCofdmFrontEnd = 2;
constexpr int kFixedIfCofdmFrontEnd = 3;
constexpr int kDrxjFrontEnd = 4;
constexpr int kDrxkFrontEnd = 5;
constexpr int kVsbQamFrontEnd = 6;

// Attaches `chip` at `address` of `port` and, when it has one (a pin of the 32), wires its
// reset line: held while `pin` is an output driven low.
template <typename Chip>
bool FitWithResetLine(I2cMaster& port, GpioBlock& gpio, std::uint8_t address,
                      std::unique_ptr<Chip> chip, std::optional<std::uint8_t> pin) {
  // The port takes ownership of the chip. The GPIO hook keeps a reference to the chip as the port
  // holds it.
  Chip& fitted = port.Attach(address, std::move(chip));
  // If there is no pin, or the pin number is 32 or above, no hook is added and the chip is never
  // held in reset by GPIO. The function returns true either way, so FitDemodulator can return its
  // result directly.
  if (pin && *pin < 32) {
    const std::uint32_t mask = 1u << *pin;
    gpio.AddWriteHook([&fitted, mask](std::uint32_t directions, std::uint32_t outputs) {
      // Reset is held only while the pin is an output (direction bit set) driving a low level. An
      // input pin, or an output driven high, releases it.
      fitted.HoldInReset((directions & mask) != 0 && (outputs & mask) == 0);
    });
  }
  return true;
}

// URB lengths in the stack's layout, which the stack checks.
constexpr std::uint16_t kVendorUrbLength = 136;
constexpr std::uint16_t kBulkUrbLength = 128;
constexpr std::uint16_t kSelectInterfaceUrbHeader = 32;  // before the interface block
// The header is 152 bytes plus 12 per packet descriptor: 8 packets need a header length of 248.
constexpr std::uint16_t IsochronousUrbLength(std::size_t packets) {
  return static_cast<std::uint16_t>(152 + 12 * packets);
}
// Isochronous transfers: at most 1024 packets; at high speed a whole number of frames (8
// microframes), at full speed at most 255.
constexpr std::size_t kMaxIsoPackets = 1024;
constexpr std::size_t kMaxFullSpeedIsoPackets = 255;
constexpr std::size_t kMicroframesPerFrame = 8;

// Standard requests as they appear on the wire (for the capture).
constexpr std::uint8_t kGetStatus = 0;
constexpr std::uint8_t kClearFeature = 1;
constexpr std::uint8_t kGetDescriptorRequest = 6;
constexpr std::uint8_t kSetConfiguration = 9;
constexpr std::uint8_t kSetInterface = 11;

// Any text longer than 127 characters is cut to fit the 128-byte buffer.
std::string Format(const char* format, auto... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

std::string Endpoint(std::optional<std::uint8_t> endpoint) {
  // "ep=?" is shown when the pipe handle matched no open pipe.
  return endpoint ? Format("ep=0x%02X", *endpoint) : "ep=?";
}

// Builds the 8-byte setup packet in wire order, with wValue, wIndex and wLength each
// little-endian. wValue 0x0200 becomes bytes 0x00, 0x02. Only the low 16 bits of the length are
// kept.
std::array<std::uint8_t, 8> Setup(std::uint8_t request_type, std::uint8_t request,
                                  std::uint16_t value, std::uint16_t index, std::uint32_t length) {
  return {request_type,
          request,
          static_cast<std::uint8_t>(value & 0xFF),
          static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(index & 0xFF),
          static_cast<std::uint8_t>(index >> 8),
          static_cast<std::uint8_t>(length & 0xFF),
          static_cast<std::uint8_t>((length >> 8) & 0xFF)};
}

// A transfer that moved nothing: no bytes, no packet reached the hardware.
void ClearTransfer(Urb& urb) {
  urb.transfer_buffer_length = 0;
  // Every packet is marked as never accessed by the hardware, so the capture and the driver see an
  // empty transfer rather than stale lengths.
  for (auto& packet : urb.iso_packets) {
    packet.length = 0;
    packet.status = usbstack::kUsbdStatusIsoNotAccessedByHw;
  }
}

// Cancellation and the device's absence each get their own USBD status. Any other completion
// status is reported as a stall.
std::int32_t UsbdStatusFor(NTSTATUS status) {
  if (status == STATUS_CANCELLED) return usbstack::kUsbdStatusCanceled;
  if (status == STATUS_DEVICE_NOT_CONNECTED || status == STATUS_NO_SUCH_DEVICE) {
    return usbstack::kUsbdStatusDeviceGone;
  }
  return usbstack::kUsbdStatusStallPid;
}

}  // namespace

struct VirtualBridge::Request {
  // Classify always sets irp.
  Irp* irp = nullptr;
  // urb is also null for an unknown ioctl, and for a submit-URB IRP without a URB. Only requests
  // described from a URB are ever marked as captured.
  Urb* urb = nullptr;  // none for the port requests
  RequestInfo info;
  std::string text;  // the trace line before the result
  // setup is filled for descriptor, configuration, interface, vendor, get-status and reset-pipe
  // requests. Stream transfers and abort-pipe have none.
  std::optional<std::array<std::uint8_t, 8>> setup;
  bool captured = false;  // goes into the capture file (traffic on the device's pipes)
  bool in = false;        // the data stage flows to the host
  // pipe is set only when the URB's pipe handle matched an open pipe.
  std::optional<EndpointLayout> pipe;
};

struct VirtualBridge::Outcome {
  NTSTATUS status = STATUS_SUCCESS;
  std::int32_t usbd_status = usbstack::kUsbdStatusSuccess;
  std::string result;  // for the trace: "-> 0x00000085", "nak", ...
  // When done is false, the finish callbacks replace the outcome with one derived from the
  // completion status.
  bool done = false;   // carried out (as opposed to cancelled or aborted)
};

VirtualBridge::VirtualBridge(BoardDescription board)
    : board_(std::move(board)),
      descriptors_(board_),
      vendor_(board_.IsRevisionZero(), faults_),
      configuration_(board_),
      streams_(board_.speed) {
  // The board's strap value is written into the host register file, so the driver reads it back
  // through host-register requests.
  vendor_.host_registers().Poke(HostRegisterFile::kStrapRegister, board_.strap);
  analog_signal_.SetStationFeed([this] { return reception_.ReceivedStation(); });
  analog_signal_.SetRadioFeed([this] { return reception_.ReceivedFmStation(); });
  AttachAnalogSources();
}

void VirtualBridge::AttachAnalogSources() {
  // Host register 0x18 enables the streams: bit 2 audio, 3 video, 4 VBI, 5 ancillary.
  constexpr std::uint16_t kStreamEnable = 0x18;
  auto gate = [this](std::uint32_t bit) {
    // The gate reads register 0x18 each time it is called, so a stream starts or stops with the
    // driver's next write there, without reattaching anything.
    return [this, bit] { return (vendor_.host_registers().Peek(kStreamEnable) & bit) != 0; };
  };
  struct AnalogRole {
    InterfaceRole role;
    AnalogSignalGenerator::Stream stream;
    std::uint32_t enable;
  };
  constexpr AnalogRole kAnalogRoles[] = {
      {InterfaceRole::kVideo, AnalogSignalGenerator::Stream::kVideo, 0x08},
      {InterfaceRole::kVbi, AnalogSignalGenerator::Stream::kVbi, 0x10},
      {InterfaceRole::kHanc, AnalogSignalGenerator::Stream::kAncillary, 0x20},
  };
  for (const AnalogRole& analog : kAnalogRoles) {
    const EndpointLayout endpoint = StreamEndpointOf(analog.role, board_.speed);
    // Isochronous packets come short or empty now and then, from a fixed seed per endpoint.
    const std::optional<std::uint32_t> shaping =
        endpoint.type == PipeType::kIsochronous ? std::optional<std::uint32_t>(endpoint.address)
                                                : std::nullopt;
    streams_.AttachSource(endpoint.address,
                          std::make_unique<AnalogStreamSource>(analog_signal_, analog.stream,
                                                               gate(analog.enable), shaping));
  }
  streams_.AttachSource(
      StreamEndpointOf(InterfaceRole::kAudio, board_.speed).address,
      std::make_unique<PcmAudioSource>([this] { return analog_signal_.Sound(); }, gate(0x04)));
  // Bits 0 and 1 take transport-stream inputs 1 and 2.
  ts1_stream_ = &streams_.AttachSource(StreamEndpointOf(InterfaceRole::kTs1, board_.speed).address,
                                       std::make_unique<DemodulatedStream>(reception_, gate(0x01)));
  ts2_stream_ = &streams_.AttachSource(StreamEndpointOf(InterfaceRole::kTs2, board_.speed).address,
                                       std::make_unique<DemodulatedStream>(reception_, gate(0x02)));
}

VirtualBridge::~VirtualBridge() {
  // The scheduler is stopped first. All work still queued is then completed as a device removal,
  // so no IRP is left pending once the bridge is destroyed.
  scheduler_.Stop();
  scheduler_.CompleteEndpoint(std::nullopt, STATUS_NO_SUCH_DEVICE);
}

PairTableTunerChip* VirtualBridge::FitTuner(int kind, int port) {
  // Make returns null for a kind it does not know. Nothing is then attached and the reception
  // model keeps its previous tuner.
  std::unique_ptr<PairTableTunerChip> chip = PairTableTunerChip::Make(kind);
  if (!chip) return nullptr;
  PairTableTunerChip* fitted = chip.get();
  // The port owns the chip from here on. The returned pointer and the one given to reception_
  // refer to the attached chip.
  i2c(port).Attach(PairTableTunerChip::kAddress, std::move(chip));
  reception_.SetTuner(fitted);
  return fitted;
}

ShadowRegisterTunerChip& VirtualBridge::FitShadowRegisterTuner(int port) {
  auto chip =
      std::make_unique<ShadowRegisterTunerChip>(ShadowRegisterTunerChip::kRevision, &faults_);
  ShadowRegisterTunerChip& fitted = *chip;
  i2c(port).Attach(ShadowRegisterTunerChip::kAddress, std::move(chip));
  reception_.SetTuner(&fitted);
  return fitted;
}

SnapshotButton* VirtualBridge::FitSnapshotButton(std::uint8_t pin) {
  std::lock_guard guard(button_mutex_);
  // Only the first call with a valid pin creates the button. Later calls return the existing
  // button whatever pin they name. A pin of kPins or above, with no button yet, returns null.
  if (!snapshot_button_ && pin < SnapshotButton::kPins) {
    snapshot_button_ = std::make_unique<SnapshotButton>(gpio(0), pin);
  }
  return snapshot_button_.get();
}

SnapshotButton* VirtualBridge::snapshot_button() {
  std::lock_guard guard(button_mutex_);
  return snapshot_button_.get();
}

EncoderChip* VirtualBridge::FitEncoder() {
  // button_mutex_ guards the encoder as well as the button, so FitEncoder and encoder() see a
  // fully built encoder or none.
  std::lock_guard guard(button_mutex_);
  if (!encoder_) {
    encoder_ = std::make_unique<EncoderChip>(gpio(0));
    // The firmware-download endpoint is attached once, together with the encoder, and its data is
    // replayed onto bank 0's pins.
    streams_.AttachSink(kEncoderFirmwareEndpoint, std::make_unique<GpioReplaySink>(gpio(0)));
    // The encoder drives transport-stream input 1 with what it codes from the decoder's
    // output, from the moment its capture starts.
    encoder_->SetCaptureOutput(
        [this](const EncodingSettings& settings) {
          const std::int64_t now = Clock::Now();
          // Two fields make a frame, so the frame index is half the field count at this moment.
          // The audio sample position is elapsed ticks scaled to the sound rate: one second of
          // ticks gives kSampleRate samples.
          const std::uint64_t frame = analog_signal_.Clock().FieldAt(now) / 2;
          const auto sample = static_cast<std::uint64_t>(now) * SoundSource::kSampleRate /
                              static_cast<std::uint64_t>(kTicksPerSecond);
          // The coder renders frames and takes sound from the analog signal, starting at the
          // current frame and sample, and feeds transport-stream input 1 at the settings' mux
          // rate. The second callback, run when the capture stops, unlocks that stream.
          ts1_stream_->Feed(std::make_unique<MpegTransportCoder>(
                                settings,
                                [this](std::uint64_t n, std::uint32_t width, std::uint32_t height,
                                       std::vector<std::uint8_t>& uyvy) {
                                  analog_signal_.RenderFrame(n, width, height, uyvy);
                                },
                                [this] { return analog_signal_.Sound(); }, frame, sample),
                            settings.MuxRate(), now);
        },
        [this] { ts1_stream_->Unlock(); });
  }
  return encoder_.get();
}

EncoderChip* VirtualBridge::encoder() {
  std::lock_guard guard(button_mutex_);
  return encoder_.get();
}

DemodulatedStream& VirtualBridge::demodulated_stream(int input) {
  // Input 2 selects the second stream; every other value selects the first.
  return input == 2 ? *ts2_stream_ : *ts1_stream_;
}

bool VirtualBridge::FitDemodulator(int front_end_type, int port, int ts_input,
                                   std::optional<std::uint8_t> reset_pin) {
  DemodulatedStream& output = demodulated_stream(ts_input);
  // For an unknown type nothing is attached and false is returned. The DRX-J, DRX-K and
  // word-register models always use input 1's stream, whatever ts_input says, and never get a
  // reset line.
  switch (front_end_type) {
    case kCofdmFrontEnd:
      return FitWithResetLine(i2c(port), gpio(0), CofdmDemodulatorChip::kAddress,
                              std::make_unique<CofdmDemodulatorChip>(reception_, output),
                              reset_pin);
    case kFixedIfCofdmFrontEnd:
      return FitWithResetLine(i2c(port), gpio(0), FixedIfCofdmDemodulatorChip::kAddress,
                              std::make_unique<FixedIfCofdmDemodulatorChip>(reception_, output),
                              reset_pin);
    case kVsbQamFrontEnd:
      return FitWithResetLine(i2c(port), gpio(0), VsbQamDemodulatorChip::kAddress,
                              std::make_unique<VsbQamDemodulatorChip>(reception_, output),
                              reset_pin);
    case kDrxjFrontEnd:
      i2c(port).Attach(DrxjChip::kAddress, std::make_unique<DrxjChip>(reception_, ts1_stream_));
      return true;
    case kDrxkFrontEnd:
      i2c(port).Attach(DrxkChip::kAddress, std::make_unique<DrxkChip>(reception_, ts1_stream_));
      return true;
    case 1:
      word_register_demodulator_ =
          std::make_unique<WordRegisterDemodulatorChip>(reception_, *ts1_stream_);
      word_register_demodulator_->AttachTo(i2c(port));
      return true;
    default:
      return false;
  }
}

void VirtualBridge::SetPortStatus(std::uint32_t bits) {
  std::lock_guard guard(state_mutex_);
  port_status_ = bits;
}

std::uint32_t VirtualBridge::PortStatus() const {
  std::lock_guard guard(state_mutex_);
  return port_status_;
}

void VirtualBridge::Unplug(NTSTATUS status) {
  {
    std::lock_guard guard(state_mutex_);
    // The first removal status wins. A second Unplug returns here without tracing or completing
    // anything again.
    if (gone_) return;
    gone_ = status;
    // Clearing the port status removes the connected bit, so a later port reset stalls.
    port_status_ = 0;
  }
  trace_.Add("device-gone " + NtStatusName(status));
  // The lock is released before the trace line and the completions, so the completion callbacks do
  // not run under state_mutex_.
  scheduler_.CompleteEndpoint(std::nullopt, status);
}

bool VirtualBridge::IsGone() const {
  return GoneStatus().has_value();
}

std::optional<NTSTATUS> VirtualBridge::GoneStatus() const {
  std::lock_guard guard(state_mutex_);
  return gone_;
}

bool VirtualBridge::StartCapture(const std::string& path) {
  return capture_.Open(path);
}

void VirtualBridge::StopCapture() {
  capture_.Close();
}

NTSTATUS VirtualBridge::CallDriver(Irp& irp) {
  // The IRP must leave room for kStackSize stack locations and be an internal device control.
  // Anything else completes at once with an invalid-parameter status and is traced without
  // classification.
  if (irp.stack_size() < kStackSize ||
      irp.major_function() != usbstack::kIrpMjInternalDeviceControl) {
    trace_.Add(Format("bad-irp stack=%u major=0x%02X -> ", irp.stack_size(), irp.major_function()) +
               NtStatusName(STATUS_INVALID_PARAMETER));
    irp.Complete(STATUS_INVALID_PARAMETER);
    return STATUS_INVALID_PARAMETER;
  }
  Request request = Classify(irp);
  // The fault decision comes before the gone check, so a rule that unplugs the device also fails
  // the request that triggered it.
  const FaultPlan::Decision decision = faults_.OnRequest(request.info);
  if (decision.gone) Unplug(*decision.gone);
  if (const auto gone = GoneStatus()) {
    CaptureSubmission(request);
    // Once the device is gone every request fails with its removal status, but the submission is
    // still captured, so the capture pairs it with the completion written by Record.
    return Complete(request, Outcome{*gone, usbstack::kUsbdStatusDeviceGone, "", false});
  }
  // Stream transfers trace and capture their own submission in SubmitStream. All other requests
  // are captured here before they are served.
  if (request.info.IsStream()) return SubmitStream(std::move(request), decision.rule);
  CaptureSubmission(request);
  return Serve(std::move(request), decision.rule);
}

VirtualBridge::Request VirtualBridge::Classify(Irp& irp) {
  Request request;
  request.irp = &irp;
  switch (irp.ioctl()) {
    case usbstack::kIoctlInternalUsbGetPortStatus:
      request.info.kind = RequestKind::kPortStatus;
      request.text = "port-status";
      return request;
    case usbstack::kIoctlInternalUsbResetPort:
      request.info.kind = RequestKind::kPortReset;
      request.text = "port-reset";
      return request;
    case usbstack::kIoctlInternalUsbSubmitUrb:
      // A submit-URB IRP with no URB, like an unknown ioctl, keeps the default request kind and is
      // traced by its ioctl code.
      if (irp.urb() == nullptr) break;
      request.urb = irp.urb();
      DescribeUrb(request);
      return request;
    default:
      break;
  }
  request.text = Format("ioctl 0x%08X", irp.ioctl());
  return request;
}

void VirtualBridge::DescribeUrb(Request& request) {
  Urb& urb = *request.urb;
  RequestInfo& info = request.info;
  const std::uint32_t length = urb.transfer_buffer_length;
  // Every request described from a URB is captured unless a case below clears the flag.
  request.captured = true;
  switch (urb.header.function) {
    case UrbFunction::kGetDescriptorFromDevice: {
      info.kind = RequestKind::kGetDescriptor;
      request.in = true;
      request.setup =
          Setup(0x80, kGetDescriptorRequest,
                static_cast<std::uint16_t>(urb.descriptor_type << 8 | urb.descriptor_index),
                urb.language_id, length);
      switch (urb.descriptor_type) {
        case usbstack::kDescriptorDevice:
          request.text = Format("get-descriptor device len=%u", length);
          break;
        case usbstack::kDescriptorConfiguration:
          request.text = Format("get-descriptor config %u len=%u", urb.descriptor_index, length);
          break;
        case usbstack::kDescriptorString:
          request.text = Format("get-descriptor string %u lang=0x%04X len=%u", urb.descriptor_index,
                                urb.language_id, length);
          break;
        default:
          request.text = Format("get-descriptor type=%u index=%u len=%u", urb.descriptor_type,
                                urb.descriptor_index, length);
      }
      return;
    }
    case UrbFunction::kSelectConfiguration: {
      info.kind = RequestKind::kSelectConfiguration;
      std::uint8_t value = 0;
      if (urb.configuration_descriptor != nullptr) {
        const auto header = usbstack::ConfigurationDescriptor::Parse(
            std::span(urb.configuration_descriptor, usbstack::kConfigurationDescriptorLength));
        // A descriptor that does not parse is shown as value 0xFF. SelectConfiguration later
        // rejects it as invalid. A null descriptor means value 0, which unconfigures the device.
        value = header ? header->configuration_value : 0xFF;
      }
      info.value = value;
      request.setup = Setup(0x00, kSetConfiguration, value, 0, 0);
      const auto& configurations = board_.configurations;
      const auto it = std::find_if(configurations.begin(), configurations.end(),
                                   [&](const auto& c) { return c.value == value; });
      if (value == 0) {
        request.text = "select-config none";
      } else if (it != configurations.end()) {
        // The trace gives the configuration's position in the board's list, not its
        // bConfigurationValue. An unknown value is shown raw.
        request.text =
            Format("select-config %zu", static_cast<std::size_t>(it - configurations.begin()));
      } else {
        request.text = Format("select-config value=%u", value);
      }
      return;
    }
    case UrbFunction::kSelectInterface: {
      info.kind = RequestKind::kSelectInterface;
      // With no interface block there is no setup packet, and the capture record carries none.
      if (urb.interfaces.empty()) {
        request.text = "select-interface none";
        return;
      }
      const auto& block = urb.interfaces.front();
      info.value = block.alternate_setting;
      info.index = block.interface_number;
      request.setup = Setup(0x01, kSetInterface, info.value, info.index, 0);
      request.text =
          Format("select-interface if=%u alt=%u", block.interface_number, block.alternate_setting);
      return;
    }
    case UrbFunction::kVendorDevice: {
      info.kind = RequestKind::kVendor;
      info.request = urb.request;
      info.value = urb.value;
      info.index = urb.index;
      request.in = (urb.transfer_flags & usbstack::kTransferDirectionIn) != 0;
      // bmRequestType is 0xC0 for a vendor device read and 0x40 for a write.
      request.setup = Setup(request.in ? 0xC0 : 0x40, urb.request, urb.value, urb.index, length);
      const VendorRequests::Setup setup{urb.request, urb.value, urb.index, request.in};
      request.text = vendor_.Describe(
          setup,
          std::span<const std::uint8_t>(urb.transfer_buffer, urb.transfer_buffer ? length : 0));
      return;
    }
    case UrbFunction::kGetStatusFromEndpoint:
      info.kind = RequestKind::kGetStatus;
      info.index = urb.index;
      request.in = true;
      // bmRequestType 0x82 is a standard GET_STATUS addressed to an endpoint; wIndex holds the
      // endpoint address.
      request.setup = Setup(0x82, kGetStatus, 0, urb.index, length);
      request.text = Format("get-status ep=0x%02X", urb.index);
      return;
    default:
      break;
  }
  // Requests on a pipe.
  const auto pipe = configuration_.FindPipe(urb.pipe_handle);
  std::optional<std::uint8_t> endpoint;
  if (pipe) {
    request.pipe = pipe->endpoint;
    endpoint = pipe->endpoint.address;
    info.endpoint = pipe->endpoint.address;
    request.in = pipe->endpoint.IsIn();
  }
  switch (urb.header.function) {
    case UrbFunction::kAbortPipe:
      info.kind = RequestKind::kAbortPipe;
      // The abort never appears on the wire, so it is kept out of the capture.
      request.captured = false;  // the host side only
      request.text = "abort-pipe " + Endpoint(endpoint);
      return;
    case UrbFunction::kSyncResetPipeAndClearStall:
      info.kind = RequestKind::kResetPipe;
      // Feature selector 0 in CLEAR_FEATURE is the endpoint-halt feature; wIndex is the endpoint
      // address.
      request.setup = Setup(0x02, kClearFeature, 0, info.endpoint, 0);
      request.text = "reset-pipe " + Endpoint(endpoint);
      return;
    case UrbFunction::kIsochTransfer: {
      info.kind = RequestKind::kIsochronous;
      // The iso trace adds the endpoint's bytes per interval, written as "x" followed by the
      // number, when the pipe is known.
      const std::string size = pipe ? Format("x%u", pipe->endpoint.BytesPerInterval()) : "";
      request.text =
          "iso " + Endpoint(endpoint) + Format(" packets=%zu", urb.iso_packets.size()) + size;
      return;
    }
    case UrbFunction::kBulkOrInterruptTransfer: {
      info.kind = RequestKind::kBulkOrInterrupt;
      const bool interrupt = pipe && pipe->endpoint.type == PipeType::kInterrupt;
      request.text = std::string(interrupt ? "intr" : "bulk") + (request.in ? ".in " : ".out ") +
                     Endpoint(endpoint) + Format(" len=%u", length);
      return;
    }
    default:
      request.captured = false;
      request.text = Format("urb function=0x%04X", static_cast<unsigned>(urb.header.function));
  }
}

NTSTATUS VirtualBridge::Serve(Request request, const std::optional<FaultRule>& rule) {
  // Without a fault rule the request runs synchronously and its IRP completes before CallDriver
  // returns.
  if (!rule) {
    const Outcome outcome = Execute(request);
    return Complete(request, outcome);
  }
  if (rule->action == FaultAction::kFail) {
    // A fail rule completes the request with the rule's statuses without running it, so no model
    // sees it.
    return Complete(request, Outcome{rule->status, rule->usbd_status, "", false});
  }
  // Hanging and delayed requests wait on the bus, on the default pipe.
  auto shared = std::make_shared<Request>(std::move(request));
  auto outcome = std::make_shared<Outcome>();
  BusScheduler::Work work;
  work.irp = shared->irp;
  if (rule->action == FaultAction::kDelay) work.due = Clock::Now() + rule->delay;
  work.step = [this, shared, outcome](std::int64_t) {
    *outcome = Execute(*shared);
    return BusScheduler::Step{std::nullopt, outcome->status};
  };
  work.finish = [this, shared, outcome](NTSTATUS status) {
    // If the step never ran (the work was cancelled or the device removed first), the outcome is
    // built from the completion status.
    if (!outcome->done) *outcome = Outcome{status, UsbdStatusFor(status), "", false};
    Record(*shared, *outcome);
  };
  return Queue(std::move(work));
}

NTSTATUS VirtualBridge::Queue(BusScheduler::Work work) {
  // The endpoint is read before the work is moved into the scheduler.
  const std::uint8_t endpoint = work.endpoint;
  scheduler_.Submit(std::move(work));
  // A request that raced the device going away must not wait for ever: either the unplug
  // found it on the bus, or the device is seen gone here.
  if (const auto gone = GoneStatus()) scheduler_.CompleteEndpoint(endpoint, *gone);
  // The caller always sees STATUS_PENDING, even when the gone check above has just completed the
  // work.
  return STATUS_PENDING;
}

VirtualBridge::Outcome VirtualBridge::Execute(Request& request) {
  Outcome outcome;
  switch (request.info.kind) {
    case RequestKind::kGetDescriptor:
      outcome = GetDescriptor(*request.urb);
      break;
    case RequestKind::kSelectConfiguration:
      outcome = SelectConfiguration(*request.urb);
      break;
    case RequestKind::kSelectInterface:
      outcome = SelectInterface(*request.urb);
      break;
    case RequestKind::kVendor:
      outcome = Vendor(*request.urb);
      break;
    case RequestKind::kGetStatus:
      outcome = GetStatus(*request.urb);
      break;
    case RequestKind::kAbortPipe:
      outcome = AbortPipe(*request.urb);
      break;
    case RequestKind::kResetPipe:
      outcome = ResetPipe(*request.urb);
      break;
    case RequestKind::kPortStatus:
      outcome = PortStatusRequest(*request.irp);
      break;
    case RequestKind::kPortReset:
      outcome = PortReset();
      break;
    default:
      outcome =
          Outcome{STATUS_INVALID_PARAMETER, usbstack::kUsbdStatusInvalidUrbFunction, "", false};
  }
  // done is set for every kind, errors and stalls included, so a queued request keeps the result
  // it produced rather than one derived from the scheduler's status.
  outcome.done = true;
  return outcome;
}

VirtualBridge::Outcome VirtualBridge::Stall(std::string result) {
  return Outcome{STATUS_UNSUCCESSFUL, usbstack::kUsbdStatusStallPid, std::move(result), false};
}

VirtualBridge::Outcome VirtualBridge::Invalid(std::int32_t usbd_status) {
  return Outcome{STATUS_INVALID_PARAMETER, usbd_status, "", false};
}

VirtualBridge::Outcome VirtualBridge::GetDescriptor(Urb& urb) {
  std::span<const std::uint8_t> descriptor;
  switch (urb.descriptor_type) {
    case usbstack::kDescriptorDevice:
      descriptor = descriptors_.Device();
      break;
    case usbstack::kDescriptorConfiguration:
      descriptor = descriptors_.Configuration(urb.descriptor_index);
      break;
    case usbstack::kDescriptorString:
      descriptor = descriptors_.String(urb.descriptor_index);
      break;
    default:
      break;
  }
  // A descriptor type this device does not serve, or an index with no descriptor, stalls.
  if (descriptor.empty()) return Stall();
  if (urb.transfer_buffer == nullptr && urb.transfer_buffer_length > 0) {
    return Invalid(usbstack::kUsbdStatusInvalidParameter);
  }
  // A shorter buffer gets the first bytes, as a device answers a shorter wLength.
  const auto count = static_cast<std::uint32_t>(
      std::min<std::size_t>(urb.transfer_buffer_length, descriptor.size()));
  std::copy_n(descriptor.begin(), count, urb.transfer_buffer);
  // With an 18-byte device descriptor and a 64-byte buffer, 18 bytes are copied and the trace adds
  // "-> 18". An exact or shorter buffer adds nothing.
  const std::string result = count == urb.transfer_buffer_length ? "" : Format("-> %u", count);
  urb.transfer_buffer_length = count;
  return Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, result, false};
}

VirtualBridge::Outcome VirtualBridge::SelectConfiguration(Urb& urb) {
  std::uint8_t value = 0;
  if (urb.configuration_descriptor != nullptr) {
    const auto header = usbstack::ConfigurationDescriptor::Parse(
        std::span(urb.configuration_descriptor, usbstack::kConfigurationDescriptorLength));
    if (!header) return Invalid(usbstack::kUsbdStatusInvalidParameter);
    value = header->configuration_value;
  }
  std::vector<std::uint8_t> closed;
  // Endpoints that the new configuration closes are cancelled even when the selection fails,
  // because CloseEndpoints runs before the status is checked.
  const std::int32_t status =
      configuration_.SelectConfiguration(value, urb.interfaces, urb.configuration_handle, closed);
  CloseEndpoints(closed);
  if (status != usbstack::kUsbdStatusSuccess) return Invalid(status);
  return Outcome{};
}

VirtualBridge::Outcome VirtualBridge::SelectInterface(Urb& urb) {
  if (urb.interfaces.size() != 1) return Invalid(usbstack::kUsbdStatusInvalidParameter);
  usbstack::InterfaceInformation& block = urb.interfaces.front();
  // The URB must be exactly its 32-byte header plus the single interface block.
  if (urb.header.length != kSelectInterfaceUrbHeader + block.length) {
    return Invalid(usbstack::kUsbdStatusInvalidParameter);
  }
  std::vector<std::uint8_t> closed;
  const std::int32_t status =
      configuration_.SelectInterface(urb.configuration_handle, block, closed);
  CloseEndpoints(closed);
  if (status != usbstack::kUsbdStatusSuccess) return Invalid(status);
  return Outcome{};
}

VirtualBridge::Outcome VirtualBridge::Vendor(Urb& urb) {
  // A vendor URB must have the stack's exact length, no reserved bits set, and a buffer whenever
  // it claims data.
  if (urb.header.length != kVendorUrbLength || urb.reserved_bits != 0 ||
      (urb.transfer_buffer == nullptr && urb.transfer_buffer_length > 0)) {
    return Invalid(usbstack::kUsbdStatusInvalidParameter);
  }
  const bool in = (urb.transfer_flags & usbstack::kTransferDirectionIn) != 0;
  const VendorRequests::Outcome outcome =
      vendor_.Execute(VendorRequests::Setup{urb.request, urb.value, urb.index, in},
                      std::span(urb.transfer_buffer, urb.transfer_buffer_length));
  if (outcome.stalled) {
    // A stall reports no bytes transferred and passes the vendor result (such as "nak") to the
    // trace.
    urb.transfer_buffer_length = 0;
    return Stall(outcome.result);
  }
  urb.transfer_buffer_length = static_cast<std::uint32_t>(outcome.length);
  return Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, outcome.result, false};
}

VirtualBridge::Outcome VirtualBridge::GetStatus(Urb& urb) {
  if (urb.transfer_buffer == nullptr || urb.transfer_buffer_length < 2) {
    return Invalid(usbstack::kUsbdStatusInvalidParameter);
  }
  // wIndex names an endpoint by its address; an endpoint the device does not have stalls.
  const auto endpoint = static_cast<std::uint8_t>(urb.index & 0xFF);
  if (!configuration_.HasEndpoint(endpoint)) return Stall();
  // The two status bytes are little-endian, with bit 0 set while the endpoint is halted: "->
  // 0x0001".
  const std::uint16_t halted = configuration_.IsHalted(endpoint) ? 1 : 0;
  urb.transfer_buffer[0] = static_cast<std::uint8_t>(halted);
  urb.transfer_buffer[1] = 0;
  urb.transfer_buffer_length = 2;
  return Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, Format("-> 0x%04X", halted), false};
}

VirtualBridge::Outcome VirtualBridge::AbortPipe(Urb& urb) {
  const auto pipe = configuration_.FindPipe(urb.pipe_handle);
  if (!pipe) return Invalid(usbstack::kUsbdStatusInvalidPipeHandle);
  // Work queued on the pipe completes as cancelled; the abort request itself succeeds.
  scheduler_.CompleteEndpoint(pipe->endpoint.address, STATUS_CANCELLED);
  return Outcome{};
}

VirtualBridge::Outcome VirtualBridge::ResetPipe(Urb& urb) {
  const auto pipe = configuration_.FindPipe(urb.pipe_handle);
  if (!pipe) return Invalid(usbstack::kUsbdStatusInvalidPipeHandle);
  // Only the halt is cleared. Work already queued on the endpoint stays queued.
  configuration_.SetHalted(pipe->endpoint.address, false);
  return Outcome{};
}

VirtualBridge::Outcome VirtualBridge::PortStatusRequest(Irp& irp) {
  if (irp.port_status() == nullptr) return Invalid(usbstack::kUsbdStatusInvalidParameter);
  const std::uint32_t bits = PortStatus();
  *irp.port_status() = bits;
  return Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, Format("-> 0x%X", bits), false};
}

VirtualBridge::Outcome VirtualBridge::PortReset() {
  {
    std::lock_guard guard(state_mutex_);
    // A reset on a port with no device connected (after Unplug, for example) stalls. Otherwise the
    // port becomes enabled.
    if ((port_status_ & usbstack::kUsbdPortConnected) == 0) return Stall();
    port_status_ |= usbstack::kUsbdPortEnabled;
  }
  // The reset clears the device's endpoint halts; the stack restores its configuration.
  configuration_.ClearHalts();
  return Outcome{};
}

void VirtualBridge::CloseEndpoints(const std::vector<std::uint8_t>& endpoints) {
  for (const std::uint8_t endpoint : endpoints) {
    // Queued transfers on each closed endpoint complete as cancelled.
    scheduler_.CompleteEndpoint(endpoint, STATUS_CANCELLED);
  }
}

bool VirtualBridge::IsochronousLayoutValid(const Urb& urb, const EndpointLayout& endpoint) const {
  const std::size_t packets = urb.iso_packets.size();
  // At high speed the packet count must be a multiple of 8 and at most 1024. At full speed it may
  // be anything up to 255. Zero is rejected below in either case.
  const bool count_valid = board_.speed == BusSpeed::kHigh
                               ? packets % kMicroframesPerFrame == 0 && packets <= kMaxIsoPackets
                               : packets <= kMaxFullSpeedIsoPackets;
  // Only isochronous IN endpoints with a non-zero interval size are served, and the transfer must
  // start as soon as possible. With 8 packets, the header length must be 248.
  if (endpoint.type != PipeType::kIsochronous || !endpoint.IsIn() ||
      endpoint.BytesPerInterval() == 0 || packets == 0 || !count_valid ||
      urb.header.length != IsochronousUrbLength(packets) || urb.transfer_buffer == nullptr ||
      (urb.transfer_flags & usbstack::kStartIsoTransferAsap) == 0) {
    return false;
  }
  // Each packet's offset must lie strictly below the next packet's offset, or, for the last
  // packet, below the buffer length. Every packet therefore has at least one byte of room.
  for (std::size_t k = 0; k < packets; ++k) {
    const std::uint32_t end =
        k + 1 < packets ? urb.iso_packets[k + 1].offset : urb.transfer_buffer_length;
    if (urb.iso_packets[k].offset >= end) return false;
  }
  return true;
}

NTSTATUS VirtualBridge::SubmitStream(Request request, const std::optional<FaultRule>& rule) {
  Urb& urb = *request.urb;
  const bool isochronous = request.info.kind == RequestKind::kIsochronous;
  // The stream transfer is traced at submission. Record later adds a line only for a failure or a
  // result text.
  trace_.Add(request.text);
  CaptureSubmission(request);
  if (!request.pipe) return Complete(request, Invalid(usbstack::kUsbdStatusInvalidPipeHandle));
  const EndpointLayout endpoint = *request.pipe;
  const bool valid =
      isochronous ? IsochronousLayoutValid(urb, endpoint)
                  : endpoint.type != PipeType::kIsochronous && endpoint.BytesPerInterval() > 0 &&
                        urb.header.length == kBulkUrbLength &&
                        (urb.transfer_buffer != nullptr || urb.transfer_buffer_length == 0);
  if (!valid) return Complete(request, Invalid(usbstack::kUsbdStatusInvalidParameter));

  const std::int64_t now = Clock::Now();
  // Only a delay rule moves the start time. A fail rule lets the transfer reach the bus and fails
  // it there.
  const std::int64_t delay = rule && rule->action == FaultAction::kDelay ? rule->delay : 0;
  const std::optional<FaultRule> failure =
      rule && rule->action == FaultAction::kFail ? rule : std::nullopt;
  auto shared = std::make_shared<Request>(std::move(request));
  auto outcome = std::make_shared<Outcome>();
  // The length is read at submission, because completion later rewrites transfer_buffer_length.
  const std::uint32_t length = urb.transfer_buffer_length;
  const std::uint8_t address = endpoint.address;

  // What happens on the bus when the transfer's time has come; errors halt the endpoint.
  auto fail_on_bus = [this, &urb, address, failure, outcome](std::int64_t now_on_bus) {
    // A failed transfer still occupies its bus time, then reports nothing transferred. A fail rule
    // halts the endpoint; an endpoint already halted fails with the halted status.
    streams_.Occupy(address, now_on_bus);
    ClearTransfer(urb);
    if (failure) {
      configuration_.SetHalted(address, true);
      *outcome = Outcome{failure->status, failure->usbd_status, "", true};
    } else {
      *outcome = Outcome{STATUS_UNSUCCESSFUL, usbstack::kUsbdStatusEndpointHalted, "", true};
    }
    return BusScheduler::Step{std::nullopt, outcome->status};
  };

  BusScheduler::Work work;
  work.irp = shared->irp;
  work.endpoint = address;
  if (isochronous) {
    const std::size_t packets = urb.iso_packets.size();
    // The frames are reserved now, so transfers queued on the same endpoint get consecutive
    // frames. The step runs once all packets' frames have passed: 8 packets starting at S are due
    // at S plus 8 frame periods.
    const std::int64_t start = streams_.ReserveFrames(address, packets, now + delay);
    work.due = start + static_cast<std::int64_t>(packets) * streams_.FramePeriod();
    work.step = [this, &urb, endpoint, length, start, outcome, fail_on_bus,
                 faults = faults_.TakeIsoPacketFaults(address),
                 failed = failure.has_value()](std::int64_t now_on_bus) {
      // A halt is checked when the transfer's time comes, so a halt set after submission also
      // fails it.
      if (failed || configuration_.IsHalted(endpoint.address)) return fail_on_bus(now_on_bus);
      *outcome = FillIsochronous(urb, endpoint, length, start, faults);
      return BusScheduler::Step{std::nullopt, outcome->status};
    };
  } else {
    work.due = streams_.FirstService(address, now + delay);
    work.step = [this, &urb, endpoint, length, outcome, fail_on_bus, failed = failure.has_value(),
                 filled = std::uint32_t{0}](std::int64_t now_on_bus) mutable {
      if (failed || configuration_.IsHalted(endpoint.address)) return fail_on_bus(now_on_bus);
      if (!endpoint.IsIn()) {
        // An OUT transfer hands over its whole buffer in a single service.
        streams_.Send(endpoint.address, now_on_bus, std::span(urb.transfer_buffer, length));
        *outcome = Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, "", true};
        return BusScheduler::Step{std::nullopt, STATUS_SUCCESS};
      }
      const std::size_t received = streams_.Receive(
          endpoint.address, now_on_bus, std::span(urb.transfer_buffer + filled, length - filled));
      filled += static_cast<std::uint32_t>(received);
      // The transfer ends when the buffer is full or a short packet arrives.
      if (filled == length || received % endpoint.BytesPerInterval() != 0) {
        urb.transfer_buffer_length = filled;
        *outcome = Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, "", true};
        return BusScheduler::Step{std::nullopt, STATUS_SUCCESS};
      }
      const std::int64_t again = received == 0 ? now_on_bus + streams_.PollPeriod(endpoint)
                                               : streams_.NextService(endpoint.address);
      return BusScheduler::Step{again, STATUS_SUCCESS};
    };
  }
  // A hang rule removes the due time, so the transfer waits until its endpoint is completed by an
  // abort, an unplug or teardown.
  if (rule && rule->action == FaultAction::kHang) work.due.reset();
  work.finish = [this, shared, outcome](NTSTATUS status) {
    if (!outcome->done) {
      // Cancelled, aborted or the device went away: nothing was transferred.
      *outcome = Outcome{status, UsbdStatusFor(status), "", false};
      // The lengths are zeroed only when the step never finished, so a completed transfer keeps
      // what it moved.
      ClearTransfer(*shared->urb);
    }
    Record(*shared, *outcome);
  };
  return Queue(std::move(work));
}

VirtualBridge::Outcome VirtualBridge::FillIsochronous(Urb& urb, const EndpointLayout& endpoint,
                                                      std::uint32_t buffer_length,
                                                      std::int64_t start,
                                                      const std::vector<IsoPacketFault>& faults) {
  const std::size_t packets = urb.iso_packets.size();
  std::uint32_t total = 0;
  std::uint32_t errors = 0;
  std::string failed;
  for (std::size_t k = 0; k < packets; ++k) {
    usbstack::IsoPacketDescriptor& packet = urb.iso_packets[k];
    // Faults are matched by packet index. A faulted packet gets no data, carries the fault's
    // status and is counted in the error count.
    const auto fault = std::find_if(faults.begin(), faults.end(),
                                    [&](const IsoPacketFault& f) { return f.packet == k; });
    if (fault != faults.end()) {
      packet.length = 0;
      packet.status = fault->usbd_status;
      ++errors;
      failed += Format("%s%zu:0x%08X", failed.empty() ? "" : " ", k,
                       static_cast<unsigned>(fault->usbd_status));
      continue;
    }
    const std::uint32_t end = k + 1 < packets ? urb.iso_packets[k + 1].offset : buffer_length;
    // A packet gets at most one interval's worth of bytes and never more than the distance to the
    // next packet's offset.
    const std::uint32_t room =
        std::min<std::uint32_t>(endpoint.BytesPerInterval(), end - packet.offset);
    // Each packet is filled with the stream as it stood in its own frame, k frame periods after
    // the reserved start.
    const std::int64_t time = start + static_cast<std::int64_t>(k) * streams_.FramePeriod();
    packet.length = static_cast<std::uint32_t>(streams_.FillPacket(
        endpoint.address, time, std::span(urb.transfer_buffer + packet.offset, room)));
    packet.status = usbstack::kUsbdStatusSuccess;
    total += packet.length;
  }
  // As a host controller reports it: the bytes received, the packets that failed, the frame.
  urb.transfer_buffer_length = total;
  urb.error_count = errors;
  urb.start_frame = streams_.FrameNumber(start);
  const std::string result = failed.empty() ? "" : "errors=[" + failed + "]";
  // The transfer fails only when every packet failed. With faults on packets 2 and 5 out of 8 it
  // succeeds, and the trace shows errors=[2:… 5:…].
  if (errors == packets) {
    return Outcome{STATUS_UNSUCCESSFUL, usbstack::kUsbdStatusIsochRequestFailed, result, true};
  }
  return Outcome{STATUS_SUCCESS, usbstack::kUsbdStatusSuccess, result, true};
}

NTSTATUS VirtualBridge::Complete(Request& request, const Outcome& outcome) {
  // The record is written before the IRP completes, so the URB's header status is already set when
  // the caller sees the completion.
  Record(request, outcome);
  request.irp->Complete(outcome.status);
  return outcome.status;
}

void VirtualBridge::Record(Request& request, const Outcome& outcome) {
  if (request.urb != nullptr) request.urb->header.status = outcome.usbd_status;
  // Stream transfers were traced when submitted; their completion shows only when it failed.
  const bool stream = request.info.IsStream();
  // Control requests are always traced on completion. Stream transfers are traced only when they
  // fail or carry a result such as packet errors.
  if (!stream || !NT_SUCCESS(outcome.status) || !outcome.result.empty()) {
    std::string line = request.text;
    if (!outcome.result.empty()) line += " " + outcome.result;
    if (!NT_SUCCESS(outcome.status)) line += " -> " + NtStatusName(outcome.status);
    trace_.Add(std::move(line));
  }
  CaptureCompletion(request, outcome);
}

namespace {

UsbmonPcapWriter::TransferType TransferTypeOf(const RequestInfo& info,
                                              const std::optional<EndpointLayout>& pipe) {
  if (info.kind == RequestKind::kIsochronous) return UsbmonPcapWriter::TransferType::kIsochronous;
  // Every request that is neither isochronous nor bulk/interrupt is captured as a control transfer
  // on endpoint 0.
  if (info.kind != RequestKind::kBulkOrInterrupt) return UsbmonPcapWriter::TransferType::kControl;
  return pipe && pipe->type == PipeType::kInterrupt ? UsbmonPcapWriter::TransferType::kInterrupt
                                                    : UsbmonPcapWriter::TransferType::kBulk;
}

}  // namespace

void VirtualBridge::CaptureSubmission(const Request& request) {
  if (!request.captured || !capture_.IsOpen()) return;
  // captured is set only for requests described from a URB, so urb is non-null here.
  const Urb& urb = *request.urb;
  UsbmonPcapWriter::Record record;
  // The IRP's address serves as the record ID, which pairs each submission with its completion
  // record.
  record.id = reinterpret_cast<std::uintptr_t>(request.irp);
  record.type = 'S';
  record.transfer = TransferTypeOf(request.info, request.pipe);
  // Stream records carry the pipe's endpoint address. Control requests use endpoint 0 with the
  // direction bit, 0x80 for IN.
  record.endpoint = request.info.IsStream() ? request.info.endpoint
                                            : static_cast<std::uint8_t>(request.in ? 0x80 : 0x00);
  record.time = Clock::Now();
  record.status = UsbmonPcapWriter::kInProgress;
  record.length = urb.transfer_buffer_length;
  if (request.setup) record.setup = request.setup->data();
  // Only OUT data is recorded at submission; IN data is recorded with the completion.
  if (!request.in && urb.transfer_buffer != nullptr) {
    record.data = std::span(urb.transfer_buffer, urb.transfer_buffer_length);
  }
  std::vector<UsbmonPcapWriter::IsoDescriptor> iso;
  for (std::size_t k = 0; k < urb.iso_packets.size(); ++k) {
    const std::uint32_t end =
        k + 1 < urb.iso_packets.size() ? urb.iso_packets[k + 1].offset : urb.transfer_buffer_length;
    iso.push_back({UsbmonPcapWriter::ErrnoForUsbd(usbstack::kUsbdStatusIsoNotAccessedByHw),
                   urb.iso_packets[k].offset, end - urb.iso_packets[k].offset});
  }
  record.iso = iso;
  if (request.pipe) record.interval = request.pipe->interval;
  capture_.Write(record);
}

void VirtualBridge::CaptureCompletion(const Request& request, const Outcome& outcome) {
  if (!request.captured || !capture_.IsOpen()) return;
  const Urb& urb = *request.urb;
  UsbmonPcapWriter::Record record;
  record.id = reinterpret_cast<std::uintptr_t>(request.irp);
  record.type = 'C';
  record.transfer = TransferTypeOf(request.info, request.pipe);
  record.endpoint = request.info.IsStream() ? request.info.endpoint
                                            : static_cast<std::uint8_t>(request.in ? 0x80 : 0x00);
  record.time = Clock::Now();
  record.status = UsbmonPcapWriter::ErrnoFor(outcome.status);
  // A request that failed without ever running reports no bytes. A failure on the bus has already
  // been zeroed by ClearTransfer.
  record.length = NT_SUCCESS(outcome.status) || outcome.done ? urb.transfer_buffer_length : 0;
  std::vector<UsbmonPcapWriter::IsoDescriptor> iso;
  std::uint32_t extent = record.length;
  if (request.info.kind == RequestKind::kIsochronous) {
    // The data of an isochronous IN transfer spans up to the end of its last packet.
    extent = 0;
    for (const auto& packet : urb.iso_packets) {
      iso.push_back({UsbmonPcapWriter::ErrnoForUsbd(packet.status), packet.offset, packet.length});
      // Packets fill from their own offsets, leaving gaps. Packets at 0 and 1024 carrying 100 and
      // 200 bytes give an extent of 1224, although the length reported is 300.
      if (packet.length > 0) extent = std::max(extent, packet.offset + packet.length);
    }
    record.error_count = static_cast<std::int32_t>(urb.error_count);
    record.start_frame = static_cast<std::int32_t>(urb.start_frame);
  }
  record.iso = iso;
  // IN data is captured up to the extent, which for isochronous transfers includes the gaps
  // between packets.
  if (request.in && urb.transfer_buffer != nullptr) {
    record.data = std::span(urb.transfer_buffer, extent);
  }
  if (request.pipe) record.interval = request.pipe->interval;
  capture_.Write(record);
}

}  // namespace tvb::sim
