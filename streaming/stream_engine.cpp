// The stream engine: transfer pool, completion path, worker, sinks and the bridge's stream
// registers.
#include "streaming/stream_engine.h"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/kernel/clock.h"

namespace tvb {

using Stream = StrapConfiguration::Stream;
using usbstack::PipeType;

namespace {

// What each kind streams: the interface it takes from the strap record's interface set, the
// size of its pool, its bits in the stream-enable register and, on a high-speed bulk pipe,
// its transfer buffer size.
struct KindRow {
  std::uint8_t kind;
  Stream stream;
  std::uint32_t transfers;
  std::uint32_t enable_bits;
  std::uint32_t high_speed_bulk_buffer;
};

constexpr std::array kKinds = {
    KindRow{StreamEngine::kVideo, Stream::kVideo, 8, 0x08, 512 * 320},
    KindRow{StreamEngine::kAudio, Stream::kAudio, 4, 0x04, 512 * 2},
    KindRow{StreamEngine::kHancAudio, Stream::kAncillary, 4, 0x20, 512 * 320},
    KindRow{StreamEngine::kVbi, Stream::kVbi, 2, 0x10, 512 * 320},
    KindRow{StreamEngine::kAncillary, Stream::kAncillary, 2, 0x20, 512 * 320},
    KindRow{StreamEngine::kTs1, Stream::kTs1, 8, 0x01, 512 * 320},
    KindRow{StreamEngine::kTs2, Stream::kTs2, 8, 0x02, 512 * 320},
    // The encoder firmware goes out on the VBI interface's pipe.
    KindRow{StreamEngine::kEncoderFirmware, Stream::kVbi, 2, 0x10, 512 * 8},
};

const KindRow* FindKind(std::uint8_t kind) {
  const auto row = std::find_if(kKinds.begin(), kKinds.end(),
                                [kind](const KindRow& r) { return r.kind == kind; });
  return row == kKinds.end() ? nullptr : &*row;
}

// Transfer layouts. High-speed isochronous transfers carry 80 (micro)frames' packets, others
// 2; full-speed bulk transfers four 64-byte packets.
constexpr std::uint32_t kHighSpeedPackets = 80;
constexpr std::uint32_t kFullSpeedPackets = 2;
constexpr std::uint32_t kFullSpeedBulkBuffer = 4 * 64;
// URB sizes in the stack's layout: the isochronous header and 12 bytes per packet; a bulk
// request block.
constexpr std::uint32_t kIsochUrbHeader = 152;
constexpr std::uint32_t kIsochPacketDescriptor = 12;
constexpr std::uint32_t kBulkUrbSize = 128;

// The set-up registers each kind writes when it starts on a high-speed bridge, in order.
// A full-speed bridge gets the single step kFullSpeedSetup whatever the kind.
enum class RegisterOp : std::uint8_t { kSetBits, kWrite };
constexpr std::uint32_t kAnySource = 0xFFFFFFFF;

struct RegisterStep {
  std::uint8_t kind;
  std::uint32_t ts1_source;  // kAnySource, or the TS1 source the step belongs to
  RegisterOp op;
  std::uint16_t address;
  std::uint32_t value;
};

constexpr std::array kHighSpeedSetup = {
    RegisterStep{StreamEngine::kVideo, kAnySource, RegisterOp::kSetBits, 0x04, 0x100},
    RegisterStep{StreamEngine::kVbi, kAnySource, RegisterOp::kSetBits, 0x04, 0x300},
    RegisterStep{StreamEngine::kAncillary, kAnySource, RegisterOp::kSetBits, 0x04, 0x1300},
    RegisterStep{StreamEngine::kHancAudio, kAnySource, RegisterOp::kSetBits, 0x04, 0x9300},
    // TS1 from source 16 (serial input) or 32 (parallel input); other sources need nothing.
    RegisterStep{StreamEngine::kTs1, 16, RegisterOp::kWrite, 0x04, 0x101},
    RegisterStep{StreamEngine::kTs1, 16, RegisterOp::kWrite, 0x08, 0x10},
    RegisterStep{StreamEngine::kTs1, 16, RegisterOp::kWrite, 0x0C, 0x00BC00BC},
    RegisterStep{StreamEngine::kTs1, 32, RegisterOp::kWrite, 0x04, 0x3},
    RegisterStep{StreamEngine::kTs1, 32, RegisterOp::kWrite, 0x08, 0x3BA304},
    RegisterStep{StreamEngine::kTs1, 32, RegisterOp::kWrite, 0x0C, 0x08000800},
    RegisterStep{StreamEngine::kEncoderFirmware, kAnySource, RegisterOp::kWrite,
                 StreamRegisters::kStreamEnable, 0x0500FE00},
    RegisterStep{StreamEngine::kEncoderFirmware, kAnySource, RegisterOp::kWrite,
                 StreamRegisters::kFirmwarePath, 0xFFFDFFFF},
};
constexpr RegisterStep kFullSpeedSetup{0, kAnySource, RegisterOp::kSetBits, 0x04, 0x101};

}  // namespace

StreamEngine::StreamEngine(std::uint8_t kind, UsbTransport& transport, ControlChannel& channel,
                           const StrapConfiguration& strap,
                           std::function<bool()> detected_525_line_input)
    : transport_(transport),
      strap_(strap),
      registers_(channel),
      stack_size_(transport.StackSize()),
      parser_(std::move(detected_525_line_input)),
      kind_(kind) {
  const KindRow* row = FindKind(kind);
  if (row == nullptr || !strap.HasRecord()) return;
  const StrapConfiguration::Record& record = strap.record();
  // A part that switches configurations but lists none has no stream interfaces at all.
  if (record.power_type == 1 && record.configuration_count == 0) return;
  stream_enable_bits_ = row->enable_bits;
  const std::optional<InterfaceEntry> entry = strap.EngineEntry(row->stream, false);
  if (entry) interface_entry_ = static_cast<std::uint8_t>(entry->index);
  // The set that parts switching configurations stream from never carries the second
  // transport stream. A stream whose interface appears only in another configuration gets it
  // from the alternate-setting step before its start.
  const bool second_set = record.power_type == 1 && record.configuration_count >= 2;
  if (!entry && second_set && row->stream == Stream::kTs2) return;
  transfer_count_ = row->transfers;
}

StreamEngine::~StreamEngine() {
  Stop();
}

// ---------------------------------------------------------------------------------------------
// Pins

void StreamEngine::AttachPin(FramePin* pin) {
  if (pin == nullptr) return;
  const PinKind pin_kind = pin->GetPinKind();
  if (pin_kind == PinKind::kTs1 || pin_kind == PinKind::kTs2) {
    transport_stream_ = true;
    transport_stream_sink_.AttachPin(pin);
  } else if (pin_kind == PinKind::kAudio && kind_ == kAudio) {
    raw_audio_sink_.AttachPin(pin);
  } else {
    parser_.AttachPin(pin);
  }
}

// The transport-stream flag stays set until Stop.
void StreamEngine::DetachPin(FramePin* pin) {
  if (pin == nullptr) return;
  const PinKind pin_kind = pin->GetPinKind();
  if (pin_kind == PinKind::kTs1 || pin_kind == PinKind::kTs2) {
    transport_stream_sink_.DetachPin();
  } else if (pin_kind == PinKind::kAudio && kind_ == kAudio) {
    raw_audio_sink_.DetachPin();
  } else {
    parser_.DetachPin(pin);
  }
}

void StreamEngine::MarkGeometryStale(FramePin* pin) {
  parser_.MarkGeometryStale(pin);
}

void StreamEngine::SetInterfaceEntry(std::uint8_t entry) {
  interface_entry_ = entry;
}

// ---------------------------------------------------------------------------------------------
// Configure step

bool StreamEngine::SetTransferLayout(const usbstack::PipeInformation& pipe) {
  const bool high_speed = strap_.HasRecord() && strap_.HighSpeed();
  switch (pipe.pipe_type) {
    case PipeType::kIsochronous: {
      const std::uint32_t packets = high_speed ? kHighSpeedPackets : kFullSpeedPackets;
      layout_ = {packets * pipe.maximum_packet_size, packets};
      urb_size_ = kIsochUrbHeader + kIsochPacketDescriptor * packets;
      bulk_ = false;
      return true;
    }
    case PipeType::kBulk: {
      const KindRow* row = FindKind(kind_);
      const std::uint32_t buffer =
          high_speed && row != nullptr ? row->high_speed_bulk_buffer : kFullSpeedBulkBuffer;
      layout_ = {buffer, 0};
      urb_size_ = kBulkUrbSize;
      bulk_ = true;
      return true;
    }
    case PipeType::kControl:
    case PipeType::kInterrupt:
      break;
  }
  return false;
}

void StreamEngine::WriteKindRegisters() {
  const auto run = [this](const RegisterStep& step) {
    if (step.op == RegisterOp::kSetBits) {
      registers_.SetBits(step.address, step.value);
    } else {
      registers_.Write(step.address, step.value);
    }
  };
  if (!strap_.HasRecord()) return;
  if (!strap_.HighSpeed()) {
    run(kFullSpeedSetup);
    return;
  }
  const std::uint32_t ts1_source = strap_.record().ts1_source;
  for (const RegisterStep& step : kHighSpeedSetup) {
    if (step.kind != kind_) continue;
    if (step.ts1_source != kAnySource && step.ts1_source != ts1_source) continue;
    run(step);
  }
}

// Without a usable pipe no transfer size is known; nothing is written to the bridge then.
NTSTATUS StreamEngine::Configure() {
  const std::optional<usbstack::PipeInformation> pipe =
      transport_.GetPipeInformation(Entry(), kPipeIndex);
  if (!pipe || !SetTransferLayout(*pipe)) return STATUS_UNSUCCESSFUL;
  WriteKindRegisters();
  registers_.SetBits(StreamRegisters::kStreamEnable, stream_enable_bits_);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// Start and stop

NTSTATUS StreamEngine::Start() {
  // A second Start changes nothing: the running pool and the bridge stay as they are.
  if (worker_) return STATUS_UNSUCCESSFUL;
  if (transfer_count_ == 0) return STATUS_UNSUCCESSFUL;
  NTSTATUS status = Configure();
  if (!NT_SUCCESS(status)) return status;

  status = STATUS_SUCCESS;
  for (std::uint32_t i = 0; i < transfer_count_; ++i) {
    Pool::Ptr<StreamTransfer> transfer = StreamTransfer::Create(layout_, stack_size_, *this, i);
    if (!transfer) {
      status = STATUS_INSUFFICIENT_RESOURCES;
      break;
    }
    allocated_.fetch_add(1);
    // From here on the transfer is in the USB stack or on the completed list until Stop.
    Submit(*transfer.release());
  }
  if (allocated_.load() != 0) {
    stop_requested_ = false;
    worker_ = Pool::Make<SystemThread>(kDriverPoolTag, [this] { Worker(); });
    if (worker_) return STATUS_SUCCESS;
    status = STATUS_INSUFFICIENT_RESOURCES;
    stop_requested_ = true;
    ReleaseTransfers();
  }
  // Nothing streams: the bridge's stream goes off again.
  registers_.ClearBits(StreamRegisters::kStreamEnable, stream_enable_bits_);
  return status;
}

void StreamEngine::Stop() {
  if (stop_requested_.exchange(true)) return;
  if (worker_) {
    completed_.Wake();
    worker_->WaitForEnd();
    worker_.reset();
  }
  ReleaseTransfers();
  transport_stream_ = false;
  bulk_ = false;
}

void StreamEngine::ReleaseTransfers() {
  // The abort makes the USB stack complete every queued transfer.
  transport_.AbortPipe(kPipeIndex, Entry());
  constexpr std::int64_t kCollectWaitMs = 500;
  while (allocated_.load() != 0) {
    StreamTransfer* transfer = completed_.Take();
    if (transfer == nullptr) {
      completed_.Wait(Timeout::RelativeMs(kCollectWaitMs));
      continue;
    }
    Free(transfer);
    allocated_.fetch_sub(1);
  }
}

void StreamEngine::Free(StreamTransfer* transfer) {
  Pool::Ptr<StreamTransfer> owned(transfer);
}

// ---------------------------------------------------------------------------------------------
// Transfers

NTSTATUS StreamEngine::Submit(StreamTransfer& transfer) {
  transfer.completed_length = 0;
  StreamTransferContext& context = transfer.context;
  context.irp = transfer.irp.get();
  context.urb = transfer.urb.get();
  context.packet_room = transfer.packets.span();
  context.callback = &StreamEngine::OnComplete;
  context.user_data = &transfer;
  const NTSTATUS status =
      transport_.SubmitStreamTransfer(kPipeIndex, Entry(), transfer.Submitted(), context);
  if (NT_SUCCESS(status)) return status;
  completed_.Put(transfer);
  return STATUS_UNSUCCESSFUL;
}

// The USB completion path, at up to dispatch level: no mutex, no wait.
void StreamEngine::OnComplete(void* user_data, NTSTATUS status, std::uint32_t count,
                              StreamTransferContext*) {
  auto& transfer = *static_cast<StreamTransfer*>(user_data);
  StreamEngine& engine = *transfer.engine;
  const bool delivered = NT_SUCCESS(status) && count != 0;
  transfer.completed_length = delivered ? count : 0;
  if (engine.transport_stream_.load()) {
    if (delivered) {
      engine.ts_errors_ = 0;
    } else {
      engine.ts_errors_.fetch_add(1);
    }
  }
  engine.completed_.Put(transfer);
}

void StreamEngine::Deliver(StreamTransfer& transfer) {
  const bool bulk = bulk_.load();
  BufferFillSink* fill_sink = nullptr;
  if (transport_stream_.load()) {
    fill_sink = &transport_stream_sink_;
  } else if (kind_ == kAudio) {
    fill_sink = &raw_audio_sink_;
  }
  if (fill_sink != nullptr) {
    BufferFillSink::Batch batch(*fill_sink);
    transfer.ForEachChunk(bulk,
                          [&batch](std::span<const std::uint8_t> chunk) { batch.Deliver(chunk); });
    return;
  }
  // The parser keeps its writers' locks across the chunks of the transfer.
  parser_.OpenBatch();
  transfer.ForEachChunk(bulk, [this](std::span<const std::uint8_t> chunk) {
    parser_.Parse(chunk.data(), static_cast<std::uint32_t>(chunk.size()));
  });
  parser_.CloseBatch();
}

// ---------------------------------------------------------------------------------------------
// Worker

void StreamEngine::Worker() {
  if (transport_stream_.load()) {
    transport_stream_sink_.Reset();
    ts_errors_ = 0;
  }
  SystemThread::SetCurrentPriority(kWorkerPriority);
  constexpr std::int64_t kWaitMs = 1000;
  std::uint32_t empty_completions = 0;
  bool leave = false;
  while (!leave && !stop_requested_.load()) {
    while (!stop_requested_.load()) {
      StreamTransfer* transfer = completed_.Take();
      if (transfer == nullptr) break;
      if (transfer->completed_length != 0) {
        empty_completions = 0;
        Deliver(*transfer);
      } else {
        ++empty_completions;
      }
      // A transfer the transport refuses goes back to the list, where Stop finds it.
      if (!NT_SUCCESS(Submit(*transfer))) {
        leave = true;
        break;
      }
      if (empty_completions == kEmptyCompletionCheck) {
        empty_completions = 0;
        if (!NT_SUCCESS(transport_.GetEndpointStatus(kPipeIndex, Entry())) &&
            !NT_SUCCESS(transport_.AbortPipe(kPipeIndex, Entry()))) {
          leave = true;
        }
        break;
      }
    }
    if (leave || stop_requested_.load()) break;
    if (transport_stream_.load() && ts_errors_.load() >= kTsErrorRestart) {
      // Restarts the stream in the bridge.
      registers_.ClearBits(StreamRegisters::kStreamEnable, stream_enable_bits_);
      registers_.SetBits(StreamRegisters::kStreamEnable, stream_enable_bits_);
      ts_errors_ = 0;
    }
    completed_.Wait(Timeout::RelativeMs(kWaitMs));
  }
  registers_.ClearBits(StreamRegisters::kStreamEnable, stream_enable_bits_);
}

// ---------------------------------------------------------------------------------------------
// Encoder firmware

NTSTATUS StreamEngine::TransferEncoderFirmware(std::span<std::uint8_t> image) {
  if (kind_ != kEncoderFirmware) return STATUS_INVALID_DEVICE_REQUEST;
  NTSTATUS status = Configure();
  if (!NT_SUCCESS(status)) return status;
  const std::size_t piece = layout_.buffer_size;
  if (piece == 0) status = STATUS_UNSUCCESSFUL;  // a pipe without bandwidth
  for (std::size_t offset = 0; offset < image.size() && NT_SUCCESS(status); offset += piece) {
    const std::size_t length = std::min(piece, image.size() - offset);
    status = transport_.BulkTransferSync(kPipeIndex, Entry(), image.subspan(offset, length));
  }
  registers_.ClearBits(StreamRegisters::kStreamEnable, stream_enable_bits_);
  return status;
}

}  // namespace tvb
