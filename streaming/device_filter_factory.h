// What the device's filters have in common at their creation: a factory that the framework frees
// when the device stops, and the part of the device its filters' handlers find through it.
#pragma once

#include "platform/kernel/nt_status.h"
#include "platform/ks/device.h"
#include "platform/ks/filter_descriptor.h"
#include "platform/ks/filter_factory.h"

namespace tvb {

// The one pin of a filter without streaming (crossbar, TV tuner): graph builders see its real
// pins by their mediums, which the device publishes with a pin-less registration.
inline constexpr ks::PinDescriptor kMediumPublishedPin{
    .data_flow = ks::DataFlow::kOut,
    .communication = ks::Communication::kNone,
    .flags = ks::KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT |
             ks::KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING,
    .instances_possible = 1,
    .instances_necessary = 0,
};

// Creates the factory of `descriptor` with `context` as its filters' part; `made`, when given,
// receives the factory.
NTSTATUS CreateDeviceFilterFactory(ks::Device& device, const ks::FilterDescriptor& descriptor,
                                   void* context, ks::FilterFactory** made = nullptr);

}  // namespace tvb
