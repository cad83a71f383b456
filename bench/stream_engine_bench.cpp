// The stream engine's data path. (b) The transport-stream sink filling 60,160-byte buffers
// from the 80 packets of a high-speed isochronous transfer, against memcpy of the same bytes
// into the same buffers (target: at least 0.8 of memcpy's throughput, a time ratio of at most
// 1.25). (c) Driver-side CPU per second of NTSC video: a video engine with its parser fed
// 720x480 UYVY frames in 3072-byte isochronous packets by a device thread; the process CPU
// minus the device thread's, per second of stream at 29.97 frames per second.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/ratio_report.h"
#include "platform/kernel/nt_status.h"
#include "platform/usbstack/irp.h"
#include "platform/usbstack/lower_device.h"
#include "sim/virtual_bridge.h"
#include "streaming/stream_engine.h"
#include "streaming/transport_stream_sink.h"
#include "tests/streaming/bt656_stream_builder.h"
#include "usb/control_channel.h"
#include "usb/strap_configuration.h"
#include "usb/usb_transport.h"

namespace tvb::bench {
namespace {

// A pin that hands out the same buffer again and again and counts the completions.
class LoopingPin : public FramePin {
 public:
  LoopingPin(PinKind kind, std::uint32_t extent) : kind_(kind), storage_(extent) {
    frame_.Data = storage_.data();
    frame_.FrameExtent = extent;
    frame_.OffsetOutData = storage_.data();
    frame_.OffsetOutCount = extent;
  }
  PinKind GetPinKind() const override { return kind_; }
  FrameBuffer* AcquireFrame() override { return &frame_; }
  void CompleteFrame(std::uint32_t) override { completed_.fetch_add(1); }
  std::uint32_t GetLineStride() const override { return 1440; }
  std::uint32_t GetLineBytes() const override { return 1440; }
  std::uint32_t GetHeight() const override { return 480; }
  bool IsSingleField() const override { return false; }
  std::uint64_t completed() const { return completed_.load(); }

 private:
  PinKind kind_;
  std::vector<std::uint8_t> storage_;
  FrameBuffer frame_;
  std::atomic<std::uint64_t> completed_{0};
};

// ---------------------------------------------------------------------------------------------
// (b) Transport-stream sink

constexpr std::size_t kTsPacketBytes = 940;  // five 188-byte packets per microframe
constexpr std::size_t kTsPackets = 80;
constexpr std::uint32_t kTsBufferBytes = 60160;
// Several transfers, so that the source does not sit in the first-level cache.
constexpr std::size_t kTsTransfers = 16;

std::vector<std::uint8_t> TsPayload() {
  std::vector<std::uint8_t> payload(kTsTransfers * kTsPackets * kTsPacketBytes);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
  return payload;
}

void BM_MemcpyTransportStream(benchmark::State& state) {
  const std::vector<std::uint8_t> payload = TsPayload();
  std::vector<std::uint8_t> buffer(kTsBufferBytes);
  std::size_t position = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < payload.size(); at += kTsPacketBytes) {
      std::size_t left = kTsPacketBytes;
      const std::uint8_t* from = payload.data() + at;
      while (left != 0) {
        const std::size_t take = std::min(left, buffer.size() - position);
        std::memcpy(buffer.data() + position, from, take);
        position += take;
        from += take;
        left -= take;
        if (position == buffer.size()) position = 0;
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_MemcpyTransportStream);

// One batch per transfer, as the engine's worker delivers them.
void BM_TransportStreamSink(benchmark::State& state) {
  const std::vector<std::uint8_t> payload = TsPayload();
  LoopingPin pin(PinKind::kTs1, kTsBufferBytes);
  TransportStreamSink sink;
  sink.AttachPin(&pin);
  const std::size_t transfer_bytes = kTsPackets * kTsPacketBytes;
  for (auto _ : state) {
    for (std::size_t transfer = 0; transfer < payload.size(); transfer += transfer_bytes) {
      BufferFillSink::Batch batch(sink);
      for (std::size_t at = 0; at < transfer_bytes; at += kTsPacketBytes) {
        batch.Deliver(std::span(payload).subspan(transfer + at, kTsPacketBytes));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(payload.size()));
}
BENCHMARK(BM_TransportStreamSink);

// ---------------------------------------------------------------------------------------------
// (c) Engine and parser on a real-time NTSC stream

constexpr std::uint32_t kIsoPacketBytes = 3072;
constexpr double kFramesPerSecond = 30000.0 / 1001.0;
constexpr std::uint8_t kVideoEntry = 3;
constexpr std::uint8_t kVideoSetting = 3;  // 3 x 1024 bytes per microframe

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One frame of the bridge's BT.656 stream: both fields of 240 active lines of 1440 bytes.
std::vector<std::uint8_t> NtscFrame() {
  Bt656StreamBuilder stream;
  stream.ActiveField(0, 240, 1440).ActiveField(1, 240, 1440);
  return stream.bytes();
}

// Stands in front of the virtual bridge: control requests go to the bridge, isochronous
// transfers to a device thread that fills every packet from the looped stream and completes
// the transfer at once, so that the engine's side is the only limit.
class StreamingDevice : public usbstack::LowerDevice {
 public:
  StreamingDevice(sim::VirtualBridge& bridge, std::vector<std::uint8_t> stream)
      : bridge_(bridge), stream_(std::move(stream)), thread_([this] { Serve(); }) {}
  ~StreamingDevice() override {
    {
      std::lock_guard guard(mutex_);
      ending_ = true;
    }
    ready_.notify_all();
    thread_.join();
  }

  std::uint8_t StackSize() const override { return bridge_.StackSize(); }
  NTSTATUS CallDriver(usbstack::Irp& irp) override {
    usbstack::Urb* urb = irp.urb();
    if (urb != nullptr && urb->header.function == usbstack::UrbFunction::kAbortPipe) {
      CancelQueued();
    }
    if (urb == nullptr || urb->header.function != usbstack::UrbFunction::kIsochTransfer) {
      return bridge_.CallDriver(irp);
    }
    {
      std::lock_guard guard(mutex_);
      if (ending_) return STATUS_DEVICE_NOT_CONNECTED;
      queued_.push_back(&irp);
    }
    ready_.notify_one();
    return STATUS_PENDING;
  }
  void Pause(bool paused) {
    std::lock_guard guard(mutex_);
    paused_ = paused;
    if (!paused_) ready_.notify_all();
  }
  // The device thread's own CPU time so far.
  double CpuSeconds() const { return cpu_seconds_.load(); }

 private:
  void Serve() {
    std::unique_lock guard(mutex_);
    for (;;) {
      ready_.wait(guard, [this] { return ending_ || (!paused_ && !queued_.empty()); });
      if (ending_) break;
      usbstack::Irp* irp = queued_.front();
      queued_.pop_front();
      guard.unlock();
      Fill(*irp->urb());
      irp->Complete(STATUS_SUCCESS);
      cpu_seconds_.store(ThreadCpuSeconds());
      guard.lock();
    }
    guard.unlock();
    CancelQueued();
  }
  // Completes every queued transfer as cancelled, as a pipe abort does.
  void CancelQueued() {
    std::deque<usbstack::Irp*> cancelled;
    {
      std::lock_guard guard(mutex_);
      cancelled.swap(queued_);
    }
    for (usbstack::Irp* irp : cancelled) {
      for (usbstack::IsoPacketDescriptor& packet : irp->urb()->iso_packets) packet.length = 0;
      irp->Complete(STATUS_CANCELLED);
    }
  }
  void Fill(usbstack::Urb& urb) {
    std::uint32_t total = 0;
    for (usbstack::IsoPacketDescriptor& packet : urb.iso_packets) {
      const std::size_t take = std::min<std::size_t>(kIsoPacketBytes, stream_.size() - position_);
      std::memcpy(urb.transfer_buffer + packet.offset, stream_.data() + position_, take);
      packet.length = static_cast<std::uint32_t>(take);
      packet.status = 0;
      position_ = (position_ + take) % stream_.size();
      total += packet.length;
    }
    urb.transfer_buffer_length = total;
  }

  sim::VirtualBridge& bridge_;
  std::vector<std::uint8_t> stream_;
  std::size_t position_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<usbstack::Irp*> queued_;
  bool ending_ = false;
  bool paused_ = true;
  std::atomic<double> cpu_seconds_{0};
  std::thread thread_;
};

void BM_NtscVideoEngineCpu(benchmark::State& state) {
  constexpr std::uint64_t kFrames = 600;  // about 20 seconds of stream
  sim::VirtualBridge bridge;
  StreamingDevice device(bridge, NtscFrame());
  UsbTransport transport(device, 0);
  if (transport.Start() != STATUS_SUCCESS) {
    state.SkipWithError("transport start failed");
    return;
  }
  ControlChannel channel(transport);
  StrapConfiguration strap;
  if (strap.Choose(channel, transport.RevisionWord()) != STATUS_SUCCESS ||
      transport.SelectAlternateSetting(InterfaceEntry{kVideoEntry}, kVideoSetting) !=
          STATUS_SUCCESS) {
    state.SkipWithError("no video interface");
    return;
  }
  double cpu_per_stream_second = 0;
  for (auto _ : state) {
    StreamEngine engine(StreamEngine::kVideo, transport, channel, strap);
    LoopingPin video(PinKind::kVideo, 480 * 1440);
    engine.AttachPin(&video);
    if (engine.Start() != STATUS_SUCCESS) {
      state.SkipWithError("engine start failed");
      return;
    }
    const double device_before = device.CpuSeconds();
    const double process_before = ProcessCpuSeconds();
    const double main_before = ThreadCpuSeconds();
    device.Pause(false);
    while (video.completed() < kFrames) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    device.Pause(true);
    const double driver = (ProcessCpuSeconds() - process_before) -
                          (device.CpuSeconds() - device_before) -
                          (ThreadCpuSeconds() - main_before);
    cpu_per_stream_second = driver / (static_cast<double>(video.completed()) / kFramesPerSecond);
    engine.Stop();
  }
  state.counters["cpu_s_per_stream_s"] = cpu_per_stream_second;
}
BENCHMARK(BM_NtscVideoEngineCpu)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tvb::bench

int main(int argc, char** argv) {
  return tvb::bench::RunWithRatios(argc, argv,
                                   {{"BM_TransportStreamSink", "BM_MemcpyTransportStream"}});
}
