// The device's digital TV filter pairs as a BDA graph builder finds them: each tuner filter
// (network tuner category) joined to the receiver filter whose transport input carries the
// same TsLinkMedium Id as the tuner's transport output. The receiver sets its Id when it is
// created, so the receiver's side is read from an opened instance's pins. The tuner's
// demodulator node type (8-VSB, QAM, COFDM) says what the pair receives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/failure.h"
#include "cli/session.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

struct DigitalPair {
  std::string tuner_link;
  std::string receiver_link;
  ks::Guid demodulator;  // the tuner filter's node 1 type
  std::uint32_t medium_id = 0;

  // Whether the pair receives ATSC: 8-VSB or cable QAM.
  bool Atsc() const;
};

class DigitalPairs {
 public:
  // The pairs of the session's device, in the order of the tuner filters; a device without
  // digital TV fails.
  static std::optional<Failure> Find(Session& session, std::vector<DigitalPair>* pairs);
  // The pair for `modulation` (a BDA ModulationType): a QAM modulation takes the QAM tuner
  // where there is one, anything else the first pair.
  static const DigitalPair& For(const std::vector<DigitalPair>& pairs, std::int32_t modulation);
};

}  // namespace tvb::cli
