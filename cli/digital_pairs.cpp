// Finding the tuner and receiver filters that belong together.
#include "cli/digital_pairs.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "bda/tuner_filter.h"
#include "cli/bda_guids.h"
#include "cli/filter_survey.h"
#include "platform/ks/filter_handle.h"
#include "platform/ks/well_known_guids.h"

namespace tvb::cli {

namespace {

// The TsLinkMedium Id on pin `pin` of a surveyed filter, if it carries one.
std::optional<std::uint32_t> LinkId(const SurveyedFilter& filter, std::uint32_t pin) {
  // A pin index past the surveyed pins gives nothing instead of reading out of range.
  if (pin >= filter.pins.size()) return std::nullopt;
  for (const ks::Medium& medium : filter.pins[pin].mediums) {
    // The first TsLinkMedium medium on the pin supplies the Id; other mediums are ignored.
    if (medium.set == kTsLinkMedium) return medium.id;
  }
  return std::nullopt;
}

bool Carries(const SurveyedFilter& filter, const ks::Guid& category) {
  // A filter that failed to open never counts, whatever categories the survey lists for it.
  return NT_SUCCESS(filter.open_status) &&
         std::find(filter.categories.begin(), filter.categories.end(), category) !=
             filter.categories.end();
}

bool IsQam(std::int32_t modulation) {
  // 8-VSB, COFDM's modulations and BDA_MOD_NOT_SET are not QAM, so they leave Choose's first pick.
  return modulation == bda::BDA_MOD_16QAM || modulation == bda::BDA_MOD_32QAM ||
         modulation == bda::BDA_MOD_64QAM || modulation == bda::BDA_MOD_128QAM ||
         modulation == bda::BDA_MOD_256QAM;
}

// "1 and 2", "dvbt and dvbc": what the pairs offer, for messages.
template <typename Name>
std::string Offered(const std::vector<const DigitalPair*>& pairs, Name name) {
  std::vector<std::string> names;
  for (const DigitalPair* pair : pairs) {
    const std::string text = name(*pair);
    // Duplicates are dropped while keeping first-seen order.
    if (std::find(names.begin(), names.end(), text) == names.end()) names.push_back(text);
  }
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Joins with commas and a final "and". For example, three names give "a, b and c", two give "a
    // and b", and one is shown alone.
    joined += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  }
  return joined;
}

// The delivery of each pair, once all are known: COFDM makes a board a DVB board.
void SetDeliveries(std::vector<DigitalPair>& pairs) {
  // This is decided for the whole board, which is why it runs after every pair is found.
  const bool dvb = std::any_of(pairs.begin(), pairs.end(), [](const DigitalPair& pair) {
    return pair.demodulator == bda::KSNODE_BDA_COFDM_DEMODULATOR;
  });
  // A pair left untouched keeps the kAtsc that Find gave it; a QAM tuner on a board without COFDM
  // stays ATSC.
  for (DigitalPair& pair : pairs) {
    if (pair.demodulator == bda::KSNODE_BDA_COFDM_DEMODULATOR) {
      pair.delivery = DigitalDelivery::kDvbT;
    } else if (dvb && pair.demodulator == bda::KSNODE_BDA_QAM_DEMODULATOR) {
      pair.delivery = DigitalDelivery::kDvbC;
    }
  }
}

}  // namespace

std::optional<Failure> DigitalPairs::Find(Session& session, std::vector<DigitalPair>* pairs) {
  const FilterSurvey survey(session.client(), session.instance_id());
  // Each tuner is matched to the first receiver whose input pin carries the same Id as the tuner's
  // output pin. A tuner without an Id or without a matching receiver is skipped silently.
  for (const SurveyedFilter& tuner : survey.filters()) {
    if (!Carries(tuner, ks::KSCATEGORY_BDA_NETWORK_TUNER)) continue;
    const std::optional<std::uint32_t> id = LinkId(tuner, kTunerTransportPin);
    if (!id) continue;
    const auto receiver = std::find_if(
        survey.filters().begin(), survey.filters().end(), [&](const SurveyedFilter& filter) {
          return Carries(filter, ks::KSCATEGORY_BDA_RECEIVER_COMPONENT) &&
                 LinkId(filter, kReceiverInputPin) == id;
        });
    if (receiver == survey.filters().end()) continue;
    std::unique_ptr<ks::FilterHandle> handle;
    // The tuner is opened only to read its node types. The handle is closed before the status is
    // checked, so it is released on both paths.
    NTSTATUS status = session.client().OpenFilter(tuner.links.front(), &handle);
    if (!NT_SUCCESS(status)) return Failure{"cannot open the digital tuner filter", status};
    ks::TopologyInfo topology;
    status = handle->GetTopology(&topology);
    handle->Close();
    if (!NT_SUCCESS(status)) return Failure{"cannot read the digital tuner's nodes", status};
    // The demodulator type is read at index kBdaDemodulatorNode, so a topology with fewer nodes
    // fails instead of being skipped.
    if (topology.node_types.size() <= kBdaDemodulatorNode) {
      return Failure{"the digital tuner filter has no demodulator node", std::nullopt};
    }
    // The tuner's reference string decides whether the pair is receiver 2.
    const bool second = ks::Guid::Parse(tuner.reference) == kTunerSecondReceiverReferenceGuid;
    pairs->push_back(DigitalPair{tuner.links.front(), receiver->links.front(),
                                 topology.node_types[kBdaDemodulatorNode], *id,
                                 DigitalDelivery::kAtsc, second ? 2u : 1u});
  }
  SetDeliveries(*pairs);
  // Failures inside the loop return early, leaving the pairs found so far in `*pairs`;
  // SetDeliveries has not run on them.
  if (pairs->empty()) {
    return Failure{"board " + session.board().board.name + " has no digital TV receiver",
                   std::nullopt};
  }
  return std::nullopt;
}

std::optional<Failure> DigitalPairs::Choose(const std::vector<DigitalPair>& pairs,
                                            const PairChoice& choice, std::string_view board,
                                            DigitalPair* chosen) {
  // The candidates point into `pairs`, which has to outlive this call.
  std::vector<const DigitalPair*> candidates;
  for (const DigitalPair& pair : pairs) candidates.push_back(&pair);
  const auto keep = [&](auto fits) {
    std::vector<const DigitalPair*> kept;
    std::copy_if(candidates.begin(), candidates.end(), std::back_inserter(kept), fits);
    return kept;
  };
  // The receiver is filtered first, so a delivery failure names only the deliveries of the asked
  // receiver. For example, asking for receiver 2 with dvbc on a board whose receiver 2 only has
  // dvbt gives "receives dvbt, not dvbc".
  if (choice.receiver) {
    std::vector<const DigitalPair*> kept =
        keep([&](const DigitalPair* pair) { return pair->receiver == *choice.receiver; });
    if (kept.empty()) {
      return Failure{
          "board " + std::string(board) + " has no receiver " + std::to_string(*choice.receiver) +
              " (receivers: " +
              Offered(candidates,
                      [](const DigitalPair& pair) { return std::to_string(pair.receiver); }) +
              ")",
          std::nullopt};
    }
    candidates = std::move(kept);
  }
  if (choice.delivery) {
    std::vector<const DigitalPair*> kept =
        keep([&](const DigitalPair* pair) { return pair->delivery == *choice.delivery; });
    if (kept.empty()) {
      return Failure{"board " + std::string(board) + " receives " +
                         Offered(candidates,
                                 [](const DigitalPair& pair) {
                                   return std::string(DeliveryOption(pair.delivery));
                                 }) +
                         ", not " + std::string(DeliveryOption(*choice.delivery)),
                     std::nullopt};
    }
    candidates = std::move(kept);
  }
  *chosen = *candidates.front();
  // The loop overwrites `*chosen`, so the last QAM pair among the candidates wins; without one,
  // the first candidate stays.
  if (IsQam(choice.modulation)) {
    for (const DigitalPair* pair : candidates) {
      if (pair->demodulator == bda::KSNODE_BDA_QAM_DEMODULATOR) *chosen = *pair;
    }
  }
  return std::nullopt;
}

}  // namespace tvb::cli
