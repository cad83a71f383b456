// How the listings write pins and mediums.
#pragma once

#include <string>
#include <string_view>

#include "platform/ks/filter_descriptor.h"
#include "platform/ks/identifier.h"

namespace tvb::cli {

// "in" or "out".
std::string_view FlowName(ks::DataFlow flow);
// "tuner audio {48541C33-2BA7-48C6-861B-25D98CC21DED} Id 1"; the name only for known sets.
std::string MediumText(const ks::Medium& medium);
// "tuner audio Id 1": the name, or the GUID of a set without one; short enough for an edge.
std::string ShortMediumText(const ks::Medium& medium);

}  // namespace tvb::cli
