// The digital TV tuner filters: an RF tuner node and a demodulator node between an antenna
// input and a transport output, which no data ever passes. They take the tuning requests of
// a network provider; the receiver filter joined to the transport output by its medium
// delivers the stream. Each factory gets its own copies of the descriptor, the pins, the
// mediums (with the pair's medium Id) and the template, kept in the device's bag.
#pragma once

#include <cstdint>

#include "bda/digital_tv.h"
#include "platform/kernel/nt_status.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/filter_factory.h"
#include "platform/ks/guid.h"

namespace tvb {

// Reference GUIDs; the 8-VSB and COFDM filters share one, as a board has one or the other.
inline constexpr ks::Guid kTuner8VsbReferenceGuid{"{E01E1072-3DF3-4C23-B99F-6A27A7CC7CD2}"};
inline constexpr ks::Guid kTunerQamReferenceGuid{"{E01E1072-3DF3-4C23-B99F-6A27A7CC7ED2}"};
inline constexpr ks::Guid kTunerCofdmReferenceGuid = kTuner8VsbReferenceGuid;
inline constexpr ks::Guid kTunerSecondReceiverReferenceGuid{
    "{E01E1072-3DF3-4C23-B99F-6A27A7CC7AD2}"};

extern const ks::FilterDescriptor TunerDescriptor8Vsb;
extern const ks::FilterDescriptor TunerDescriptorQam;
extern const ks::FilterDescriptor TunerDescriptorCofdm;
extern const ks::FilterDescriptor TunerDescriptorSecondReceiver;

enum class TunerFilter {
  kFirst,           // 8-VSB on ATSC boards (front-end types 1, 4, 6), COFDM on the others
  kSecond,          // QAM on ATSC and DVB-T plus DVB-C boards (types 1, 4, 5, 6), else COFDM
  kSecondReceiver,  // the second receiver of a dual board
};

// Creates the factory of the tuner filter `which` for the board, whose transport output
// carries `medium_id`, and registers its mediums for graph builders; `made`, when given,
// receives the factory. Allocation failures give STATUS_NO_MEMORY; the framework's failures
// are returned as they are.
NTSTATUS CreateTunerFilterFactory(ks::Device& device, DigitalTv& digital, TunerFilter which,
                                  std::uint32_t medium_id, ks::FilterFactory** made = nullptr);

}  // namespace tvb
