// libFuzzer entry for property and method requests as an application sends them: the default
// virtual board is plugged and started once per process, its crossbar and analog capture
// filters are opened and a video capture pin is connected; each input is one request to one of
// them through the framework's request entry.
//
// Input: a target byte (bits 0-1: crossbar filter, capture filter, capture pin; bit 2: a method
// rather than a property; bit 3: the node form of the request), a set byte (the crossbar set,
// the dropped-frames set, or 16 bytes of set from the input), the id and the flags (32 bits
// each, little-endian), the node, the data buffer's length (one byte) and contents, and the
// rest after the request header.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "cli/capture_guids.h"
#include "cli/capture_stream.h"
#include "cli/filter_survey.h"
#include "cli/session.h"
#include "platform/kernel/clock.h"
#include "platform/ks/identifier.h"
#include "platform/ks/well_known_guids.h"

namespace {

using tvb::NTSTATUS;
namespace ks = tvb::ks;

// The started device and the objects that take the requests, made once and never torn down:
// at exit the main thread's thread-local lock records are gone before any static destructor
// could unplug the board, while the board's threads still wait on the virtual clock. So the
// process ends without destructors once libFuzzer is done (its findings end it with _Exit and
// their own status before this).
struct Device {
  Device() {
    tvb::Clock::SetMode(tvb::Clock::Mode::kVirtual);
    if (session.Open({.board = "atsc-hybrid", .pcap = "", .air = "", .signal_ts = ""}))
      std::abort();
    const tvb::cli::FilterSurvey survey(session.client(), session.instance_id());
    for (const tvb::cli::SurveyedFilter& filter : survey.filters()) {
      if (filter.links.empty()) continue;
      if (filter.Name() == "crossbar") session.client().OpenFilter(filter.links.front(), &crossbar);
      if (filter.Name() == "analog capture") {
        session.client().OpenFilter(filter.links.front(), &capture);
      }
    }
    if (!crossbar || !capture) std::abort();
    std::vector<ks::PinInfo> pins;
    if (!tvb::NT_SUCCESS(capture->GetPins(&pins))) std::abort();
    for (std::uint32_t id = 0; id < pins.size() && !pin; ++id) {
      if (pins[id].category != tvb::cli::kPinVideoCapture ||
          pins[id].name == tvb::cli::kPinAudioCaptureName || pins[id].data_ranges.empty()) {
        continue;
      }
      std::vector<std::uint8_t> format;
      if (!tvb::NT_SUCCESS(tvb::cli::CaptureStream::Intersect(
              *capture, id, pins[id].data_ranges.front(), &format)) ||
          !tvb::NT_SUCCESS(capture->CreatePin(id, format, &pin))) {
        std::abort();
      }
    }
    if (!pin) std::abort();
  }

  tvb::cli::Session session;
  std::unique_ptr<ks::FilterHandle> crossbar;
  std::unique_ptr<ks::FilterHandle> capture;
  std::unique_ptr<ks::PinHandle> pin;
};

// Reads the input front to back; past its end every byte is 0.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Le32() {
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) value |= std::uint32_t{Byte()} << shift;
    return value;
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    for (std::uint8_t& byte : bytes) byte = Byte();
    return bytes;
  }
  std::vector<std::uint8_t> Rest() { return Bytes(at_ < size_ ? size_ - at_ : 0); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Device* const device = [] {
    auto* made = new Device();
    std::atexit([] { std::_Exit(0); });
    return made;
  }();
  Reader input(data, size);
  const std::uint8_t target = input.Byte();
  const std::uint8_t set_choice = input.Byte();
  ks::Guid set;
  if (set_choice % 3 == 0) {
    set = tvb::cli::kPropsetCrossbar;
  } else if (set_choice % 3 == 1) {
    set = ks::PROPSETID_VIDCAP_DROPPEDFRAMES;
  } else {
    const std::vector<std::uint8_t> bytes = input.Bytes(set.bytes.size());
    std::copy(bytes.begin(), bytes.end(), set.bytes.begin());
  }
  const std::uint32_t id = input.Le32();
  const std::uint32_t flags = input.Le32();
  const std::uint32_t node = input.Le32();
  std::vector<std::uint8_t> request = (target & 0x08) != 0
                                          ? ks::NodeRequestBytes(set, id, flags, node)
                                          : ks::RequestBytes(set, id, flags);
  std::vector<std::uint8_t> buffer = input.Bytes(input.Byte());
  const std::vector<std::uint8_t> tail = input.Rest();
  request.insert(request.end(), tail.begin(), tail.end());

  std::size_t returned = 0;
  NTSTATUS status = tvb::STATUS_SUCCESS;
  const bool method = (target & 0x04) != 0;
  switch (target & 0x03) {
    case 0:
    case 1: {
      ks::FilterHandle& filter = (target & 0x03) == 0 ? *device->crossbar : *device->capture;
      status = method ? filter.Method(request, buffer, &returned)
                      : filter.Property(request, buffer, &returned);
      break;
    }
    default:
      status = device->pin->Property(request, buffer, &returned);
      break;
  }
  // A request that succeeded with more bytes than the buffer holds hands the caller bytes that
  // are not there (a failed one reports the size it needs).
  if (tvb::NT_SUCCESS(status) && returned > buffer.size()) std::abort();
  return 0;
}
