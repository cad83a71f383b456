// The device's digital TV filter pairs as a BDA graph builder finds them: each tuner filter
// (network tuner category) joined to the receiver filter whose transport input carries the
// same TsLinkMedium Id as the tuner's transport output. The receiver sets its Id when it is
// created, so the receiver's side is read from an opened instance's pins. The tuner's
// demodulator node type (8-VSB, QAM, COFDM) says what the pair receives: on a board with a
// COFDM tuner its QAM tuner takes DVB-C (J.83 Annex A), else ATSC's cable QAM (Annex B). A
// dual board's second receiver has a tuner filter of its own kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/digital_delivery.h"
#include "cli/failure.h"
#include "cli/session.h"
#include "platform/ks/guid.h"

namespace tvb::cli {

struct DigitalPair {
  std::string tuner_link;
  std::string receiver_link;
  ks::Guid demodulator;  // the tuner filter's node 1 type
  std::uint32_t medium_id = 0;
  DigitalDelivery delivery = DigitalDelivery::kAtsc;
  std::uint32_t receiver = 1;  // 2: the second receiver of a dual board

  bool Atsc() const { return delivery == DigitalDelivery::kAtsc; }
};

// What a command asks of the pair it tunes with; unset parts leave the choice open.
struct PairChoice {
  std::optional<DigitalDelivery> delivery = std::nullopt;
  std::optional<std::uint32_t> receiver = std::nullopt;
  std::int32_t modulation = -1;  // a BDA ModulationType; BDA_MOD_NOT_SET when not given
};

class DigitalPairs {
 public:
  // The pairs of the session's device, in the order of the tuner filters; a device without
  // digital TV fails.
  static std::optional<Failure> Find(Session& session, std::vector<DigitalPair>* pairs);
  // The pair of board `board` that fits `choice`: of the receiver and the delivery asked for
  // (without one, a QAM modulation takes the QAM tuner where there is one, anything else the
  // first pair of the receiver). A receiver or delivery the board lacks fails, naming what it
  // has.
  static std::optional<Failure> Choose(const std::vector<DigitalPair>& pairs,
                                       const PairChoice& choice, std::string_view board,
                                       DigitalPair* chosen);
};

}  // namespace tvb::cli
