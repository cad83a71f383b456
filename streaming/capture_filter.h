// The analog capture filter: its four variants (A with the encoder link on boards with the
// hardware MPEG encoder; B, C and D on the others by strap speed and front end), the factory
// the device start makes, and the per-instance edit of the pins' standard-dependent data ranges.
#pragma once

#include <cstdint>

#include "platform/kernel/nt_status.h"
#include "platform/ks/filter.h"
#include "platform/ks/filter_descriptor.h"

namespace tvb {

struct BoardFacts;
class StreamControl;

namespace ks {
class Device;
class FilterFactory;
}  // namespace ks

class CaptureFilter {
 public:
  enum class Variant { kA, kB, kC, kD };

  static const ks::FilterDescriptor kVariantA;
  static const ks::FilterDescriptor kVariantB;
  static const ks::FilterDescriptor kVariantC;
  static const ks::FilterDescriptor kVariantD;

  // A without the software encoder; else B at strap speed other than 1, else D on analog front
  // end 4 (no tuner path, no audio) and C on the others.
  static Variant ChooseVariant(const BoardFacts& board);
  static const ks::FilterDescriptor& DescriptorOf(Variant variant);

  // Sets the mediums' instance number and creates the factory of the board's variant, whose
  // filters and pins reach the device through `streams`. The filters answer the property sets
  // of `automation`, which the device's upper layers provide. `descriptor` receives the
  // variant's descriptor with that table; it must outlive the factory.
  static NTSTATUS CreateFactory(ks::Device& device, StreamControl& streams,
                                const ks::AutomationTable* automation,
                                ks::FilterDescriptor& descriptor, ks::FilterFactory** factory);

  // Puts the ranges of the decoder's current standard into the filter's own pin descriptors.
  // `at_creation`: the filter is being opened (the encoder link's range then only on
  // "BoardType" 11, and the input mediums get the instance number).
  static NTSTATUS ApplyStandardRanges(const StreamControl& streams, ks::Filter& filter,
                                      bool at_creation);
  // After a video standard change: every open instance of the device's capture filter made by
  // `factory` (nothing when the factory has gone with a stop of the device).
  static NTSTATUS ApplyStandardRangesToAll(ks::Device* device, ks::FilterFactory* factory);
};

}  // namespace tvb
