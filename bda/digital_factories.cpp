// The digital TV filter factories.
#include "bda/digital_factories.h"

#include <initializer_list>
#include <vector>

#include "bda/receiver_filter.h"
#include "bda/tuner_filter.h"
#include "streaming/device_filter_factory.h"

namespace tvb {

NTSTATUS CreateDigitalFilterFactories(ks::Device& device, DigitalTv& digital) {
  const BoardFacts& board = digital.Board;
  const std::uint32_t n = board.DeviceInstanceNumber;
  // ATSC boards (8-VSB and cable QAM) and DVB-T plus DVB-C boards have two tuner filters on
  // their one demodulator, DVB-T boards one.
  struct Pair {
    const ks::FilterDescriptor& receiver;
    TunerFilter tuner;
    std::uint32_t medium_id;
  };
  const auto create = [&](std::initializer_list<Pair> pairs) {
    for (const Pair& pair : pairs) {
      const NTSTATUS status = CreateDeviceFilterFactory(device, pair.receiver, &digital.Streams);
      if (!NT_SUCCESS(status)) return status;
    }
    std::vector<ks::FilterFactory*> tuners;
    for (const Pair& pair : pairs) {
      ks::FilterFactory* factory = nullptr;
      const NTSTATUS status =
          CreateTunerFilterFactory(device, digital, pair.tuner, pair.medium_id, &factory);
      if (!NT_SUCCESS(status)) return status;
      tuners.push_back(factory);
    }
    // A pin-less registration reaches every tuner interface of the device, so the second
    // one's medium landed on the first one's as well: each describes its own pins again.
    for (ks::FilterFactory* factory : tuners) {
      const NTSTATUS status = factory->UpdateCacheData();
      if (!NT_SUCCESS(status)) return status;
    }
    return STATUS_SUCCESS;
  };
  if (board.DualDemodMode == 2) {
    return create({{ReceiverDescriptor3, TunerFilter::kSecondReceiver, n}});
  }
  switch (board.DigitalFrontEndType) {
    case 1:
    case 4:
    case 5:
    case 6:
      return create({{ReceiverDescriptor1, TunerFilter::kFirst, 2 * n - 1},
                     {ReceiverDescriptor2, TunerFilter::kSecond, 2 * n}});
    case 2:
    case 3:
      return create({{ReceiverDescriptor1, TunerFilter::kFirst, n}});
    default:
      return STATUS_SUCCESS;
  }
}

}  // namespace tvb
