// The analog video input's processing of tuner change buffers.
#include "streaming/analog_video_in_pin.h"

#include <cstring>
#include <mutex>

#include "platform/ks/filter.h"
#include "streaming/capture_format_layout.h"
#include "streaming/vbi_pin.h"

namespace tvb {

const ks::PinDispatch kAnalogVideoInPinDispatch{
    .process = AnalogVideoInPin::Process,
};

NTSTATUS AnalogVideoInPin::Process(ks::Pin& pin) {
  ks::StreamPointer* edge = pin.GetLeadingEdgeStreamPointer(ks::StreamPointerState::kLocked);
  if (edge == nullptr) return STATUS_UNSUCCESSFUL;
  const std::span<const std::uint8_t> data = edge->data();
  if (edge->header().FrameExtent() != VbiPin::kTunerChangeSize ||
      data.size() < VbiPin::kTunerChangeSize) {
    edge->Advance();
    return STATUS_UNSUCCESSFUL;
  }
  ks::Filter& filter = pin.filter();
  const std::uint32_t types = static_cast<std::uint32_t>(filter.descriptor().pins.size());
  // The control mutex stays held over the copy: a VBI pin closing meanwhile is taken off the
  // filter and frees its context only under that mutex.
  std::lock_guard guard(filter.control_mutex());
  for (std::uint32_t type = 0; type < types; ++type) {
    ks::Pin* child = filter.FirstChildPin(type);
    if (child == nullptr || child->context() == nullptr ||
        child->descriptor().name != capture_layout::PINNAME_VIDEO_VBI) {
      continue;
    }
    auto* vbi = static_cast<VbiPin*>(static_cast<CapturePin*>(child->context()));
    vbi->SetTunerChange(data.first<VbiPin::kTunerChangeSize>());
    break;
  }
  edge->Advance();
  return STATUS_SUCCESS;
}

}  // namespace tvb
